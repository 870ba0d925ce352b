#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "data/batch_pipeline.h"

using namespace kovirda;
using namespace kovirda::data;

namespace {

// Fills batches with records whose salaries count up from 0, `total` records in all.
struct Counter {
    int total;
    int next = 0;
    std::atomic<int> calls = 0;

    std::size_t operator()(std::span<TAddressRecord> batch)
    {
        ++calls;
        std::size_t size = 0;
        for (; size < batch.size() && next < total; ++size)
            batch[size].Salary.Set(next++);
        return size;
    }
};

}  // namespace

TEST(BatchPipeline, EveryRecordIsUsedOnceInOrder)
{
    for (const int total : {0, 1, 7, 8, 9, 1000}) {
        Counter counter{total};
        std::vector<int> used;
        FillWhileUsing(8, std::ref(counter), [&](std::span<const TAddressRecord> batch) {
            EXPECT_FALSE(batch.empty());
            for (const TAddressRecord &record : batch)
                used.push_back(record.Salary.Get());
        });
        ASSERT_EQ(used.size(), static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i)
            ASSERT_EQ(used[static_cast<std::size_t>(i)], i);
    }
}

TEST(BatchPipeline, AFailureOnEitherSideStopsBothAndIsRaised)
{
    // Filling fails at the third batch: the two before it are used, then the failure comes.
    int batches = 0;
    int usedBatches = 0;
    EXPECT_THROW(FillWhileUsing(
                     4,
                     [&](std::span<TAddressRecord> batch) -> std::size_t {
                         if (++batches == 3)
                             throw std::runtime_error("unreadable");
                         return batch.size();
                     },
                     [&](std::span<const TAddressRecord>) { ++usedBatches; }),
                 std::runtime_error);
    EXPECT_EQ(usedBatches, 2);

    // Using fails at the first batch: filling stops within a batch or two of it.
    Counter endless{1 << 30};
    EXPECT_THROW(FillWhileUsing(4, std::ref(endless),
                                [](std::span<const TAddressRecord>) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_LE(endless.calls.load(), 3);
}
