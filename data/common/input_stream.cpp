/*
 * Bytes that StartOfStandardInput takes from descriptor 0 stay in one buffer shared by the whole
 * process, and Read for "-" drains it before asking the system for more, so peeking loses nothing.
 */
#include "data/common/input_stream.h"

#include <algorithm>

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "system/file_system.h"
#include "system/system_call.h"

namespace kovirda::data {
namespace {

// What StartOfStandardInput read, which the first InputFile of "-" reads again.
std::string &Peeked()
{
    static std::string peeked;
    return peeked;
}

}  // namespace

std::string_view StartOfStandardInput(std::size_t bytes)
{
    std::string &peeked = Peeked();
    // A pipe may bring fewer bytes than asked for, so this reads on until enough are held or the
    // input ends.
    while (peeked.size() < bytes) {
        char piece[512];
        const std::size_t got = AtPlace(_("standard input"), [&] {
            return ReadSome(0, piece, std::min(sizeof piece, bytes - peeked.size()));
        });
        if (got == 0)
            break;
        peeked.append(piece, got);
    }
    // The view points into the shared buffer: a later Read of "-" changes what it shows.
    return peeked;
}

InputFile::InputFile(const std::string &path)
    : place_(path == "-" ? std::string(_("standard input")) : path), owned_(path != "-")
{
    if (owned_)
        file_ = AtPlace(place_, [&] { return OpenToRead(path); });
}

std::size_t InputFile::Read(char *into, std::size_t room)
{
    if (std::string &peeked = Peeked(); !owned_ && !peeked.empty()) {
        const std::size_t given = std::min(room, peeked.size());
        peeked.copy(into, given);
        // With 512 bytes held and room for 200, this leaves 312 for the next call.
        peeked.erase(0, given);
        return given;
    }
    return AtPlace(place_, [&] { return ReadSome(owned_ ? file_.Get() : 0, into, room); });
}

std::int64_t InputFile::Size() const
{
    return owned_ ? RegularFileSize(file_.Get()) : -1;
}

}  // namespace kovirda::data
