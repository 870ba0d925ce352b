#include "data/compose_workers.h"

#include <algorithm>

namespace kovirda::data {

ComposeWorkers::ComposeWorkers(unsigned threads)
{
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        threads_.emplace_back([this] { Work(); });
}

ComposeWorkers::~ComposeWorkers()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

unsigned ComposeWorkers::DefaultThreads()
{
    // Past four, the one thread that reads the rows cannot keep more busy.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void ComposeWorkers::Submit(RowBatch &batch)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({&batch, State::Waiting, nullptr});
    }
    changed_.notify_all();
}

std::deque<ComposeWorkers::Job>::iterator ComposeWorkers::JobOf(const RowBatch &batch)
{
    return std::find_if(jobs_.begin(), jobs_.end(), [&](const Job &job) { return job.batch == &batch; });
}

void ComposeWorkers::Wait(RowBatch &batch)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return JobOf(batch)->state == State::Done; });
    const auto job = JobOf(batch);
    const std::exception_ptr failure = job->failure;
    jobs_.erase(job);
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void ComposeWorkers::Work()
{
    RowComposer composer;
    const auto waiting = [this] {
        return std::find_if(jobs_.begin(), jobs_.end(),
                            [](const Job &job) { return job.state == State::Waiting; });
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || waiting() != jobs_.end(); });
        const auto job = waiting();
        if (job == jobs_.end())
            return;  // stopping, and nothing left to compose
        job->state = State::Taken;
        RowBatch &batch = *job->batch;
        lock.unlock();
        std::exception_ptr failure;
        try {
            batch.Compose(composer);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // The queue may have changed meanwhile: the job is found again by its batch.
        const auto done = JobOf(batch);
        done->state = State::Done;
        done->failure = failure;
        changed_.notify_all();
    }
}

}  // namespace kovirda::data
