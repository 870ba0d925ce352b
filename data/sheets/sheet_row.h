#pragma once
// A worksheet's row as a workbook reader hands it to the import: its first cells, each with
// the kind of value the user sees in it, and how far the row's values reach.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/common/column_map.h"
#include "data/common/row_source.h"

namespace kovirda::data {

// The largest worksheet a reader takes: the rows of LibreOffice Calc's largest sheets and the
// columns A to XFD of both Calc and Excel. A row or cell a file puts past them is refused, which
// also keeps every line and column number the readers compute far from overflowing.
inline constexpr std::int64_t MostRows = 16'777'216;
inline constexpr std::int64_t MostColumns = 16'384;
// A row repeated more often than this (an .ods may say a row repeats) is handed over once and
// refused with its count: the copies of a typed record are fewer, and a million copies of one
// row are a mistake, not records.
inline constexpr std::int64_t MostRepeatedRows = 1'000;

// The whole number an attribute begins with, after spaces and a sign, as atoll reads it, but a
// number past 10^18 reads as 10^18 (or its negative); nullopt when no digit comes first.
[[nodiscard]] std::optional<std::int64_t> LeadingNumber(const char *text);

// The whole number `text` is, with a sign or not, spaces around it allowed, as LeadingNumber
// reads it; nullopt for anything else ("0.9", "abc", "12x").
[[nodiscard]] std::optional<std::int64_t> WholeNumber(const char *text);

// Whether `text` is how a spreadsheet shows a formula's error ("#DIV/0!", "#N/A"): some programs
// save the error as the text result of the formula.
[[nodiscard]] bool IsErrorName(std::string_view text);

// "B7": the name a sheet shows for the cell at `column` (from 0) on `line` (from 1).
[[nodiscard]] std::string CellName(std::int64_t column, std::int64_t line);

enum class CellKind {
    Empty,
    Text,
    Number,      // Text holds the value in decimal as the file stores it ("6.3E+9" too)
    Boolean,
    Date,        // a date or a time of day
    Error,       // Text holds the error's name ("#DIV/0!"), or is empty when the file names none
    Uncomputed,  // a formula without a computed value
};

struct SheetCell {
    CellKind Kind = CellKind::Empty;
    std::string Text;
    bool Cut = false;  // the text was longer than a reader keeps

    // Adds text up to the bytes a field may take, setting Cut past them.
    void Append(std::string_view more, std::size_t keptBytes);
};

struct SheetRow {
    std::size_t Sheet = 0;  // the worksheet's place in the workbook, the first being 1
    std::string SheetName;
    std::int64_t Line = 0;  // the row's number in its sheet, the first being 1
    // The first columns, as many as --columns may name; the five fields without it.
    std::array<SheetCell, ReadColumns> Cells;
    std::size_t Width = 0;  // one past the last cell that holds a value
    // The cell holds a value that a merged area covers: the sheet shows the area's first cell
    // instead, so the value is not taken.
    std::array<bool, ReadColumns> Hidden{};
    std::int64_t Repeated = 1;  // more than MostRepeatedRows: the times the file repeats this row

    void Clear(std::int64_t line);
    // Whether the row holds anything to hand over: a value, or text hidden under a merged area.
    [[nodiscard]] bool Found() const { return Width > 0 || Hidden != decltype(Hidden){}; }
    // Puts a value at `column`, which only widens the row past the cells kept.
    void Place(std::size_t column, SheetCell &&cell);
    // A value at `column` that a merged area covers: marked where it counts, never taken.
    void PlaceHidden(std::size_t column, const SheetCell &cell);
};

// A workbook's rows, pulled as a reader finds them.
class SheetReader {
public:
    virtual ~SheetReader() = default;
    // Each row that holds a value or hidden text (SheetRow::Found), in order, valid until the
    // next call; rows of empty cells are left out. nullptr after the last.
    virtual const SheetRow *Next() = 0;
    // True when the workbook has more than one worksheet; may read ahead to find out.
    virtual bool ManySheets() = 0;
    // The first worksheet's name, once Next has returned a row of a later one or nullptr.
    [[nodiscard]] virtual std::string FirstSheetName() const = 0;
    // As RowSource::MayReadAgain and Settled: a reader that knows each row right as it reads it
    // ignores the one and is always settled. Once Next has raised ReadAgain it hands the rows
    // over again from the first worksheet's, and what they are is what a reader never let read
    // again gives, as is any error it raises.
    virtual void MayReadAgain() {}
    [[nodiscard]] virtual bool Settled() const { return true; }
};

}  // namespace kovirda::data
