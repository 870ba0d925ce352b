#pragma once
// Messages as the window's error box shows them.

#include <string>
#include <string_view>

namespace kovirda::data {

// The error box ends the texts of I/O and conversion errors with a full stop; the data tool
// prints them the same way.
[[nodiscard]] inline std::string BoxText(std::string_view text)
{
    return std::string(text) + '.';
}

}  // namespace kovirda::data
