#include "rules/record_text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rules/cp1250.h"

namespace kovirda {
namespace {

std::u16string_view Units(QStringView text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Below U+0300 there is no combining mark, nothing that composes and nothing that joins a
// cluster but CR LF (whose two bytes the code page holds): such text is encoded unit by unit.
bool IsPlain(QStringView text)
{
    const std::u16string_view units = Units(text);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units a step (the import composes millions of texts): a unit above U+02FF leaves
    // something over after a saturating subtraction.
    const __m128i highestPlain = _mm_set1_epi16(0x2FF);
    __m128i over = _mm_setzero_si128();
    for (; i + 8 <= units.size(); i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units.data() + i));
        over = _mm_or_si128(over, _mm_subs_epu16(chunk, highestPlain));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    return std::all_of(units.begin() + i, units.end(), [](char16_t unit) { return unit < 0x300; });
}

// True when the code page has a byte for every character of the cluster.
bool Holdable(QStringView cluster)
{
    return std::all_of(cluster.begin(), cluster.end(), [](QChar c) {
        return !c.isSurrogate() && (c == u'?' || UnicodeToCp1250(c.unicode()) != '?');
    });
}

// The byte of each character below U+0300, as UnicodeToCp1250 gives it: plain text is encoded
// through this one table, built on first use.
const std::array<char, 0x300> &PlainBytes()
{
    static const std::array<char, 0x300> bytes = [] {
        std::array<char, 0x300> table{};
        for (char32_t codePoint = 0; codePoint < table.size(); ++codePoint)
            table[codePoint] = UnicodeToCp1250(codePoint);
        return table;
    }();
    return bytes;
}

// The most a text field holds (its length is one byte).
constexpr std::size_t LongestField = 255;

// Encodes well-formed UTF-8 whose characters all lie below U+0300 (ASCII, or a lead byte from
// 0xC2 to 0xCB and one continuation byte) a character a byte, as EncodeCp1250 encodes the same
// text in UTF-16, and returns how many bytes it wrote. Any other text, and a capacity past a
// field's, gives nullopt with `out` untouched. The whole text is looked at, also past what fits:
// a combining mark further on sends it all the other way.
[[gnu::always_inline]] inline std::optional<std::size_t> EncodePlainUtf8(std::string_view utf8, char *out,
                                                                      std::size_t capacity)
{
    if (capacity > LongestField)
        return std::nullopt;
    const std::array<char, 0x300> &plainBytes = PlainBytes();
    char encoded[LongestField + 8];  // a word may be written past the capacity
    const auto *from = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = from + utf8.size();
    std::size_t written = 0;
    while (from < end) {
        // The ASCII run ahead, up to eight bytes of it at a time: the import encodes millions of
        // texts. Near the end, the text's last eight bytes are shifted down to the ones left.
        const auto left = static_cast<std::size_t>(end - from);
        if (std::endian::native == std::endian::little && utf8.size() >= 8) {
            std::uint64_t word;
            std::memcpy(&word, left >= 8 ? from : end - 8, 8);
            if (left < 8)
                word >>= 8 * (8 - left);  // the bytes before `from`, already taken, drop out
            const std::uint64_t high = word & 0x8080808080808080u;
            const std::size_t run = std::min<std::size_t>(
                high ? static_cast<std::size_t>(std::countr_zero(high)) / 8 : 8, left);
            if (written < capacity)
                std::memcpy(encoded + written, &word, 8);
            written = std::min(written + run, capacity);
            from += run;
            if (run == 8 || from == end)
                continue;
        } else if (*from < 0x80) {
            if (written < capacity)
                encoded[written++] = static_cast<char>(*from);
            ++from;
            continue;
        }
        const unsigned char lead = *from;
        if (lead < 0xC2 || lead > 0xCB || end - from < 2 || (from[1] & 0xC0) != 0x80)
            return std::nullopt;
        if (written < capacity)
            encoded[written++] = plainBytes[(lead & 0x1Fu) << 6 | (from[1] & 0x3Fu)];
        from += 2;
    }
    std::memcpy(out, encoded, written);
    return written;
}

// Any other UTF-8 goes through UTF-16. Kept apart so that the plain way stays lean.
[[gnu::noinline]] std::size_t EncodeDecoded(std::string_view utf8, char *out, std::size_t capacity)
{
    // A byte order mark is a character like any other here, not a mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return EncodeForRecord(QStringView(text), out, capacity);
}

}  // namespace

std::size_t EncodeForRecord(std::string_view utf8, char *out, std::size_t capacity)
{
    if (const std::optional<std::size_t> written = EncodePlainUtf8(utf8, out, capacity))
        return *written;
    return EncodeDecoded(utf8, out, capacity);
}

std::size_t EncodeForRecord(QStringView text, char *out, std::size_t capacity)
{
    if (IsPlain(text))
        return EncodeCp1250(Units(text), out, capacity);

    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, composed);
    std::size_t written = 0;
    qsizetype start = 0;
    while (written < capacity) {
        const qsizetype end = clusters.toNextBoundary();
        if (end < 0)
            break;
        const QStringView cluster = QStringView(composed).sliced(start, end - start);
        if (Holdable(cluster))
            written += EncodeCp1250(Units(cluster), out + written, capacity - written);
        else
            out[written++] = '?';
        start = end;
    }
    return written;
}

QString ShownText(std::string_view stored)
{
    stored = stored.substr(0, stored.find('\0'));
    QString text(static_cast<qsizetype>(stored.size()), Qt::Uninitialized);
    DecodeCp1250(stored, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

}  // namespace kovirda
