#include "data/common/progress.h"

#include <algorithm>
#include <unistd.h>

#include "data/common/translation.h"
#include "storage/file_system.h"
#include "storage/system_call.h"

namespace kovirda::data {
namespace {

// The one progress line on show: standard error has one terminal line to give.
Progress *shown = nullptr;

// Writes what it can: a terminal that takes no more text must not stop the command.
bool WriteQuietly(int fd, const std::string &text) noexcept
{
    try {
        WriteAll(fd, text.data(), text.size());
        return true;
    } catch (const IoError &) {
        return false;
    }
}

constexpr std::int64_t BytesPerMegabyte = 1'000'000;

}  // namespace

Progress::Progress(int fd, std::string noun, std::int64_t total, Unit unit, std::chrono::milliseconds delay)
    : fd_(fd), noun_(std::move(noun)), total_(total), unit_(unit),
      next_(std::chrono::steady_clock::now() + delay)
{
}

Progress Progress::OnStandardError(std::string noun, std::int64_t total, Unit unit)
{
    if (total < 0 || !IsTerminal(STDERR_FILENO))
        return {};
    return {STDERR_FILENO, std::move(noun), total, unit, std::chrono::seconds(1)};
}

Progress::~Progress()
{
    Clear();
}

std::string Progress::Line() const
{
    const std::int64_t done = std::min(done_, total_);  // a file may grow while it is read
    if (unit_ == Unit::Records)
        return Format(_("%s: %s of %s records"), noun_, WithThousands(done), WithThousands(total_));
    const std::int64_t total = (total_ + BytesPerMegabyte - 1) / BytesPerMegabyte;
    return Format(_("%s: %s of %s MB read"), noun_, WithThousands(done / BytesPerMegabyte), WithThousands(total));
}

void Progress::Look()
{
    untilLook_ = CallsPerLook;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_)
        return;
    next_ = now + Interval;
    if (shown != nullptr && shown != this)
        shown->Clear();
    std::string line = Line();
    const std::size_t width = line.size();
    if (width < shownWidth_)
        line.append(shownWidth_ - width, ' ');  // over what a longer line left
    if (!WriteQuietly(fd_, "\r" + line)) {
        fd_ = -1;
        return;
    }
    shownWidth_ = std::max(width, shownWidth_);
    shown = this;
}

void Progress::Clear() noexcept
{
    if (shown != this)
        return;
    shown = nullptr;
    if (!WriteQuietly(fd_, "\r" + std::string(shownWidth_, ' ') + "\r"))
        fd_ = -1;
    shownWidth_ = 0;
}

void ClearProgressLine() noexcept
{
    if (shown != nullptr)
        shown->Clear();
}

}  // namespace kovirda::data
