#pragma once
// The formats kovirda-data writes and reads, and how a file's name tells which one it is.

#include <optional>
#include <string_view>

namespace kovirda::data {

enum class FileFormat { Csv, JsonLines, Xlsx, Ods, Vcard };

// The format of a --format value ("csv", "jsonl", "xlsx", "ods", "vcf").
[[nodiscard]] std::optional<FileFormat> FormatNamed(std::string_view name);
// The format a file's extension names, in any letter case; none for another extension.
[[nodiscard]] std::optional<FileFormat> FormatOfPath(std::string_view path);
// The format an import reads a file in by its extension: as FormatOfPath, but never JSON Lines,
// and Excel's other workbooks (.xls, .xlsm, .xlsb) as .xlsx, whose reader tells them by their
// content and names what to do with them.
[[nodiscard]] std::optional<FileFormat> ImportFormatOfPath(std::string_view path);
// True for the spreadsheet formats, which are zip archives and never go to standard output.
[[nodiscard]] constexpr bool IsSpreadsheet(FileFormat format)
{
    return format == FileFormat::Xlsx || format == FileFormat::Ods;
}

}  // namespace kovirda::data
