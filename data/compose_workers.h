#pragma once
// Composing is most of an import's work: jobs of many rows each are composed on worker threads
// while the reading thread reads on. Each job is handed over and waited for by the reading
// thread, which takes them back in its own order.

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "data/row_composer.h"

namespace kovirda::data {

// Rows to compose, and what composing made of them.
class ComposeJob {
public:
    virtual ~ComposeJob() = default;
    virtual void Compose(RowComposer &composer) = 0;
};

class ComposeWorkers {
public:
    explicit ComposeWorkers(unsigned threads);
    ComposeWorkers(const ComposeWorkers &) = delete;
    ComposeWorkers &operator=(const ComposeWorkers &) = delete;
    ~ComposeWorkers();

    // The job belongs to the workers until Wait gives it back.
    void Submit(ComposeJob &job);
    // Waits until `job` is composed; raises what composing it raised.
    void Wait(ComposeJob &job);

    // As many as the processor runs at once, from one to four.
    [[nodiscard]] static unsigned DefaultThreads();

private:
    enum class State { Waiting, Taken, Done };
    struct Job {
        ComposeJob *job;
        State state = State::Waiting;
        std::exception_ptr failure;
    };
    void Work();
    std::deque<Job>::iterator JobOf(const ComposeJob &job);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // from submitted until waited for
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kovirda::data
