/*
 * Finds a file's format by its name or by a path's extension. FormatNamed compares exactly, while
 * the two path functions lower-case the extension before they ask it, so "CSV" alone is unknown
 * but "rows.CSV" is Csv.
 */
#include "data/common/file_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace kovirda::data {
namespace {

constexpr std::array<std::pair<std::string_view, FileFormat>, 5> Names = {{
    {"csv", FileFormat::Csv},
    {"jsonl", FileFormat::JsonLines},
    {"xlsx", FileFormat::Xlsx},
    {"ods", FileFormat::Ods},
    {"vcf", FileFormat::Vcard},
}};

}  // namespace

std::optional<FileFormat> FormatNamed(std::string_view name)
{
    for (const auto &[known, format] : Names) {
        if (known == name)
            return format;
    }
    return std::nullopt;
}

namespace {

// The extension of the name, in lower case; empty when it has none.
std::string ExtensionOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means the dot is in a folder's name: "a.d/rows" has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return {};
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::optional<FileFormat> FormatOfPath(std::string_view path)
{
    const std::string extension = ExtensionOf(path);
    return extension.empty() ? std::nullopt : FormatNamed(extension);
}

std::optional<FileFormat> ImportFormatOfPath(std::string_view path)
{
    const std::string extension = ExtensionOf(path);
    // Further Excel extensions are read as Xlsx on import alone; FormatOfPath gives nullopt for
    // them.
    if (extension == "xls" || extension == "xlsm" || extension == "xlsb")
        return FileFormat::Xlsx;
    const std::optional<FileFormat> named = FormatOfPath(path);
    // On import a ".jsonl" path counts as no known format, though FormatOfPath knows it.
    return named == FileFormat::JsonLines ? std::nullopt : named;
}

}  // namespace kovirda::data
