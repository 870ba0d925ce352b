#pragma once
// Text to a signed 32-bit integer, the way the salary edit is read.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovirda {

// Raised for a text that is not an integer; its message quotes the whole text.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
};

// Accepts leading spaces, one optional sign, then decimal digits within the 32-bit signed range,
// or a hexadecimal number after "$", "x", "X", "0x" or "0X" whose 32-bit pattern is read as
// signed (and negated after a minus). Nothing may follow. Anything else raises ConvertError.
[[nodiscard]] std::int32_t StrToInt(std::string_view text);

}  // namespace kovirda
