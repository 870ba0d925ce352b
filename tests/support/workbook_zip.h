#pragma once
// A workbook written from its parts' texts with libzip: the hand-made .xlsx and .ods files of the
// tests and the fuzz targets.

#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace kovirda::testing {

// Each part's name in the archive and its text.
using WorkbookParts = std::vector<std::pair<std::string, std::string>>;

// Writes `parts`, stored without compression, as the zip archive `path`; false when libzip fails.
// An archive of no part is no file at all: libzip removes it.
inline bool WriteWorkbook(const std::string &path, const WorkbookParts &parts)
{
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, text] : parts) {
        zip_source_t *source = zip_source_buffer(archive, text.data(), text.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            if (source && index < 0)
                zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

}  // namespace kovirda::testing
