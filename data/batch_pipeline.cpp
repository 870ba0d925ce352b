/*
 * Two batches go back and forth between a helper thread that fills them and the calling thread
 * that uses them, both taking them in the same alternating order. A batch's ready flag, guarded by
 * one mutex, says whose it is: while false, the helper may write the batch; while true, it belongs
 * to the caller. A batch of size 0 ends both loops.
 */
#include "data/batch_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kovirda::data {

void FillWhileUsing(std::size_t batchSize, const std::function<std::size_t(std::span<TAddressRecord>)> &fill,
                    const std::function<void(std::span<const TAddressRecord>)> &use)
{
    struct Batch {
        explicit Batch(std::size_t size) : records(size) {}
        std::vector<TAddressRecord> records;
        std::size_t size = 0;
        bool ready = false;  // filled, and not yet used
        std::exception_ptr failure;
    };
    Batch batches[2] = {Batch(batchSize), Batch(batchSize)};
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;

    std::thread filling([&] {
        for (std::size_t turn = 0;; ++turn) {
            Batch &batch = batches[turn % 2];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !batch.ready; });
                if (stopping)
                    return;
            }
            // An exception leaving a thread's function would end the program through
            // std::terminate, so it travels in the batch; size 0 makes the helper return after
            // handing it over.
            try {
                batch.size = fill(batch.records);
            } catch (...) {
                batch.size = 0;
                batch.failure = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            batch.ready = true;
            changed.notify_all();
            if (batch.size == 0)
                return;  // the end, or a failure: nothing follows
        }
    });
    // Both ways out come through here, since destroying a thread that was not joined also ends the
    // program. A fill already running is waited for, not cut short.
    const auto stop = [&] {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        filling.join();
    };

    try {
        for (std::size_t turn = 0;; ++turn) {
            Batch &batch = batches[turn % 2];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return batch.ready; });
            }
            // Tested before the size: a failed batch has size 0 too and would pass for the normal
            // end.
            if (batch.failure)
                std::rethrow_exception(batch.failure);
            if (batch.size == 0)
                break;
            use({batch.records.data(), batch.size});
            const std::lock_guard lock(mutex);
            batch.ready = false;
            changed.notify_all();
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

}  // namespace kovirda::data
