/*
 * Maps a format's name, or a path's extension, to the format through one table; what the table
 * lacks gives nullopt.
 */
#include "data/file_format.h"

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
    // The match is exact: "CSV" is not found here, though the path "a.CSV" is, being lowercased
    // first.
    for (const auto &[known, format] : Names) {
        if (known == name)
            return format;
    }
    return std::nullopt;
}

std::optional<FileFormat> FormatOfPath(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot puts that dot in a folder's name: "out.d/list" has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return FormatNamed(extension);
}

}  // namespace kovirda::data
