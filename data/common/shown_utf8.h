#pragma once
// Stored texts written out as UTF-8, as the window shows them: the characters up to the first
// zero byte, each Windows-1250 byte as its character.

#include <string>
#include <string_view>

#include "rules/cp1250.h"

namespace kovirda::data {

// The part of a stored text that the window shows.
[[nodiscard]] inline std::string_view Shown(std::string_view stored)
{
    return stored.substr(0, stored.find('\0'));
}

// Appends the UTF-8 of one stored byte to `out`.
inline void AppendUtf8(unsigned char byte, std::string &out)
{
    const Utf8Char c = Cp1250ToUtf8(byte);
    out.append(c.Bytes.data(), c.Size);
}

}  // namespace kovirda::data
