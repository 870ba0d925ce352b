#include "rules/error_text.h"

namespace kovirda {

std::string WithFullStop(std::string text)
{
    // The last byte of a multi-byte UTF-8 character is at least 0x80, so it sorts above ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

}  // namespace kovirda
