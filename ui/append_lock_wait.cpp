#include "ui/append_lock_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include "system/io_error.h"

using namespace kovirda;

namespace Unit1 {

namespace {

// Short enough that the window repaints and screen readers are answered without a visible lag.
constexpr std::chrono::milliseconds RetryEvery{50};

}  // namespace

AppendLock WaitForAppendLock(RecordFile &file, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        if (std::optional<AppendLock> lock = file.TryLockAppends())
            return std::move(*lock);
        if (std::chrono::steady_clock::now() >= deadline)
            throw IoError(IoCodeFromErrno(EAGAIN));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(RetryEvery);
    }
}

}  // namespace Unit1
