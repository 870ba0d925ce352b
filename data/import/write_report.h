#pragma once
// What the import tells the user besides its count, worded here and the same whatever the
// source: each refused row as "line N: MESSAGE" when it is found (the first hundred; held back
// while the source may read its rows again, until Release), closing
// hints about the whole input after them, and, after the count, the warnings about the rows
// taken: the source's notes and changes, the parts it left out, and each text that storing changed (cut, or characters
// Windows-1250 cannot hold stored as "?"). A row of a workbook with several sheets is named
// "SHEET: line N".

#include <cstdint>
#include <string>
#include <vector>

#include "data/common/output_stream.h"
#include "data/common/row_source.h"
#include "data/import/row_composer.h"
#include "data/common/text_spool.h"

namespace kovirda::data {

// True when storing changed any of the texts.
[[nodiscard]] bool Changed(const StoredTexts &stored);

// What storing did to the texts, a sentence each: as done ("Név cut to 50 characters"), or,
// when `refused`, as what it would have done.
[[nodiscard]] std::vector<std::string> Changes(const StoredTexts &stored, bool refused);

class WriteReport {
public:
    WriteReport(OutputStream &errors, RowSource &source) : errors_(errors), source_(source) {}

    // The most refused rows reported one by one: past them a broken file would flood the
    // terminal, and they are only counted.
    static constexpr std::int64_t MostReportedRows = 100;

    // A row refused: reported now.
    void Refuse(const SourceRow &row, const ComposedRow &composed);
    // A row refused because the source or storing would change its texts (--strict): each change
    // reported now.
    void RefuseChanges(const SourceRow &row, const StoredTexts &stored);
    // Part of the input not imported (SourceRow::LeftOut): a warning for after the count, or,
    // when `refused` (--strict), a refusal reported now.
    void LeftOut(const SourceRow &row, bool refused);
    // A row appended: its notes and changes, if any, kept as warnings for after the count.
    void Appended(const SourceRow &row, const StoredTexts &stored);

    // A row left out as a duplicate (--skip-duplicates): only counted.
    void SkipDuplicate() { ++duplicates_; }

    // Writes what was held back of the refusals: the rows they are about are final.
    void Release();
    // Drops everything said of the rows so far, which are to be taken again.
    void StartOver();

    // Rows and parts refused: anything refused refuses the import, unless --skip-refused.
    [[nodiscard]] std::int64_t Refused() const { return refused_ + refusedParts_; }
    [[nodiscard]] std::int64_t DuplicatesSkipped() const { return duplicates_; }

    // After the refusals: how many more there were than were reported, and a line for each
    // cause they suggest.
    void WriteHints();
    // After the count: the warnings kept.
    void WriteWarnings();
    // After the warnings, when refused rows were left out: how many (a part left out, such as a
    // sheet, was named when it was refused, and is not a row).
    void WriteLeftOut();
    // Last, when rows were left out as duplicates: how many.
    void WriteDuplicatesLeftOut();

private:
    // "line N: MESSAGE" and a line end, after the sheet's name where there are several.
    [[nodiscard]] std::string About(const SourceRow &row, std::string_view message);

    OutputStream &errors_;
    RowSource &source_;
    // The refusals not yet released (no more than MostReportedRows rows and parts, but a sheet's
    // name may be long).
    TextSpool told_;
    TextSpool warnings_;
    std::int64_t refused_ = 0, refusedParts_ = 0, duplicates_ = 0;
    bool windows1250_ = false, fractions_ = false;
    // The first salary refused for its grouped digits, and its digits alone: the hint's example.
    std::string grouped_, plainGrouped_;
};

}  // namespace kovirda::data
