/*
 * Reads 3000 generated CSV rows into six batches, hands each batch to a pool of workers and checks
 * that the composed records match the rows one for one. The test's thread fills and submits all
 * the batches before it waits for the first, so composing can overlap with reading. A batch is
 * looked into only after Wait has returned for it, since a worker may be writing to it until then.
 */
#include <gtest/gtest.h>

#include <deque>

#include "data/compose_workers.h"
#include "data/record_spool.h"
#include "data/row_batch.h"
#include "tests/data/capture.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

std::string Row(int i)
{
    // Every 97th row has a salary that is no number.
    return "Sor " + std::to_string(i) + ",V\xC3\xA1ros,,1," + (i % 97 == 5 ? "x" : std::to_string(i)) + "\r\n";
}

}  // namespace

TEST(ComposeWorkers, BatchesComposedOnManyThreadsComeBackInOrder)
{
    std::string csv;
    for (int i = 0; i < 3000; ++i)
        csv += Row(i);
    PiecewiseSource source(csv, 4096);
    CsvReader reader(source, ',', RowComposer::FieldCount, RowComposer::KeptBytes);
    ComposeWorkers workers(3);
    std::deque<RowBatch> batches(6);
    std::size_t next = 0;
    for (RowBatch &batch : batches) {
        for (int k = 0; k < 500 && !batch.Full(); ++k) {
            const CsvReader::Row *row = reader.Next();
            ASSERT_NE(row, nullptr);
            batch.Add(*row);
        }
        workers.Submit(batch);
    }
    EXPECT_EQ(reader.Next(), nullptr);
    for (RowBatch &batch : batches) {
        workers.Wait(batch);
        // The copy has PackSpill spare bytes after the last record, so that an unpacking read
        // running past it stays inside the string.
        const std::string packed = batch.Packed + std::string(PackSpill, '\0');
        std::size_t at = 0;
        for (std::size_t i = 0; i < batch.Size(); ++i, ++next) {
            const int n = static_cast<int>(next);
            EXPECT_EQ(batch.At(i).Line, n + 1);
            // A refused row must leave nothing in Packed: the offset does not move here, and the
            // size check after the loop would show any bytes left over.
            if (n % 97 == 5) {
                EXPECT_EQ(batch.Refusals[i], "'x' is not a valid integer value.");
                continue;
            }
            EXPECT_EQ(batch.Refusals[i], "");
            TAddressRecord record;
            at += UnpackRecord(packed.data() + at, record);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(&record), sizeof record),
                      RecordBytes("Sor " + std::to_string(n), "V\xE1ros", "", "1", n))
                << n;
        }
        EXPECT_EQ(at, batch.Packed.size());
    }
    EXPECT_EQ(next, 3000u);
}
