/*
 * Checks that records survive being packed and unpacked byte for byte, first singly and then
 * through a RecordSpool. PackedAndBack makes the round trip for one record and also requires both
 * directions to agree on the packed size. Composed records must come out small, others are kept
 * whole, and the spool must give back a long mix of the two in the order it was added.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/record_spool.h"
#include "tests/data/random_records.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

std::string PackedAndBack(const std::string &recordBytes, std::size_t &packedSize)
{
    // Whatever lies after the packed record must not leak into the unpacked one.
    char packed[PackedRecordRoom + PackSpill];
    std::memset(packed, 'Q', sizeof packed);
    packedSize = PackRecord(RecordOf(recordBytes), packed);
    // The target starts full of 'Z', so a byte that unpacking fails to set shows up in the
    // comparison.
    TAddressRecord back = RecordOf(std::string(sizeof(TAddressRecord), 'Z'));
    EXPECT_EQ(UnpackRecord(packed, back), packedSize);
    return BytesOf(back);
}

}  // namespace

TEST(RecordSpool, AComposedRecordPacksSmallAndUnpacksToItself)
{
    const std::string record = RecordBytes("Kov\xE1" "cs", "Gy\xF5r", "", "96-123", -5);
    std::size_t size = 0;
    EXPECT_EQ(PackedAndBack(record, size), record);
    // The middle terms are the text lengths, Kovács 6, Győr 4, no address and 96-123 with 6, which
    // makes 28 bytes in all.
    EXPECT_EQ(size, 4u + 6 + 4 + 0 + 6 + 8);
}

// Texts move sixteen bytes at a time: every length of every field, each beside full neighbours,
// packs the same either way and unpacks to itself, with zero bytes after each text.
TEST(RecordSpool, EveryTextLengthPacksAndUnpacksExactly)
{
    // Lengths run from 0 up to the capacity itself, which makes 51 + 81 + 51 + 21 = 204 records.
    // The fields use different letters, so a text that spills into its neighbour is noticed.
    const std::size_t capacities[] = {50, 80, 50, 20};
    for (std::size_t field = 0; field < 4; ++field) {
        for (std::size_t length = 0; length <= capacities[field]; ++length) {
            std::string texts[4];
            for (std::size_t other = 0; other < 4; ++other)
                texts[other] = std::string(other == field ? length : capacities[other], 'a' + static_cast<char>(other));
            // A salary of -1 has every bit set, so a zero byte written over it would show.
            const std::string record = RecordBytes(texts[0], texts[1], texts[2], texts[3], -1);
            // PackComposed gets PackSpill bytes beyond the record's room; PackRecord must manage
            // without them.
            char composed[PackedRecordRoom + PackSpill], checked[PackedRecordRoom];
            const std::size_t size = PackComposed(RecordOf(record), composed);
            ASSERT_EQ(PackRecord(RecordOf(record), checked), size);
            ASSERT_EQ(std::string(composed, size), std::string(checked, size));
            std::size_t unpacked = 0;
            ASSERT_EQ(PackedAndBack(record, unpacked), record) << field << " " << length;
        }
    }
}

TEST(RecordSpool, AnyOtherRecordIsKeptWhole)
{
    std::string leftovers = RecordBytes("Ab", "", "", "1", 0);
    leftovers[5] = 'x';  // a byte past the name's length
    std::string tooLong = RecordBytes(std::string(50, 'n'), "", "", "1", 0);
    // Byte 0 is the name's length, and 51 is one more than the name can hold.
    tooLong[0] = static_cast<char>(51);
    for (const std::string &record : {leftovers, tooLong}) {
        std::size_t size = 0;
        EXPECT_EQ(PackedAndBack(record, size), record);
        EXPECT_EQ(size, PackedRecordRoom);
    }
    RandomRecords records(3);
    for (int i = 0; i < 1000; ++i) {
        const std::string record = BytesOf(records.Next());
        std::size_t size = 0;
        ASSERT_EQ(PackedAndBack(record, size), record);
    }
}

TEST(RecordSpool, RecordsComeBackInOrderAcrossBatchesAndBuffers)
{
    // Enough records, some packed and some whole, to fill the spool's buffer many times.
    TempDir dir;
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    // The spool is made after TMPDIR points at the empty directory, and the variable stays set
    // until the last Add, so a file left there under a name would be seen.
    RecordSpool spool;
    RandomRecords random(11);
    std::vector<std::string> added;
    for (int i = 0; i < 20000; ++i) {
        // Every third record is random, 6667 of the 20000; the others carry i in name and salary,
        // so a swapped or lost one is noticed.
        added.push_back(i % 3 ? RecordBytes("N" + std::to_string(i), "", "", "P", i) : BytesOf(random.Next()));
        spool.Add(RecordOf(added.back()));
    }
    ::unsetenv("TMPDIR");
    EXPECT_EQ(spool.Count(), 20000);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "the spool has a name";
    std::vector<std::string> replayed;
    spool.Replay([&](std::span<const TAddressRecord> batch) {
        EXPECT_FALSE(batch.empty());
        for (const TAddressRecord &record : batch)
            replayed.push_back(BytesOf(record));
    });
    EXPECT_EQ(replayed, added);
}
