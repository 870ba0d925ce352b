#pragma once
// One stored Windows-1250 byte written out as UTF-8, the character the window shows for it.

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
