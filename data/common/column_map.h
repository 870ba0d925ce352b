#pragma once
// Which of an input's columns are the five fields. An export's own header row needs no mapping;
// another program's file (a bank's or an HR system's CSV, a workbook with other captions) is read
// through `--columns 'Név=Teljes név,Telefon=Mobil'`, and a file with no header row through
// `--no-header`, by position (`--columns '1=Név,3=Telefon'`) or the five fields in order. CSV and
// workbooks use the same mapping, and the same guess when a header is not ours.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovirda::data {

// The columns of a row a source keeps: a header's names past them are not seen.
inline constexpr std::size_t ReadColumns = 64;

// A --columns text that names no field, names one twice or a position badly; what() says which.
class ColumnsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ColumnsAsked {
    bool NoHeader = false;  // the first row is data
    // Each field's column: by the header's name, or (with NoHeader) by position from 1. A field
    // not named is empty. With neither, the file's columns are the five fields in order.
    std::array<std::optional<std::string>, 5> Names;
    std::array<std::size_t, 5> Positions{};  // 0: not named
    // --skip-lines: the lines before the header (or, with NoHeader, before the first record).
    // Without it, a CSV's header is looked for among its first lines.
    std::size_t SkipLines = 0;

    [[nodiscard]] bool Mapped() const;
};

// The fields' column in the rows, from 0; nullopt for a field left empty.
using FieldColumns = std::array<std::optional<std::size_t>, 5>;

// Parses --columns ("FIELD=HEADER NAME,…", or with `noHeader` "POSITION=FIELD,…"): a field is
// named by its caption or its English name, whatever the case. Raises ColumnsError.
[[nodiscard]] ColumnsAsked ParseColumns(std::string_view text, bool noHeader);

// The field a name stands for (its caption or English name, whatever the case), or nullopt.
[[nodiscard]] std::optional<std::size_t> FieldNamed(std::string_view name);

// True when two names are the same but for letter case (É and é) and the spaces around them.
[[nodiscard]] bool SameName(std::string_view a, std::string_view b);

// The further columns each field's text is joined from, after its own, with a space between
// (--columns 'Név=Vezetéknév+Keresztnév').
using JoinedColumns = std::array<std::vector<std::size_t>, 5>;

// The columns for `asked` in a file whose header row holds `header`; the refusal of the header
// (a name it lacks or holds twice) in `problem` otherwise. A name that is no column of the header
// but joins some with "+" is read into `joined`.
[[nodiscard]] FieldColumns ColumnsOfHeader(const ColumnsAsked &asked, const std::vector<std::string> &header,
                                           std::string &problem, JoinedColumns *joined = nullptr);

// The five fields' columns in a header holding each caption once, wherever it stands, and the
// other columns in `others`; nullopt when a caption is missing or there twice.
[[nodiscard]] std::optional<FieldColumns> CaptionColumns(const std::vector<std::string> &header,
                                                         std::vector<std::size_t> &others);

// The warning that columns `others` of `header` are left out, naming them.
[[nodiscard]] std::string ColumnsLeftOut(const std::vector<std::string> &header,
                                         const std::vector<std::size_t> &others);

// The text of the fields joined from `columns` of a row: the non-empty ones, a space between.
void JoinTexts(std::string &into, std::string_view first, const std::vector<std::string_view> &rest);

// True when a row of `fields` is a totals row: one field a label such as "Összesen" or "Total",
// every other empty or a number.
[[nodiscard]] bool IsTotalsRow(const std::vector<std::string_view> &fields);

// The columns with no header row: the positions asked, or the five in order.
[[nodiscard]] FieldColumns ColumnsByPosition(const ColumnsAsked &asked);

// The refusal of a header that is not the captions, with no --columns given: `diagnosis` (what is
// known of it already, may be empty), the header's names and the --columns that would read it.
[[nodiscard]] std::string ForeignHeader(std::string_view wanted, std::string_view diagnosis,
                                        const std::vector<std::string> &header);

// What `header` holds besides the five captions in order ("an extra column 'id' before Név");
// empty when the captions are not all there, in order, or nothing else is.
[[nodiscard]] std::string ExtraColumns(const std::vector<std::string> &header);

// Said of an extra first column with no name whose first value is 0: the index pandas writes
// unless told not to.
[[nodiscard]] std::string PandasIndexHint();

}  // namespace kovirda::data
