// Any bytes as an .ods workbook: content.xml, then after a NUL byte the mimetype, zipped, and read
// by the import's reader (workbook_fuzzing.h says what must hold).

#include <cstddef>
#include <cstdint>

#include "data/workbooks/ods_reader.h"
#include "fuzz/workbook_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::vector<std::string> names = {"content.xml", "mimetype"};
    kovirda::fuzzing::ReadWorkbook(kovirda::fuzzing::PartsOf(data, size, names), "fuzz.ods", kovirda::data::OpenOds,
                                   true);
    return 0;
}
