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
#include "data/common/column_map.h"

namespace kovirda::data {
namespace {

using Fields = std::vector<std::string>;

// The shell word of another likely delimiter that the fields hold, when the wrong number of
// fields was found: the file was written with that one. Empty when there is none. The other one
// must split the row into more fields than `delimiter` does, or the hint would send the user
// back: a caption holding a comma ("Utca, házszám") under ";" is no sign of ",".
std::string OtherDelimiter(const Fields &fields, std::size_t fieldCount, char delimiter)
{
    if (fieldCount == FieldCaptions.size())
        return {};
    for (const char other : {',', ';', '\t'}) {
        // Joined again by `delimiter`, the fields are split by `other` into this many.
        std::size_t found = 1;
        for (const std::string &field : fields)
            found += static_cast<std::size_t>(std::count(field.begin(), field.end(), other));
        if (other != delimiter && found > fieldCount)
            return other == '\t' ? "$'\\t'" : std::string{'\'', other, '\''};
    }
    return {};
}

// The header's fields in UTF-8 into `fields`; why they cannot be read as names, or empty.
std::string ReadNames(const CsvReader::Row &row, char delimiter, Fields &fields)
{
    for (std::size_t i = 0; i < row.Kept(); ++i)
        fields.emplace_back(row.Field(i));
    const bool utf8 = std::all_of(fields.begin(), fields.end(),
                                  [](const std::string &field) { return Utf16Length(field).has_value(); });
    if (utf8)
        return {};
    if (!std::all_of(fields.begin(), fields.end(), ReadsAsCp1250))
        return _("the first row is not valid UTF-8");
    for (std::string &field : fields) {
        std::string decoded;
        for (const char byte : field)
            AppendUtf8(static_cast<unsigned char>(byte), decoded);
        field = decoded;
    }
    const std::string other = OtherDelimiter(fields, row.FieldCount, delimiter);
    return other.empty() ? std::string(_("the first row is not valid UTF-8, but reads as Windows-1250: "
                                         "try --encoding windows-1250"))
                         : Format(_("the first row is not valid UTF-8, but reads as Windows-1250: "
                                    "try --encoding windows-1250 --delimiter %s"),
                                  other);
}

}  // namespace

std::string HeaderProblem(const CsvReader::Row *row, char delimiter,
                          const std::function<const CsvReader::Row *()> &next)
{
    const std::string header = CsvHeader(delimiter);
    const std::string wanted = Format(_("the first row must be the header %s"), header);
    if (!row)
        return Format(_("the first row must be the header %s, but the input is empty"), header);
    if (row->Problem == CsvProblem::BareCarriageReturn)
        return std::string(Describe(row->Problem));  // the header's own line end says it all

    Fields fields;
    if (std::string problem = ReadNames(*row, delimiter, fields); !problem.empty())
        return problem;
    if (row->Problem == CsvProblem::None && row->FieldCount == FieldCaptions.size() &&
        std::equal(fields.begin(), fields.end(), FieldCaptions.begin()))
        return {};
    if (row->Problem == CsvProblem::None && row->FieldCount == fields.size()) {
        if (const std::string extra = ExtraColumns(fields); !extra.empty()) {
            std::string told = Format(_("found %lld fields: %s"), row->FieldCount, extra);
            if (fields.front().empty() && next) {
                const CsvReader::Row *after = next();
                if (after && after->Kept() > 0 && after->Field(0) == "0")
                    told += PandasIndexHint();
            }
            return ForeignHeader(wanted, told, fields);
        }
    }
    if (const std::string other = OtherDelimiter(fields, row->FieldCount, delimiter); !other.empty())
        return Format(_("the first row must be the header %1$s (its fields seem separated by %2$s: try "
                        "--delimiter %3$s)"),
                      header, Quoted(other == "$'\\t'" ? "\t" : other.substr(1, 1)), other);
    if (row->Problem != CsvProblem::None)
        return Format(_("the first row must be the header %s; %s"), header, std::string(Describe(row->Problem)));
    if (row->FieldCount > fields.size())
        fields.emplace_back("…");
    return ForeignHeader(wanted, {}, fields);
}

std::string HeaderNames(const CsvReader::Row *row, char delimiter, std::vector<std::string> &names)
{
    if (!row)
        return _("the input is empty: it has no header row");
    if (row->Problem != CsvProblem::None)
        return std::string(Describe(row->Problem));
    return ReadNames(*row, delimiter, names);
}

}  // namespace kovirda::data
