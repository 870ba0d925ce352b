#include "rules/record_text.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utf8proc.h>

#include "rules/cp1250.h"

namespace kovirda {
namespace {

// The code points of `utf8`, each byte that is not part of well-formed UTF-8 as U+FFFD.
std::u32string CodePoints(std::string_view utf8)
{
    std::u32string points;
    points.reserve(utf8.size());
    const auto *from = reinterpret_cast<const utf8proc_uint8_t *>(utf8.data());
    auto left = static_cast<utf8proc_ssize_t>(utf8.size());
    while (left > 0) {
        utf8proc_int32_t point;
        const utf8proc_ssize_t used = utf8proc_iterate(from, left, &point);
        points += used > 0 ? static_cast<char32_t>(point) : U'\uFFFD';
        from += used > 0 ? used : 1;
        left -= used > 0 ? used : 1;
    }
    return points;
}

// Below U+0300 there is no combining mark, nothing that composition changes and nothing that
// joins a cluster but CR LF (whose two characters the code page holds): such text is encoded
// a character at a time.
bool IsPlain(const std::u32string &points)
{
    for (const char32_t point : points) {
        if (point >= 0x300)
            return false;
    }
    return true;
}

// The code points in composed form (NFC).
std::u32string Composed(const std::u32string &points)
{
    std::string utf8;
    for (const char32_t point : points) {
        utf8proc_uint8_t bytes[4];
        const utf8proc_ssize_t size = utf8proc_encode_char(static_cast<utf8proc_int32_t>(point), bytes);
        utf8.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(size));
    }
    utf8proc_uint8_t *mapped = nullptr;
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(utf8.data()),
                     static_cast<utf8proc_ssize_t>(utf8.size()), &mapped,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
    if (size < 0)
        throw std::bad_alloc();  // the only failure left for well-formed input
    return CodePoints({reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(size)});
}

// True when the code page has a byte for every character of the cluster.
bool Holdable(std::u32string_view cluster)
{
    for (const char32_t point : cluster) {
        if (point != U'?' && UnicodeToCp1250(point) == '?')
            return false;
    }
    return true;
}

std::size_t EncodeEach(std::u32string_view points, char *out, std::size_t capacity)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < points.size() && written < capacity; ++i)
        out[written++] = UnicodeToCp1250(points[i]);
    return written;
}

}  // namespace

std::size_t EncodeForRecord(std::string_view utf8, char *out, std::size_t capacity)
{
    const std::u32string points = CodePoints(utf8);
    if (IsPlain(points))
        return EncodeEach(points, out, capacity);

    const std::u32string composed = Composed(points);
    const std::u32string_view text = composed;
    std::size_t written = 0;
    utf8proc_int32_t state = 0;
    for (std::size_t start = 0; start < text.size() && written < capacity;) {
        std::size_t end = start + 1;
        while (end < text.size() &&
               !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(text[end - 1]),
                                                 static_cast<utf8proc_int32_t>(text[end]), &state))
            ++end;
        const std::u32string_view cluster = text.substr(start, end - start);
        if (Holdable(cluster))
            written += EncodeEach(cluster, out + written, capacity - written);
        else
            out[written++] = '?';
        start = end;
    }
    return written;
}

}  // namespace kovirda
