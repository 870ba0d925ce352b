#include "platform/app_title.h"

namespace kovirda {
namespace {

// Lower case for the scripts a file name here is likely to use: ASCII, Latin-1 and Latin
// Extended-A (which holds the Central European letters).
char32_t ToLower(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1u) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    return c;
}

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {  // everything ToLower changes stays below U+0800
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

std::string ApplicationTitle(std::string_view executablePath)
{
    std::string_view name = executablePath;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (const auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);

    std::string title;
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = SequenceLength(lead);
        if (i + length > name.size())
            length = name.size() - i;
        const std::string_view sequence = name.substr(i, length);
        i += length;
        if (first) {
            title += sequence;
            first = false;
        } else if (lead < 0x80) {
            AppendUtf8(title, ToLower(lead));
        } else if (length == 2 && lead >= 0xC2 &&
                   (static_cast<unsigned char>(sequence[1]) & 0xC0) == 0x80) {
            const char32_t c = (char32_t{lead} & 0x1Fu) << 6 |
                               (static_cast<unsigned char>(sequence[1]) & 0x3Fu);
            AppendUtf8(title, ToLower(c));
        } else {  // longer or malformed sequences are kept as they are
            title += sequence;
        }
    }
    return title;
}

}  // namespace kovirda
