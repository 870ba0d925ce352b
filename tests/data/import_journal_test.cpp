#include <gtest/gtest.h>

#include <cstring>

#include "data/import/import_journal.h"
#include "tests/data/random_records.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// The records as they come back from a spool they were added to.
std::vector<std::string> Spooled(const std::vector<std::string> &records)
{
    TempDir dir;
    ImportJournal spool((dir / "adatok.dat").string());
    for (const std::string &record : records)
        spool.Add(RecordOf(record));
    std::vector<std::string> back;
    spool.Replay([&](std::span<const TAddressRecord> batch) {
        for (const TAddressRecord &record : batch)
            back.push_back(BytesOf(record));
    });
    return back;
}

}  // namespace

// Every length of every field, each beside full neighbours, comes back exactly, with zero bytes
// after each text.
TEST(ImportJournal, EveryTextLengthComesBackExactly)
{
    const std::size_t capacities[] = {50, 80, 50, 20};
    std::vector<std::string> records;
    for (std::size_t field = 0; field < 4; ++field) {
        for (std::size_t length = 0; length <= capacities[field]; ++length) {
            std::string texts[4];
            for (std::size_t other = 0; other < 4; ++other)
                texts[other] = std::string(other == field ? length : capacities[other], 'a' + static_cast<char>(other));
            records.push_back(RecordBytes(texts[0], texts[1], texts[2], texts[3], -1));
        }
    }
    EXPECT_EQ(Spooled(records), records);
}

// A record with anything but zero bytes past a text, or a length above its capacity, comes back
// byte for byte too, among composed ones.
TEST(ImportJournal, AnyOtherRecordComesBackWhole)
{
    std::string leftovers = RecordBytes("Ab", "", "", "1", 0);
    leftovers[5] = 'x';  // a byte past the name's length
    std::string tooLong = RecordBytes(std::string(50, 'n'), "", "", "1", 0);
    tooLong[0] = static_cast<char>(51);
    std::vector<std::string> records = {leftovers, RecordBytes("Kov\xE1" "cs", "Gy\xF5r", "", "96-123", -5), tooLong};
    RandomRecords random(3);
    for (int i = 0; i < 1000; ++i)
        records.push_back(BytesOf(random.Next()));
    EXPECT_EQ(Spooled(records), records);
}

// Many records, composed and random: the journal has no name while they are added, is
// named beside the data file once committed, reads back from that name with where its records
// go, and is gone once removed.
TEST(ImportJournal, ACommittedJournalReadsBackFromItsNameUntilRemoved)
{
    TempDir dir;
    const std::string dataFile = (dir / "adatok.dat").string();
    ImportJournal journal(dataFile);
    RandomRecords random(11);
    std::vector<std::string> added;
    for (int i = 0; i < 20000; ++i) {
        added.push_back(i % 3 ? RecordBytes("N" + std::to_string(i), "", "", "P", i) : BytesOf(random.Next()));
        journal.Add(RecordOf(added.back()));
    }
    EXPECT_EQ(journal.Count(), 20000);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "the journal has a name before it is committed";

    RecordFile file;
    file.Open(dataFile);
    journal.Commit(file, 7);
    const std::string path = (std::filesystem::canonical(dir.Path()) / ".adatok.dat.journal").string();
    EXPECT_EQ(file.JournalPath(), path);
    const std::unique_ptr<ImportJournal> named = ImportJournal::OpenNamed(path);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->At(), 7);
    EXPECT_EQ(named->Count(), 20000);
    EXPECT_EQ(named->DataFile(), file.Identity()) << "the journal names the file it was made for";
    std::vector<std::string> replayed;
    named->Replay([&](std::span<const TAddressRecord> batch) {
        EXPECT_FALSE(batch.empty());
        for (const TAddressRecord &record : batch)
            replayed.push_back(BytesOf(record));
    });
    EXPECT_EQ(replayed, added);

    journal.Remove();
    EXPECT_EQ(ImportJournal::OpenNamed(path), nullptr);
    file.Close();
    std::filesystem::remove(dataFile);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
