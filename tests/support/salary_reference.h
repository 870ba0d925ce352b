#pragma once
// A second, independent reading of what a salary text means, written from the rules rather than
// from the program's code: used to check the real conversion on many generated texts.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace kovirda::testing {

inline std::optional<std::int32_t> ReferenceSalary(std::string_view text)
{
    static const std::regex decimal("^ *([+-]?)([0-9]+)$");
    static const std::regex hexadecimal("^ *([+-]?)(?:\\$|x|X|0x|0X)([0-9A-Fa-f]+)$");
    const std::string input(text);
    std::smatch match;
    const bool isHex = std::regex_match(input, match, hexadecimal);
    if (!isHex && !std::regex_match(input, match, decimal))
        return std::nullopt;

    const bool negative = match[1] == "-";
    std::string digits = match[2];
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (isHex) {
        if (digits.size() > 8)
            return std::nullopt;
        const auto pattern = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
        const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(pattern));
        // Negating the lowest value wraps back to it.
        const std::int64_t negated = value == INT32_MIN ? value : -value;
        return static_cast<std::int32_t>(negative ? negated : value);
    }
    if (digits.size() > 10)
        return std::nullopt;
    const std::int64_t magnitude = std::stoll(digits);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace kovirda::testing
