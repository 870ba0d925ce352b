#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "data/import/write_journal.h"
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
    WriteJournal spool((dir / "adatok.dat").string());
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
TEST(WriteJournal, EveryTextLengthComesBackExactly)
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
TEST(WriteJournal, AnyOtherRecordComesBackWhole)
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
TEST(WriteJournal, ACommittedJournalReadsBackFromItsNameUntilRemoved)
{
    TempDir dir;
    const std::string dataFile = (dir / "adatok.dat").string();
    WriteJournal journal(dataFile);
    RandomRecords random(11);
    std::vector<std::string> added;
    for (int i = 0; i < 20000; ++i) {
        added.push_back(i % 3 ? RecordBytes("N" + std::to_string(i), "", "", "P", i) : BytesOf(random.Next()));
        journal.Add(RecordOf(added.back()));
    }
    EXPECT_EQ(journal.Count(), 20000);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "the journal has a name before it is committed";

    std::string before;
    for (int i = 0; i < 7; ++i)
        before += RecordBytes("R" + std::to_string(i), "", "", "P", i);
    std::ofstream(dataFile, std::ios::binary) << before;  // the records the import follows
    RecordFile file;
    file.Open(dataFile);
    journal.Commit(file, 7);
    const std::string path = (std::filesystem::canonical(dir.Path()) / ".adatok.dat.journal").string();
    EXPECT_EQ(file.JournalPath(), path);
    const std::unique_ptr<WriteJournal> named = WriteJournal::OpenNamed(path);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->At(), 7);
    EXPECT_EQ(named->Count(), 20000);
    EXPECT_FALSE(named->DataFile()) << "no device or inode number names the file";
    EXPECT_TRUE(named->FollowsRecordsOf(file)) << "the journal names the file it was made for";
    {
        // The same records under another name are its file too; one record changed, not.
        const std::string copy = (dir / "copy.dat").string();
        std::ofstream(copy, std::ios::binary) << before;
        RecordFile same;
        same.Open(copy);
        EXPECT_TRUE(named->FollowsRecordsOf(same));
        std::string changed = before;
        changed[3 * RecordSize + 2] ^= 1;
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << changed;
        EXPECT_FALSE(named->FollowsRecordsOf(same));
        same.Close();
        std::filesystem::remove(copy);
    }
    std::vector<std::string> replayed;
    named->Replay([&](std::span<const TAddressRecord> batch) {
        EXPECT_FALSE(batch.empty());
        for (const TAddressRecord &record : batch)
            replayed.push_back(BytesOf(record));
    });
    EXPECT_EQ(replayed, added);

    journal.Remove();
    EXPECT_EQ(WriteJournal::OpenNamed(path), nullptr);
    file.Close();
    std::filesystem::remove(dataFile);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

namespace {

std::string Int64Bytes(std::int64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
    return bytes;
}

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ReplayedFrom(WriteJournal &journal)
{
    std::vector<std::string> back;
    journal.Replay([&](std::span<const TAddressRecord> batch) {
        for (const TAddressRecord &record : batch)
            back.push_back(BytesOf(record));
    });
    return back;
}

}  // namespace

// A composed record packed by hand: each text's length byte and characters, then the salary and
// the bytes after it.
std::string Packed(const std::string &record)
{
    std::string packed;
    for (const std::size_t at : {0, 51, 132, 183})
        packed += record.substr(at, 1 + static_cast<unsigned char>(record[at]));
    return packed + record.substr(204);
}

// The committed journal byte for byte: its header (the places, the file, the stray bytes, the cut
// and whether it replaces), then the records packed, for an import after the records of a file
// with a stray tail and for a replace of the same file.
TEST(WriteJournal, ItsBytesAreTheHeaderThenTheRecordsPacked)
{
    const std::vector<std::string> records = {RecordBytes("Kiss", "Pécs", "", "1", 5), RecordBytes("Nagy", "", "", "2", -1)};
    for (const bool replaces : {false, true}) {
        TempDir dir;
        const std::string dataFile = (dir / "adatok.dat").string();
        {
            std::ofstream out(dataFile, std::ios::binary);
            out << RecordBytes("Régi", "", "", "9", 0) << RecordBytes("Régi", "", "", "8", 0) << "xy";
        }
        RecordFile file;
        file.Open(dataFile);
        WriteJournal journal(dataFile);
        for (const std::string &record : records)
            journal.Add(RecordOf(record));
        journal.Commit(file, 2, replaces);
        const std::string old = RecordBytes("Régi", "", "", "9", 0) + RecordBytes("Régi", "", "", "8", 0);
        std::string header = std::string("KOVIRDA JOURNAL\4") + Int64Bytes(replaces ? 0 : 2) + Int64Bytes(2) +
                             Int64Bytes(replaces ? 0 : 2) +
                             Int64Bytes(replaces ? 0 : static_cast<std::int64_t>(RecordsChecksum(old.data(), old.size()))) +
                             Int64Bytes(2) + "xy";
        header.resize(272, '\0');
        const std::string packed = Packed(records[0]) + Packed(records[1]);
        header += Int64Bytes(replaces ? 2 : 4) + Int64Bytes(replaces ? 1 : 0) + Int64Bytes(replaces ? 2 : 0) +
                  Int64Bytes(replaces ? static_cast<std::int64_t>(304 + packed.size()) : 0);
        const std::string oldSums =
            replaces ? Int64Bytes(static_cast<std::int64_t>(RecordsChecksum(old.data(), RecordSize))) +
                           Int64Bytes(static_cast<std::int64_t>(RecordsChecksum(old.data() + RecordSize, RecordSize)))
                     : "";
        EXPECT_EQ(FileBytes(file.JournalPath()), header + packed + oldSums)
            << "replaces " << replaces;

        const std::unique_ptr<WriteJournal> named = WriteJournal::OpenNamed(file.JournalPath());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->At(), replaces ? 0 : 2);
        EXPECT_EQ(named->CutTo(), replaces ? 2 : 4);
        EXPECT_EQ(named->Replaces(), replaces);
        EXPECT_EQ(named->Fragment(), "xy");
        EXPECT_EQ(named->OldCount(), replaces ? 2 : 0);
        EXPECT_TRUE(named->FollowsRecordsOf(file));
        EXPECT_EQ(ReplayedFrom(*named), records);
        journal.Remove();
    }
}

// The old records' checksums a replace's backup hands its journal are each record's own, for
// records with any bytes at all, and stray bytes after the last record take none.
TEST(WriteJournal, OldRecordChecksumsAreEachRecordsOwn)
{
    RandomRecords random(7);
    for (const std::size_t count : {1, 4, 9}) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes += BytesOf(random.Next());
        std::string sums;
        OldRecordChecksums(bytes.data(), bytes.size() + 5, sums);  // stray bytes after them take none
        std::string expected;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t sum = RecordsChecksum(bytes.data() + i * RecordSize, RecordSize);
            for (int b = 0; b < 8; ++b)
                expected += static_cast<char>(sum >> (8 * b));
        }
        EXPECT_EQ(sums, expected) << count << " records";
    }
}

// A journal of the third format, which an older version left, its records packed (each text's
// length and characters, the salary and the bytes after it, or 0xFF and a record whole), is read
// back from its bytes. The same under the marks of the first two formats, which no release wrote,
// is no journal.
TEST(WriteJournal, TheThirdFormatIsStillReadAndNoEarlierOne)
{
    std::string odd = RecordBytes("Ab", "", "", "1", 0);
    odd[5] = 'x';  // a byte past the name's length: kept whole
    const std::string plain = RecordBytes("Kovács", "Győr", "Fő u. 1.", "96-123", 7);
    const std::string packedPlain = std::string("\x06Kov\xE1" "cs") + "\x04Gy\xF5r" + "\x08" "F\xF5 u. 1." +
                                    "\x06" "96-123" + plain.substr(204);
    // RecordBytes takes Windows-1250 bytes: the packed texts are those very bytes.
    const std::string stored = RecordBytes("Kov\xE1" "cs", "Gy\xF5r", "F\xF5 u. 1.", "96-123", 7);
    const std::string body = packedPlain + "\xFF" + odd;
    const auto header = [](char format) {
        std::string bytes = std::string("KOVIRDA JOURNAL") + format + Int64Bytes(3) + Int64Bytes(2) + Int64Bytes(1) +
                            Int64Bytes(2) + Int64Bytes(1) + "z";
        bytes.resize(272, '\0');
        return format == '\3' ? bytes + Int64Bytes(5) + Int64Bytes(0) : bytes;
    };
    TempDir dir;
    const std::string path = (dir / ".adatok.dat.journal").string();
    std::ofstream(path, std::ios::binary) << header('\3') + body;
    const std::unique_ptr<WriteJournal> journal = WriteJournal::OpenNamed(path);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->At(), 3);
    EXPECT_EQ(journal->Count(), 2);
    EXPECT_EQ(journal->CutTo(), 5) << "an import cuts nothing";
    EXPECT_FALSE(journal->Replaces());
    EXPECT_EQ(journal->DataFile(), (FileIdentity{1, 2}));
    EXPECT_EQ(journal->Fragment(), "z");
    EXPECT_EQ(ReplayedFrom(*journal), (std::vector<std::string>{stored, odd}));

    const std::string first = std::string("KOVIRDA JOURNAL\1") + Int64Bytes(3) + Int64Bytes(2);
    for (const std::string &unreleased : {header('\2'), first}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << unreleased + body;
        EXPECT_THROW(WriteJournal::OpenNamed(path), NotAJournal) << "format " << int(unreleased[15]);
    }
}

// A header that contradicts itself is no journal: a cut that is not where the records end, a
// replace that does not start at record 0, a flag that is neither, records cut short.
TEST(WriteJournal, AContradictoryHeaderIsNoJournal)
{
    const std::string record = RecordBytes("Kiss", "", "", "1", 5);
    const auto third = [&](std::int64_t at, std::int64_t cut, std::int64_t replaces, std::size_t records) {
        std::string header = std::string("KOVIRDA JOURNAL\3") + Int64Bytes(at) + Int64Bytes(2) + Int64Bytes(1) +
                             Int64Bytes(2) + Int64Bytes(0);
        header.resize(272, '\0');
        header += Int64Bytes(cut) + Int64Bytes(replaces);
        for (std::size_t i = 0; i < records; ++i)
            header += Packed(record);
        return header;
    };
    TempDir dir;
    const std::string path = (dir / ".adatok.dat.journal").string();
    std::ofstream(path, std::ios::binary) << third(0, 2, 1, 2);
    EXPECT_EQ(ReplayedFrom(*WriteJournal::OpenNamed(path)), (std::vector<std::string>{record, record}))
        << "the well-formed twin";
    for (const std::string &bytes : {third(0, 3, 1, 2), third(1, 3, 1, 2), third(0, 2, 2, 2), third(4, 2, 0, 2)}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_THROW(WriteJournal::OpenNamed(path), NotAJournal);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << third(0, 2, 1, 1);
    const std::unique_ptr<WriteJournal> short_ = WriteJournal::OpenNamed(path);
    EXPECT_THROW(ReplayedFrom(*short_), NotAJournal);
}
