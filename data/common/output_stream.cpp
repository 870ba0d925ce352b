#include "data/common/output_stream.h"

#include "data/common/place_error.h"
#include "data/common/progress.h"
#include "data/common/translation.h"
#include "system/file_system.h"
#include "system/system_call.h"
#include "system/terminal.h"

namespace kovirda::data {

OutputStream::OutputStream(int fd, std::string place)
    : fd_(fd), place_(std::move(place)), terminal_(IsTerminal(fd))
{
    held_.reserve(Capacity);
}

OutputStream::OutputStream(int fd, Untranslated place) : OutputStream(fd, std::string())
{
    untranslatedPlace_ = place.Text;
}

void OutputStream::Write(std::string_view text)
{
    held_ += text;
    if (held_.size() >= Capacity)
        Flush();
}

void OutputStream::Flush()
{
    if (terminal_ && !held_.empty())
        ClearProgressLine();  // the text starts a line of its own, and the progress comes back after it
    try {
        WriteAll(fd_, held_.data(), held_.size());
    } catch (const IoError &error) {
        held_.clear();  // what could not be written is dropped: a second flush must not retry it
        // The place is named, and so translated, only when it failed.
        throw PlaceError(untranslatedPlace_ ? std::string(_(untranslatedPlace_)) : place_, error);
    } catch (...) {
        held_.clear();
        throw;
    }
    held_.clear();
}

}  // namespace kovirda::data
