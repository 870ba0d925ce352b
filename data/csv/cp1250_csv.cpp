/*
 * Converts between Windows-1250 and UTF-8: a source decoded block by block as it is read, and
 * whole short texts encoded at once.
 */
#include "data/csv/cp1250_csv.h"

#include <algorithm>

#include "data/common/shown_utf8.h"
#include "rules/cp1250.h"
#include "rules/record_text.h"

namespace kovirda::data {

std::size_t Cp1250Source::Read(char *into, std::size_t room)
{
    // Refilled only once all is handed out; if the source then gives nothing, decoded_ stays empty
    // and 0 is returned.
    if (at_ == decoded_.size()) {
        char raw[16 * 1024];
        const std::size_t got = source_.Read(raw, sizeof raw);
        decoded_.clear();
        at_ = 0;
        for (std::size_t i = 0; i < got; ++i)
            AppendUtf8(static_cast<unsigned char>(raw[i]), decoded_);
    }
    const std::size_t size = std::min(room, decoded_.size() - at_);
    decoded_.copy(into, size, at_);
    at_ += size;
    return size;
}

std::string Cp1250Of(std::string_view utf8)
{
    // The UTF-8 size is room enough: a character takes one byte in Windows-1250 and at least one
    // in UTF-8 ("é": two become one).
    std::string bytes(utf8.size(), '\0');
    bytes.resize(EncodeForRecord(utf8, bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace kovirda::data
