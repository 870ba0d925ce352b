#pragma once
// Work done on a thread of its own beside the main one, such as a long copy while the rows are
// read. The stop signals go to the main thread alone, so that what it holds back stays held, and
// what the work throws comes back to whoever waits for it.

#include <exception>
#include <functional>
#include <thread>

namespace kovirda {

class BackgroundWork {
public:
    explicit BackgroundWork(std::function<void()> work);
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;
    // Waits for the work to end.
    ~BackgroundWork();

    // Waits for the work to end, and throws what it threw.
    void Wait();

private:
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace kovirda
