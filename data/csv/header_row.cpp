#include "data/csv/header_row.h"

#include <algorithm>
#include <vector>

#include "data/csv/cp1250_csv.h"
#include "data/csv/csv_writer.h"
#include "data/common/shown_utf8.h"
#include "data/common/translation.h"
#include "data/common/utf8_length.h"
#include "rules/cp1250.h"
#include "rules/error_text.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

using Fields = std::vector<std::string>;

// Where the captions stand together among `fields`; fields.size() when they do not.
std::size_t CaptionsAt(const Fields &fields)
{
    for (std::size_t at = 0; at + FieldCaptions.size() <= fields.size(); ++at) {
        if (std::equal(FieldCaptions.begin(), FieldCaptions.end(), fields.begin() + static_cast<std::ptrdiff_t>(at)))
            return at;
    }
    return fields.size();
}

// "an extra column 'x'" or "2 extra columns '', ''", then where they stand.
std::string ExtraColumns(const Fields &fields, std::size_t from, std::size_t to, const std::string &where)
{
    std::string names;
    for (std::size_t i = from; i < to; ++i)
        names += (i == from ? "" : ", ") + Quoted(fields[i]);
    const std::size_t count = to - from;
    if (count == 1)
        return Format(_("an extra column %s %s"), names, where);
    return Format(ngettext("%lld extra column %s %s", "%lld extra columns %s %s", PluralCount(count)), count,
                  names, where);
}

// The captions with columns before or after them, as a spreadsheet or pandas' index adds them:
// what they are, or empty.
std::string ExtraColumnsAround(const Fields &fields, std::size_t fieldCount)
{
    if (fieldCount != fields.size())
        return {};  // not every field kept: the captions cannot be placed
    const std::size_t at = CaptionsAt(fields);
    if (at == fields.size() || fields.size() == FieldCaptions.size())
        return {};
    const std::size_t after = at + FieldCaptions.size();
    std::vector<std::string> parts;
    if (at > 0)
        parts.push_back(ExtraColumns(fields, 0, at, Format(_("before %s"), std::string(FieldCaptions.front()))));
    if (after < fields.size())
        parts.push_back(
            ExtraColumns(fields, after, fields.size(), Format(_("after %s"), std::string(FieldCaptions.back()))));
    return parts.size() == 1 ? Format(_("found %lld fields: %s"), fieldCount, parts[0])
                             : Format(_("found %lld fields: %s and %s"), fieldCount, parts[0], parts[1]);
}

// The shell word of another likely delimiter that the fields hold, when too few fields were
// found: the file was written with that one. Empty when there is none.
std::string OtherDelimiter(const Fields &fields, std::size_t fieldCount, char delimiter)
{
    if (fieldCount == FieldCaptions.size())
        return {};
    for (const char other : {',', ';', '\t'}) {
        const bool seen = std::any_of(fields.begin(), fields.end(), [other](const std::string &field) {
            return field.find(other) != std::string::npos;
        });
        if (other != delimiter && seen)
            return other == '\t' ? "$'\\t'" : std::string{'\'', other, '\''};
    }
    return {};
}

}  // namespace

std::string HeaderProblem(const CsvReader::Row *row, char delimiter)
{
    const std::string header = CsvHeader(delimiter);
    const std::string wanted = Format(_("the first row must be the header %s"), header);
    if (!row)
        return Format(_("the first row must be the header %s, but the input is empty"), header);
    if (row->Problem == CsvProblem::BareCarriageReturn)
        return std::string(Describe(row->Problem));  // the header's own line end says it all

    Fields fields;
    for (std::size_t i = 0; i < row->Kept(); ++i)
        fields.emplace_back(row->Field(i));
    const bool utf8 = std::all_of(fields.begin(), fields.end(),
                                  [](const std::string &field) { return Utf16Length(field).has_value(); });
    if (!utf8) {
        if (!std::all_of(fields.begin(), fields.end(), ReadsAsCp1250))
            return _("the first row is not valid UTF-8");
        for (std::string &field : fields) {
            std::string decoded;
            for (const char byte : field)
                AppendUtf8(static_cast<unsigned char>(byte), decoded);
            field = decoded;
        }
        const std::string other = OtherDelimiter(fields, row->FieldCount, delimiter);
        return other.empty() ? std::string(_("the first row is not valid UTF-8, but reads as Windows-1250: "
                                             "try --encoding windows-1250"))
                             : Format(_("the first row is not valid UTF-8, but reads as Windows-1250: "
                                        "try --encoding windows-1250 --delimiter %s"),
                                      other);
    }
    if (row->Problem == CsvProblem::None && row->FieldCount == FieldCaptions.size() && CaptionsAt(fields) == 0)
        return {};
    if (const std::string extra = ExtraColumnsAround(fields, row->FieldCount); !extra.empty())
        return Format(_("the first row must be the header %s; %s"), header, extra);
    if (const std::string other = OtherDelimiter(fields, row->FieldCount, delimiter); !other.empty())
        return Format(_("the first row must be the header %1$s (its fields seem separated by %2$s: try "
                        "--delimiter %2$s)"),
                      header, other);
    return row->Problem == CsvProblem::None
               ? wanted
               : Format(_("the first row must be the header %s; %s"), header, std::string(Describe(row->Problem)));
}

}  // namespace kovirda::data
