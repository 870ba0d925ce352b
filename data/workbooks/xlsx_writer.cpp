#include "data/workbooks/xlsx_writer.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <xlsxwriter.h>

#include "data/common/place_error.h"
#include "rules/field_captions.h"
#include "system/file_system.h"
#include "system/terminal.h"

namespace kovirda::data {
namespace {

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr std::time_t ZipEpoch = 315532800;  // 1980-01-01T00:00:00Z

}  // namespace

std::string XlsxText(const std::string &text)
{
    // libxlsxwriter escapes the control characters as "_xHHHH_"; the text's own look-alikes are
    // ours to escape.
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
            IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_')
            escaped += "_x005F_";
        else
            escaped += text[i];
    }
    return escaped;
}

XlsxWriter::XlsxWriter(const std::string &path, std::string place) : place_(std::move(place))
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // Its rows wait in nameless files in $TMPDIR, as every temporary file of ours does.
    static std::string temporaryFolder = TemporaryFolder();
    options.tmpdir = temporaryFolder.data();
    errno = 0;
    // libxlsxwriter prints its own lines about a failure it returns: the error is told once, ours.
    const QuietStandardError quiet;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (!workbook_)
        Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    // A fixed date, as its zip entries have: the same records give the same bytes.
    lxw_doc_properties properties{};
    properties.created = ZipEpoch;
    workbook_set_properties(workbook_, &properties);
    bold_ = workbook_add_format(workbook_);
    format_set_bold(bold_);
    // The four text columns are formatted as text, so that what is typed there later (a
    // telephone with its leading zero) stays text.
    text_ = workbook_add_format(workbook_);
    format_set_num_format(text_, "@");
    boldText_ = workbook_add_format(workbook_);
    format_set_bold(boldText_);
    format_set_num_format(boldText_, "@");
}

XlsxWriter::~XlsxWriter()
{
    if (workbook_) {
        // Unfinished: free what it holds; the file it leaves is removed by its owner.
        const QuietStandardError quiet;
        workbook_close(workbook_);
    }
}

void XlsxWriter::Check(int error)
{
    if (error == LXW_NO_ERROR)
        return;
    if (errno != 0)
        throw PlaceError(place_, IoError(IoCodeFromErrno(errno)));
    throw PlaceError(place_, lxw_strerror(static_cast<lxw_error>(error)));
}

void XlsxWriter::StartSheet(const std::string &name, const ColumnWidths &widths)
{
    errno = 0;
    {
        const QuietStandardError quiet;
        sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    }
    if (!sheet_)
        Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    row_ = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const auto at = static_cast<lxw_col_t>(column);
        const bool text = column < 4;
        Check(worksheet_set_column(sheet_, at, at, static_cast<double>(widths[column] + 2), text ? text_ : nullptr));
        Check(worksheet_write_string(sheet_, 0, at, std::string(FieldCaptions[column]).c_str(),
                                     text ? boldText_ : bold_));
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    row_ = 1;
}

void XlsxWriter::WriteRecord(const TAddressRecord &record)
{
    const std::array<std::string, 4> texts = ShownTexts(record);
    for (std::size_t column = 0; column < texts.size(); ++column)
        WriteText(static_cast<int>(column), texts[column]);
    errno = 0;
    Check(worksheet_write_number(sheet_, row_, 4, record.Salary.Get(), nullptr));
    ++row_;
}

void XlsxWriter::WriteText(int column, const std::string &text)
{
    if (text.empty())
        return;  // an empty text is an empty cell, which reads back as the empty text
    errno = 0;
    Check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column), XlsxText(text).c_str(),
                                 text_));
}

void XlsxWriter::Finish()
{
    errno = 0;
    lxw_error error = LXW_NO_ERROR;
    {
        const QuietStandardError quiet;
        error = workbook_close(workbook_);
    }
    workbook_ = nullptr;
    Check(error);
}

}  // namespace kovirda::data
