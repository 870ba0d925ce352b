#pragma once
// A telephone number as its digits, the way it is dialled within Hungary, so that the ways of
// writing one number compare equal: "+36 30 123 4567", "0036301234567", "06-30-123-4567" and
// "(06 30) 123 45 67" are all "301234567".

#include <string>
#include <string_view>

namespace kovirda::data {

// The digits of `text` (ASCII, or Windows-1250 as stored: the digits and + are the same bytes),
// the country's prefix +36 or 0036, or the trunk prefix 06, taken off the front.
[[nodiscard]] std::string PhoneDigits(std::string_view text);

}  // namespace kovirda::data
