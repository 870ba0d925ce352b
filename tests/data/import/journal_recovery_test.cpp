#include <gtest/gtest.h>

#include "data/import/journal_recovery.h"
#include "tests/data/capture.h"
#include "tests/data/import/pipeline_support.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

const std::vector<std::string> Old = {Person("Régi Egy", "1"), Person("Régi Kettő", "2")};
const std::vector<std::string> New = {Person("Új Egy", "3", 5), Person("Új Kettő", "4"), Person("Új Három", "5")};

// A journal committed beside `dataFile` (an import after its records, or a replace of them),
// then the file as the stopped command left it; returns the journal's path.
std::string Stopped(const std::string &dataFile, bool replaces, const std::string &left)
{
    RecordFile file;
    file.Open(dataFile);
    auto journal = JournalOf(dataFile, New);
    journal->Commit(file, static_cast<std::int32_t>(Old.size()), replaces);
    file.Close();
    WriteBytes(dataFile, left);
    return journal->Path();
}

// The next command's recovery: what it says, and whether it raised.
std::string Finished(const std::string &dataFile, bool &conflict)
{
    CapturedOutput errors;
    RecordFile file;
    file.OpenExisting(dataFile);
    conflict = false;
    try {
        const AppendLock lock = LockAndFinish(file, dataFile, errors.Stream());
    } catch (const JournalConflict &) {
        conflict = true;
    }
    return errors.Text();
}

}  // namespace

// Whatever part of the records a stopped import or replace left, the next command finishes it:
// the file holds the old records and then the new, or the new alone, and the journal is gone.
TEST(JournalRecovery, AStoppedWriteIsFinishedFromWhatItLeft)
{
    const std::string old = Joined(Old), now = Joined(New);
    struct Case {
        const char *what;
        bool replaces;
        std::string left, after, said;
    };
    const Case cases[] = {
        {"an import stopped before its records", false, old, old + now,
         "kovirda-data: finished an interrupted import of 3 records\n"},
        {"an import stopped halfway", false, old + now.substr(0, RecordSize + 7), old + now,
         "kovirda-data: finished an interrupted import of 3 records\n"},
        {"an import whose records were all in", false, old + now, old + now,
         "kovirda-data: finished an interrupted import of 3 records\n"},
        {"a replace stopped before its records", true, old, now,
         "kovirda-data: finished an interrupted replace by 3 records\n"},
        {"a replace stopped halfway", true, now.substr(0, RecordSize) + old.substr(RecordSize), now,
         "kovirda-data: finished an interrupted replace by 3 records\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string dataFile = (dir / "adatok.dat").string();
        WriteBytes(dataFile, old);
        const std::string journal = Stopped(dataFile, c.replaces, c.left);
        bool conflict = false;
        EXPECT_EQ(Finished(dataFile, conflict), c.said) << c.what;
        EXPECT_FALSE(conflict) << c.what;
        EXPECT_EQ(ReadBytes(dataFile), c.after) << c.what;
        EXPECT_FALSE(std::filesystem::exists(journal)) << c.what;
    }
}

// A journal that cannot be finished changes nothing: another file's records where the import's
// go, or a journal of a format no release wrote (the first two), read as no journal at all.
TEST(JournalRecovery, AJournalThatCannotBeFinishedChangesNothing)
{
    const std::string old = Joined(Old), now = Joined(New);
    const auto int64 = [](std::int64_t value) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
        return bytes;
    };
    std::string packed;
    for (const std::string &record : New) {
        for (const std::size_t at : {0, 51, 132, 183})
            packed += record.substr(at, 1 + static_cast<unsigned char>(record[at]));
        packed += record.substr(204);
    }
    std::string second = std::string("KOVIRDA JOURNAL\2") + int64(2) + int64(3) + int64(0) + int64(0) + int64(0);
    second.resize(272, '\0');
    const std::string first = std::string("KOVIRDA JOURNAL\1") + int64(2) + int64(3);
    struct Case {
        const char *what;
        std::string journal;  // empty: a committed one, another person's record in the way
    };
    const Case cases[] = {{"other records where the import's go", ""},
                          {"a journal of the first format", first + packed},
                          {"a journal of the second format", second + packed}};
    for (const Case &c : cases) {
        TempDir dir;
        const std::string dataFile = (dir / "adatok.dat").string();
        WriteBytes(dataFile, old);
        std::string journal = (std::filesystem::canonical(dir.Path()) / ".adatok.dat.journal").string();
        std::string left = old;
        if (c.journal.empty()) {
            left += Person("Más Valaki", "9");
            journal = Stopped(dataFile, false, left);
        } else {
            WriteBytes(journal, c.journal);
        }
        const std::string journalBytes = ReadBytes(journal);
        bool conflict = false;
        static_cast<void>(Finished(dataFile, conflict));
        EXPECT_TRUE(conflict) << c.what;
        EXPECT_EQ(ReadBytes(dataFile), left) << c.what;
        EXPECT_EQ(ReadBytes(journal), journalBytes) << c.what << ": the journal stays as it was";
    }
}
