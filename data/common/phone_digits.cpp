/*
 * Keeps only the digits, then takes at most one prefix off their front.
 */
#include "data/common/phone_digits.h"

namespace kovirda::data {

std::string PhoneDigits(std::string_view text)
{
    std::string digits;
    bool plus = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '+' && digits.empty())
            plus = true;
    }
    // Without the plus a leading 36 stays: "+3630" gives "30", but "3630" gives "3630".
    if (plus && digits.starts_with("36"))
        return digits.substr(2);
    if (digits.starts_with("0036"))
        return digits.substr(4);
    if (digits.starts_with("06"))
        return digits.substr(2);
    return digits;
}

}  // namespace kovirda::data
