// Any bytes as an .xlsx workbook: cut at NUL bytes into the texts of its parts (see PARTS below),
// zipped, and read by the import's reader (workbook_fuzzing.h says what must hold).

#include <cstddef>
#include <cstdint>

#include "data/workbooks/xlsx_reader.h"
#include "fuzz/workbook_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // PARTS: the ones the reader looks for, the second worksheet to reach a workbook of several.
    static const std::vector<std::string> names = {
        "xl/worksheets/sheet1.xml", "xl/workbook.xml",   "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
        "xl/styles.xml",            "_rels/.rels",       "xl/worksheets/sheet2.xml",
    };
    kovirda::fuzzing::ReadWorkbook(kovirda::fuzzing::PartsOf(data, size, names), "fuzz.xlsx", kovirda::data::OpenXlsx,
                                   false);
    return 0;
}
