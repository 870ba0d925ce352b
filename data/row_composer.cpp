#include "data/row_composer.h"

#include <QString>
#include <array>

#include "rules/error_text.h"
#include "rules/field_captions.h"
#include "data/utf8_decoder.h"
#include "rules/compose.h"
#include "rules/str_to_int.h"

namespace kovirda::data {
namespace {

std::string LongerThanAnEdit(std::size_t field)
{
    return "the " + std::string(FieldCaptions[field]) + " field is longer than " +
           std::to_string(RowComposer::MostCharacters) + " characters";
}

}  // namespace

std::string RowComposer::Compose(const CsvReader::Row &row, TAddressRecord &record)
{
    if (row.Problem != CsvProblem::None)
        return std::string(Describe(row.Problem));
    if (row.FieldCount != FieldCount)
        return "expected " + std::to_string(FieldCount) + " fields, found " +
               std::to_string(row.FieldCount);

    std::size_t bytes = 0;
    for (std::size_t i = 0; i < FieldCount; ++i)
        bytes += row.Field(i).size();
    if (units_.size() < Utf16Room(bytes))
        units_.resize(Utf16Room(bytes));

    // The texts are decoded one after another into units_, and the five edits' strings show
    // them where they lie: no copy, no allocation.
    std::array<QStringView, FieldCount> texts;
    char16_t *at = units_.data();
    for (std::size_t i = 0; i < FieldCount; ++i) {
        if (row.Cut(i))
            return LongerThanAnEdit(i);
        char16_t *const end = DecodeUtf8(row.Field(i), at);
        if (!end)
            return "the " + std::string(FieldCaptions[i]) + " field is not valid UTF-8";
        if (end - at > MostCharacters)
            return LongerThanAnEdit(i);
        texts[i] = QStringView(at, end);
        at = end;
    }
    const auto edit = [&texts](std::size_t i) {
        return QString::fromRawData(reinterpret_cast<const QChar *>(texts[i].data()), texts[i].size());
    };
    const EnteredRecord entered{edit(0), edit(1), edit(2), edit(3), edit(4)};

    TAddressRecord composed;
    std::memset(&composed, 0, sizeof composed);
    try {
        if (kovirda::Compose(entered, composed) == ComposeOutcome::NameOrPhoneMissing)
            return NameAndPhoneRequired;
    } catch (const ConvertError &error) {
        return WithFullStop(error.what());
    }
    record = composed;
    return {};
}

}  // namespace kovirda::data
