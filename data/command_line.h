#pragma once
// `kovirda-data COMMAND [OPTIONS] [FILE]`: what the user asked for.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/common/column_map.h"
#include "data/csv/cp1250_csv.h"
#include "data/common/file_format.h"
#include "data/import/import.h"
#include "data/vcard/vcard_writer.h"

namespace kovirda::data {

enum class Action { Export, Import, Replace, Undo, Check, Find, Help, Version };

struct Request {
    Action What = Action::Help;
    std::string DataFile;  // "adatok.dat" in the working folder unless given
    std::string Rows;      // import's or replace's rows: a path, or "-" for standard input
    FileFormat Format = FileFormat::Csv;
    bool FormatGiven = false;  // --format, or an extension that names one
    std::string Output;    // export's file; standard output when empty
    char Delimiter = ',';
    CsvEncoding Encoding = CsvEncoding::Utf8;
    bool ByteOrderMark = false;  // export: a UTF-8 byte order mark first
    ColumnsAsked Columns;        // import: --columns, --no-header
    ImportOptions Importing;     // import: --strict, --skip-refused, --skip-duplicates
    bool DryRun = false;         // replace: what would change, nothing written
    bool AllowRemoval = false;   // replace: all the records, or more than half, may go
    bool WithSalary = false;     // export as vCard, replace --dry-run: the salary too
    std::optional<VcardVersion> Version;  // export as vCard: --vcard-version
    std::string Text;            // find: what the records are searched for; empty finds every one
};

// A command line that asks for nothing the program does; its text says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `args` without the program's name.
[[nodiscard]] Request ParseCommandLine(const std::vector<std::string_view> &args);

[[nodiscard]] std::string_view UsageText();

}  // namespace kovirda::data
