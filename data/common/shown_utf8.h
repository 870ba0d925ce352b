#pragma once
// Stored texts written out as UTF-8, as the window shows them: the characters up to the first
// zero byte (ShownPart), each Windows-1250 byte as its character.

#include <string>
#include <string_view>

#include "rules/cp1250.h"
#include "rules/record_text.h"

namespace kovirda::data {

// Appends the UTF-8 of one stored byte to `out`.
inline void AppendUtf8(unsigned char byte, std::string &out)
{
    const Utf8Char c = Cp1250ToUtf8(byte);
    out.append(c.Bytes.data(), c.Size);
}

}  // namespace kovirda::data
