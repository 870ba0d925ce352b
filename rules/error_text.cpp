/*
 * Readies messages for the user: one function closes the sentence, the other walks quoted text a
 * character at a time and writes controls and malformed bytes as hex escapes.
 */
#include "rules/error_text.h"

#include <utf8proc.h>

#include "rules/utf8.h"

namespace kovirda {

std::string WithFullStop(std::string text)
{
    // The last byte of a multi-byte UTF-8 character is at least 0x80, so it sorts above ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

namespace {

// Needs a value of at most 0xFF, since a larger one would index past Hex.
void AppendEscape(unsigned value, std::string &out)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\x";
    out += Hex[value >> 4];
    out += Hex[value & 0xF];
}

}  // namespace

std::string Visible(std::string_view text)
{
    std::string shown;
    const auto *at = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t point;
        const utf8proc_ssize_t used = utf8proc_iterate(at, left, &point);
        if (used < 0) {
            // Only one byte is consumed, so decoding resumes at the next: 0xC3 followed by "A"
            // gives "\xc3A".
            AppendEscape(*at, shown);
            ++at;
            --left;
            continue;
        }
        // U+0085, two bytes in UTF-8, shows as "\x85", just as a stray byte 0x85 does.
        if (IsControlCharacter(static_cast<char32_t>(point)))
            AppendEscape(static_cast<unsigned>(point), shown);
        else
            shown.append(reinterpret_cast<const char *>(at), static_cast<std::size_t>(used));
        at += used;
        left -= used;
    }
    return shown;
}

}  // namespace kovirda
