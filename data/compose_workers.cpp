/*
 * Runs jobs on a fixed set of threads over one queue, guarded by one mutex and one condition
 * variable. Submit appends a job as Waiting, a worker in Work marks it Taken and composes it
 * unlocked, then Done, and Wait removes it and rethrows its failure. Jobs start in the order
 * submitted but may finish in another.
 */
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
        // Set under the lock, or a worker that has just found nothing to do could miss the wake-up
        // and sleep on, and join would hang.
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

void ComposeWorkers::Submit(ComposeJob &job)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({&job, State::Waiting, nullptr});
    }
    // Workers and Wait sleep on the same condition: waking just one could wake a thread that
    // cannot use the change.
    changed_.notify_all();
}

std::deque<ComposeWorkers::Job>::iterator ComposeWorkers::JobOf(const ComposeJob &job)
{
    return std::find_if(jobs_.begin(), jobs_.end(), [&](const Job &held) { return held.job == &job; });
}

void ComposeWorkers::Wait(ComposeJob &job)
{
    std::unique_lock lock(mutex_);
    // The job must have been submitted and not yet waited for: JobOf's result is used without a
    // check for the end.
    changed_.wait(lock, [&] { return JobOf(job)->state == State::Done; });
    const auto held = JobOf(job);
    const std::exception_ptr failure = held->failure;
    jobs_.erase(held);
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void ComposeWorkers::Work()
{
    // One composer per thread, reused from job to job, so composing needs no lock.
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
        // Refers to the job itself, not its queue entry: a Submit or Wait during composing
        // invalidates iterators into the deque.
        ComposeJob &taken = *job->job;
        lock.unlock();
        std::exception_ptr failure;
        try {
            taken.Compose(composer);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // The queue may have changed meanwhile: the job is found again by its address.
        const auto done = JobOf(taken);
        done->state = State::Done;
        done->failure = failure;
        changed_.notify_all();
    }
}

}  // namespace kovirda::data
