#pragma once
// A text without the blanks around it, the one rule for what a reader passes over around a
// caption, an option's item or a card's value.

#include <cstddef>
#include <string_view>

namespace kovirda {

// Spaces, tabs and line ends.
inline constexpr std::string_view Blanks = " \t\r\n";

[[nodiscard]] constexpr std::string_view Trimmed(std::string_view text)
{
    const std::size_t from = text.find_first_not_of(Blanks);
    if (from == std::string_view::npos)
        return {};
    return text.substr(from, text.find_last_not_of(Blanks) - from + 1);
}

}  // namespace kovirda
