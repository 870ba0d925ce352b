#pragma once
// Composing is most of an import's work: batches of rows are composed on worker threads while
// the reading thread reads on. Each batch is handed over and waited for by the reading thread,
// which takes them back in its own order.

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "data/row_batch.h"

namespace kovirda::data {

class ComposeWorkers {
public:
    explicit ComposeWorkers(unsigned threads);
    ComposeWorkers(const ComposeWorkers &) = delete;
    ComposeWorkers &operator=(const ComposeWorkers &) = delete;
    ~ComposeWorkers();

    // The batch belongs to the workers until Wait gives it back.
    void Submit(RowBatch &batch);
    // Waits until `batch` is composed; raises what composing it raised.
    void Wait(RowBatch &batch);

    // As many as the processor runs at once, from one to four.
    [[nodiscard]] static unsigned DefaultThreads();

private:
    enum class State { Waiting, Taken, Done };
    struct Job {
        RowBatch *batch;
        State state = State::Waiting;
        std::exception_ptr failure;
    };
    void Work();
    std::deque<Job>::iterator JobOf(const RowBatch &batch);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // from submitted until waited for
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kovirda::data
