#include "rules/record_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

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

}  // namespace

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
