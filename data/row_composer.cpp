/*
 * Turns a row's five texts into a record or a refusal message. The CSV overload turns away rows
 * with a reading problem or a wrong field count, then hands its texts to the other overload, which
 * checks length and encoding before applying the shared rule. Checks run in field order and stop
 * at the first failure, so a row gets one message.
 */
#include "data/row_composer.h"

#include <array>
#include <optional>

#include "rules/error_text.h"
#include "rules/field_captions.h"
#include "data/utf8_length.h"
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

    RowTexts texts;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        texts.Texts[i] = row.Field(i);
        texts.Cut[i] = row.Cut(i);
    }
    return Compose(texts, record);
}

std::string RowComposer::Compose(const RowTexts &row, TAddressRecord &record)
{
    for (std::size_t i = 0; i < FieldCount; ++i) {
        // Cut comes first: a shortened text may end inside a character, and would then be reported
        // as invalid UTF-8 instead of too long.
        if (row.Cut[i])
            return LongerThanAnEdit(i);
        const std::optional<std::size_t> units = Utf16Length(row.Texts[i]);
        if (!units)
            return "the " + std::string(FieldCaptions[i]) + " field is not valid UTF-8";
        if (*units > MostCharacters)
            return LongerThanAnEdit(i);
    }
    const std::array<std::string_view, FieldCount> &texts = row.Texts;
    const EnteredRecord entered{texts[0], texts[1], texts[2], texts[3], texts[4]};

    // Composing into a local keeps `record` untouched when the rule refuses or throws; packing
    // later counts on its zero bytes.
    TAddressRecord composed{};
    try {
        if (kovirda::Compose(entered, composed) == ComposeOutcome::NameOrPhoneMissing)
            return NameAndPhoneRequired;
    } catch (const ConvertError &error) {
        return WithFullStop(error.what());
    }
    record = composed;
    return {};
}

std::string RefusalReport(std::int64_t line, std::string_view message)
{
    return "line " + std::to_string(line) + ": " + std::string(message) + "\n";
}

}  // namespace kovirda::data
