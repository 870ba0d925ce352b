#include "data/common/progress.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "data/common/translation.h"
#include "rules/utf8.h"
#include "system/file_system.h"
#include "system/stop_signals.h"
#include "system/system_call.h"
#include "system/terminal.h"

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

// How many characters `text` (UTF-8) shows; each takes one column in the progress line's texts.
std::size_t Characters(std::string_view text)
{
    return Utf8Characters(text);
}

// `text` up to `columns` characters: a line as wide as the terminal or wider would wrap, and each
// redraw would leave the wrapped part behind.
std::string Fitting(std::string text, std::size_t columns)
{
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!IsUtf8Continuation(static_cast<unsigned char>(text[at])) && seen++ == columns) {
            text.resize(at);
            break;
        }
    }
    return text;
}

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

Progress Progress::RowsOnStandardError(std::string noun)
{
    if (!IsTerminal(STDERR_FILENO))
        return {};
    return {STDERR_FILENO, std::move(noun), -1, Unit::Rows, std::chrono::seconds(1)};
}

Progress::~Progress()
{
    Clear();
}

std::string Progress::Line() const
{
    if (total_ < 0)
        return Format(Plural("%s: %s row read", "%s: %s rows read", PluralCount(done_)), noun_,
                      WithThousands(done_));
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
    // One column short of the terminal's width, so that the cursor never wraps.
    const std::optional<int> columns = TerminalColumns(fd_);
    const std::size_t room = columns && *columns > 1 ? static_cast<std::size_t>(*columns - 1) : SIZE_MAX;
    line = Fitting(std::move(line), room);
    shownWidth_ = std::min(shownWidth_, room);  // the terminal may have narrowed since
    const std::size_t width = Characters(line);
    if (width < shownWidth_)
        line.append(shownWidth_ - width, ' ');  // over what a longer line left
    shownWidth_ = std::max(width, shownWidth_);
    shown = this;
    BlankOnStop(fd_, shownWidth_);  // a Ctrl-C leaves no part of it before the shell's prompt
    if (!WriteQuietly(fd_, "\r" + line)) {
        BlankOnStop(-1, 0);
        shown = nullptr;
        fd_ = -1;
    }
}

void Progress::Clear() noexcept
{
    if (shown != this)
        return;
    shown = nullptr;
    BlankOnStop(-1, 0);
    if (!WriteQuietly(fd_, "\r" + std::string(shownWidth_, ' ') + "\r"))
        fd_ = -1;
    shownWidth_ = 0;
}

namespace {

void ClearOwnProgressLine() noexcept
{
    if (shown != nullptr)
        shown->Clear();
}

ClearProgressLineFunction *clearer = ClearOwnProgressLine;

}  // namespace

void ClearProgressLine() noexcept
{
    clearer();
}

ClearProgressLineFunction *ProgressLineClearer() noexcept
{
    return clearer;
}

void ShareProgressLine(ClearProgressLineFunction *clear) noexcept
{
    clearer = clear;
}

}  // namespace kovirda::data
