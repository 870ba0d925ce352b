#include "rules/record_text.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <utf8proc.h>

#include "rules/cp1250.h"

namespace kovirda {
namespace {

// The code points of `utf8`, each byte that is not part of well-formed UTF-8 as U+FFFD; such a
// byte clears `wellFormed`.
std::u32string CodePoints(std::string_view utf8, bool &wellFormed)
{
    std::u32string points;
    points.reserve(utf8.size());
    const auto *from = reinterpret_cast<const utf8proc_uint8_t *>(utf8.data());
    auto left = static_cast<utf8proc_ssize_t>(utf8.size());
    while (left > 0) {
        utf8proc_int32_t point;
        const utf8proc_ssize_t used = utf8proc_iterate(from, left, &point);
        points += used > 0 ? static_cast<char32_t>(point) : U'\uFFFD';
        wellFormed = wellFormed && used > 0;
        from += used > 0 ? used : 1;
        left -= used > 0 ? used : 1;
    }
    return points;
}

// Below U+0300 there is no combining mark, nothing that composition changes and nothing that
// joins a cluster but CR LF (whose two characters the code page holds): such text, which is
// nearly every text people type here, is encoded a character at a time straight from its UTF-8.
// In UTF-8 it is ASCII, and lead bytes 0xC2 to 0xCB each with one continuation byte.
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Encodes plain text into `out`, as EncodeEach encodes its code points, and returns what it
// wrote; nullopt for any other text. The whole text is looked at, also past what fits: a
// combining mark further on sends it all the other way. Such text may have been written in
// part, but never past what the other way writes over: the plain characters before the mark
// are encoded alike, one a character, and the last of them becomes one character with the mark.
std::optional<StoredText> EncodePlain(std::string_view utf8, char *out, std::size_t capacity)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t size = utf8.size();
    const std::array<char, 0x300> &plainBytes = Cp1250BytesBelow0300();
    StoredText stored;
    for (std::size_t i = 0; i < size;) {
        char byte;
        if (bytes[i] < 0x80) {
            byte = static_cast<char>(bytes[i]);
            i += 1;
        } else if (bytes[i] >= 0xC2 && bytes[i] <= 0xCB && i + 1 < size && IsContinuation(bytes[i + 1])) {
            byte = plainBytes[(bytes[i] & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu)];
            // Below U+0300 every character is a cluster of its own: a "?" here stands for it.
            stored.Replaced += byte == '?' && stored.Length < capacity ? 1 : 0;
            i += 2;
        } else {
            return std::nullopt;
        }
        if (stored.Length < capacity)
            out[stored.Length++] = byte;
        else
            stored.Cut = true;
    }
    return stored;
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
    bool wellFormed = true;
    return CodePoints({reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(size)}, wellFormed);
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
    return EncodeCounted(utf8, out, capacity).Length;
}

StoredText EncodeCounted(std::string_view utf8, char *out, std::size_t capacity)
{
    if (const std::optional<StoredText> stored = EncodePlain(utf8, out, capacity))
        return *stored;

    StoredText stored;
    const std::u32string composed = Composed(CodePoints(utf8, stored.WellFormed));
    const std::u32string_view text = composed;
    utf8proc_int32_t state = 0;
    std::size_t start = 0;
    while (start < text.size() && stored.Length < capacity) {
        std::size_t end = start + 1;
        while (end < text.size() &&
               !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(text[end - 1]),
                                                 static_cast<utf8proc_int32_t>(text[end]), &state))
            ++end;
        const std::u32string_view cluster = text.substr(start, end - start);
        if (Holdable(cluster)) {
            const std::size_t written = EncodeEach(cluster, out + stored.Length, capacity - stored.Length);
            stored.Length += written;
            stored.Cut = stored.Cut || written < cluster.size();
        } else {
            out[stored.Length++] = '?';
            ++stored.Replaced;
        }
        start = end;
    }
    stored.Cut = stored.Cut || start < text.size();
    return stored;
}

}  // namespace kovirda
