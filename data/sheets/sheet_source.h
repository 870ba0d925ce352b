#pragma once
// The rows of an .xlsx or .ods workbook for the import: those of every worksheet whose first row
// holds the five captions, in order, the first worksheet being one; with --columns, those of every
// worksheet whose first row holds the names it gives; with --no-header, every row of the first.
// Each other worksheet comes as one row left out, saying why. A cell is taken as the user sees
// it; what would be changed or lost on the way is refused, or, for a number in a text column,
// taken with a note.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "data/common/column_map.h"
#include "data/common/row_source.h"
#include "data/sheets/sheet_row.h"

namespace kovirda::data {

class SheetSource : public RowSource {
public:
    // The rows `reader` finds (OpenXlsx, OpenOds), each field from the column `columns` names.
    explicit SheetSource(std::unique_ptr<SheetReader> reader, const ColumnsAsked &columns = {});

    // A first worksheet whose first row is not the header comes as the refusal of its line 1.
    const SourceRow *Next() override;
    bool ManySheets() override { return reader_->ManySheets(); }
    void MayReadAgain() override { reader_->MayReadAgain(); }
    bool Settled() override { return reader_->Settled(); }

private:
    const SourceRow *Pulled();
    // Reads a worksheet's first row: sets reading_ and the columns, and returns why the first
    // worksheet cannot be read.
    std::string StartSheet(const SheetRow &row);
    // The worksheet of `row` is not read: one row says so.
    const SourceRow *LeftOut(const SheetRow &row, std::string said);
    void Take(const SheetRow &row);
    // Joins the columns --columns joins into `field` (the postcode and the town); false when a
    // cell cannot be taken, which is then the row's refusal.
    bool Join(const SheetRow &row, std::size_t field);
    // row_, taken from `row`; or, when `row` is a totals row ("Összesen", a sum) and the last of
    // its sheet, one row saying it is left out.
    const SourceRow *LeaveOutTotals(const SheetRow &row);

    std::unique_ptr<SheetReader> reader_;
    const SheetRow *held_ = nullptr;  // a row read, to hand over after the first sheet's refusal
    std::size_t sheet_ = 0;           // the sheet of the rows handed over
    bool reading_ = false;            // that sheet began with the header
    bool ended_ = false;
    ColumnsAsked asked_;
    FieldColumns columns_;  // each field's column in the rows of the sheet read
    JoinedColumns joined_;  // the further columns joined into a field
    std::array<std::string, 5> joinedTexts_;
    std::string firstName_;
    // Why the first worksheet is not read: refused at the end unless a later one is, and then
    // said of it in a warning.
    std::string firstRefusal_, firstDifference_;
    std::string said_;         // a warning to hand over as the worksheet begins
    std::array<std::string, 5> heldTexts_;  // a totals row's texts, kept while the next row is read
    std::string sheetName_;                 // its sheet's name
    bool wide_ = false;        // the header has columns besides the five, which are left out
    SourceRow row_;
    std::array<std::string, 5> numbers_;  // the row's numbers in plain decimal
};

// A number as a file stores it ("6.30123E+9", "-12.50") in plain decimal digits, as a sheet
// shows it in full: no exponent, no trailing zeros after the point, no point without a fraction.
// The text as it is when it is not a number.
[[nodiscard]] std::string PlainDecimal(std::string_view number);

}  // namespace kovirda::data
