#pragma once
// What the import tells the user besides its count, worded here: each refused row as
// "line N: MESSAGE" when it is found, closing hints about the whole input after them, and,
// after the count, a warning for each text that storing changed (cut, or characters
// Windows-1250 cannot hold stored as "?").

#include <cstdint>
#include <string>
#include <vector>

#include "data/common/output_stream.h"
#include "data/import/row_composer.h"
#include "data/common/text_spool.h"

namespace kovirda::data {

// True when storing changed any of the texts.
[[nodiscard]] bool Changed(const StoredTexts &stored);

// What storing did to the texts, a sentence each: as done ("Név cut to 50 characters"), or,
// when `refused`, as what it would have done.
[[nodiscard]] std::vector<std::string> Changes(const StoredTexts &stored, bool refused);

class ImportReport {
public:
    explicit ImportReport(OutputStream &errors) : errors_(errors) {}

    // The most refused rows reported one by one: past them a broken file would flood the
    // terminal, and they are only counted.
    static constexpr std::int64_t MostReportedRows = 100;

    // A row refused: reported now.
    void Refuse(std::int64_t line, const ComposedRow &row);
    // A row refused because storing would change its texts (--strict): each change reported now.
    void RefuseChanges(std::int64_t line, const StoredTexts &stored);
    // A row appended: its changes, if any, kept as warnings for after the count.
    void Appended(std::int64_t line, const StoredTexts &stored);
    // What the reader of the rows chose for a row, kept as a warning for after the count.
    void Warn(std::int64_t line, std::string_view warning);
    // A line about the whole input, kept for after the warnings.
    void Note(std::string_view note);

    [[nodiscard]] std::int64_t RefusedRows() const { return refused_; }

    // After the refusals: how many more there were than were reported, and a line for each
    // cause they suggest.
    void WriteHints();
    // After the count: the warnings kept.
    void WriteWarnings();
    // After the warnings, when refused rows were left out: how many.
    void WriteLeftOut();

private:
    OutputStream &errors_;
    TextSpool warnings_;
    std::string notes_;
    std::int64_t refused_ = 0;
    bool windows1250_ = false, fractions_ = false;
};

}  // namespace kovirda::data
