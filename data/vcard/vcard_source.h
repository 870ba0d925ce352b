#pragma once
// The cards of a .vcf file (or standard input) for the import, each handed over as a row of its
// five texts; what the reader chose for a card comes with it as notes, and what it left out of
// the cards is said once after the warnings.

#include <string>

#include "data/common/input_stream.h"
#include "data/common/progress.h"
#include "data/common/row_source.h"
#include "data/vcard/vcard_reader.h"

namespace kovirda::data {

class VcardSource : public RowSource {
public:
    // Opens `path` ("-" for standard input), raising its I/O error; the progress of reading it
    // shows on a terminal. Each text is kept up to `keptBytes`.
    VcardSource(const std::string &path, std::size_t keptBytes);

    const SourceRow *Next() override;
    [[nodiscard]] bool ShowsProgress() const override { return progress_.Shows(); }
    std::string ClosingNote() override;
    [[nodiscard]] bool TakesEncoding() const override { return false; }

private:
    InputFile file_;
    Progress progress_;
    CountedSource counted_;
    VcardReader reader_;
    SourceRow row_;
};

}  // namespace kovirda::data
