#include "data/workbooks/ods_writer.h"

#include <cerrno>
#include <stdexcept>
#include <zip.h>

#include "data/common/place_error.h"
#include "data/common/temporary_file.h"
#include "data/common/translation.h"
#include "data/sheets/sheet_layout.h"
#include "rules/field_captions.h"
#include "system/file_system.h"
#include "system/stop_signals.h"
#include "system/system_call.h"

namespace kovirda::data {
namespace {

constexpr std::string_view MimeType = "application/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view ContentStart =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    "\n"
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")"
    R"( office:version="1.2"><office:automatic-styles>)"
    // The four text columns are formatted as text, so that what is typed there later (a
    // telephone with its leading zero) stays text.
    R"(<number:text-style style:name="N100"><number:text-content/></number:text-style>)"
    R"(<style:style style:name="text" style:family="table-cell" style:data-style-name="N100"/>)";

std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A cell's text as paragraphs, one a line. Spaces that a reader would collapse (a run of them,
// or one at a paragraph's start) are written as <text:s/>. A tab stays a tab: Calc keeps it in a
// cell's text but drops <text:tab/>. XML holds no other control character than CR, which goes as
// a character reference; the rest become U+FFFD.
void AppendParagraphs(std::string_view text, std::string &out)
{
    out += "<text:p>";
    bool paragraphStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            std::size_t run = 1;
            while (i + run < text.size() && text[i + run] == ' ')
                ++run;
            std::size_t coded = run;
            if (!paragraphStart) {
                out += ' ';
                --coded;
            }
            if (coded == 1)
                out += "<text:s/>";
            else if (coded > 1)
                out += "<text:s text:c=\"" + std::to_string(coded) + "\"/>";
            i += run - 1;
        } else if (c == '\n') {
            out += "</text:p><text:p>";
        } else if (c == '\r') {
            out += "&#13;";
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            out += "\xEF\xBF\xBD";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
        paragraphStart = c == '\n';
    }
    out += "</text:p>";
}

std::string Manifest()
{
    std::string manifest =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        "\n"
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type=")";
    manifest += MimeType;
    manifest += R"("/>)";
    for (const char *entry : {"content.xml", "styles.xml", "meta.xml", "settings.xml"})
        manifest += std::string(R"(<manifest:file-entry manifest:full-path=")") + entry +
                    R"(" manifest:media-type="text/xml"/>)";
    return manifest + "</manifest:manifest>";
}

std::string Styles()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "\n"
           R"(<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.2"/>)";
}

std::string Meta(std::size_t sheets)
{
    // The count of tables lets a reader tell, before the rows, whether to name the sheet.
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "\n"
           R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
           R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.2">)"
           R"(<office:meta><meta:generator>kovirda-data</meta:generator>)"
           R"(<meta:document-statistic meta:table-count=")" +
           std::to_string(sheets) + R"("/></office:meta></office:document-meta>)";
}

struct ConfigItem {
    const char *name, *type;
    int value;
};
constexpr ConfigItem FrozenHeader[] = {
    {"HorizontalSplitMode", "short", 0}, {"VerticalSplitMode", "short", 2},
    {"HorizontalSplitPosition", "int", 0}, {"VerticalSplitPosition", "int", 1},
    {"ActiveSplitRange", "short", 2}, {"PositionLeft", "int", 0}, {"PositionRight", "int", 0},
    {"PositionTop", "int", 0}, {"PositionBottom", "int", 1}};

// The header row stays in view: each sheet split, frozen, below its first row.
std::string Settings(const std::vector<std::string> &sheets)
{
    std::string settings =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        "\n"
        R"(<office:document-settings xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
        R"( xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" office:version="1.2">)"
        R"(<office:settings><config:config-item-set config:name="ooo:view-settings">)"
        R"(<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>)"
        R"(<config:config-item config:name="ViewId" config:type="string">view1</config:config-item>)"
        R"(<config:config-item-map-named config:name="Tables">)";
    for (const std::string &sheet : sheets) {
        settings += R"(<config:config-item-map-entry config:name=")" + Escaped(sheet) + R"(">)";
        for (const auto &[name, type, value] : FrozenHeader)
            settings += std::string(R"(<config:config-item config:name=")") + name +
                        R"(" config:type=")" + type + R"(">)" + std::to_string(value) +
                        "</config:config-item>";
        settings += "</config:config-item-map-entry>";
    }
    return settings + "</config:config-item-map-named></config:config-item-map-entry>"
                      "</config:config-item-map-indexed></config:config-item-set></office:settings>"
                      "</office:document-settings>";
}

// Every entry dated 1980-01-01, the earliest a zip holds: the same records give the same bytes.
bool Undated(zip_t *archive, zip_int64_t index)
{
    constexpr zip_uint16_t Time = 0, Date = (0 << 9) | (1 << 5) | 1;
    return zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), Time, Date, 0) == 0;
}

}  // namespace

OdsWriter::OdsWriter(std::string path, std::string place) : path_(std::move(path)), place_(std::move(place))
{
    // In $TMPDIR: std::tmpfile would take /tmp whatever the user set.
    content_ = OpenTemporaryFile();
    out_ = std::make_unique<OutputStream>(content_.Get(), TemporaryPlace());
    out_->Write(ContentStart);
}

OdsWriter::~OdsWriter() = default;

void OdsWriter::StartSheet(const std::string &name, const ColumnWidths &widths)
{
    if (sheets_.empty()) {
        // The styles come before the first table: a width for each column and the bold captions.
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const double centimetres = 0.3 + 0.22 * static_cast<double>(widths[column]);
            out_->Write("<style:style style:name=\"co" + std::to_string(column + 1) +
                        "\" style:family=\"table-column\"><style:table-column-properties "
                        "style:column-width=\"" + std::to_string(centimetres) + "cm\"/></style:style>");
        }
        out_->Write(R"(<style:style style:name="bold" style:family="table-cell">)"
                    R"(<style:text-properties fo:font-weight="bold"/></style:style>)"
                    "</office:automatic-styles><office:body><office:spreadsheet>");
    } else {
        EndSheet();
    }
    sheets_.push_back(name);
    rows_ = 1;
    out_->Write("<table:table table:name=\"" + Escaped(name) + "\">");
    for (std::size_t column = 0; column < widths.size(); ++column)
        out_->Write("<table:table-column table:style-name=\"co" + std::to_string(column + 1) + "\"" +
                    (column < 4 ? R"( table:default-cell-style-name="text")" : "") + "/>");
    row_ = "<table:table-row>";
    for (const std::string_view caption : FieldCaptions) {
        row_ += R"(<table:table-cell table:style-name="bold" office:value-type="string">)";
        AppendParagraphs(caption, row_);
        row_ += "</table:table-cell>";
    }
    out_->Write(row_ + "</table:table-row>");
}

void OdsWriter::WriteRecord(const TAddressRecord &record)
{
    row_ = "<table:table-row>";
    for (const std::string &text : ShownTexts(record))
        AppendTextCell(text);
    const std::string salary = std::to_string(record.Salary.Get());
    row_ += R"(<table:table-cell office:value-type="float" office:value=")" + salary + "\"><text:p>" +
            salary + "</text:p></table:table-cell></table:table-row>";
    out_->Write(row_);
    ++rows_;
}

// The rows below the records, empty, down to the sheet's last: the text columns' cells are text
// there too, so a row typed below the list in Calc keeps a telephone's leading zeros. (Calc
// applies a column's default cell style only to the rows a file holds.)
void OdsWriter::EndSheet()
{
    if (rows_ < RowsPerSheet)
        out_->Write("<table:table-row table:number-rows-repeated=\"" + std::to_string(RowsPerSheet - rows_) +
                    R"("><table:table-cell table:style-name="text" table:number-columns-repeated="4"/>)"
                    "<table:table-cell/></table:table-row>");
    out_->Write("</table:table>");
}

void OdsWriter::AppendTextCell(const std::string &text)
{
    if (text.empty()) {
        row_ += "<table:table-cell/>";
        return;
    }
    row_ += R"(<table:table-cell office:value-type="string">)";
    AppendParagraphs(text, row_);
    row_ += "</table:table-cell>";
}

void OdsWriter::Finish()
{
    EndSheet();
    out_->Write("</office:spreadsheet></office:body></office:document-content>");
    out_->Flush();

    const std::string manifest = Manifest(), styles = Styles(), meta = Meta(sheets_.size()),
                      settings = Settings(sheets_);
    // libzip writes a temporary file of its own beside ours and renames it over ours: a stop
    // signal waits until that is done, then removes ours.
    const HeldStopSignals deferred(ArrivedSignal::Deliver);
    int code = 0;
    zip_t *archive = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const int system = zip_error_system_type(&error) == ZIP_ET_SYS ? zip_error_code_system(&error) : 0;
        zip_error_fini(&error);
        throw PlaceError(place_, IoError(system ? IoCodeFromErrno(system) : IoCode::AccessDenied));
    }
    const auto add = [&](const char *name, std::string_view bytes, bool stored) {
        zip_source_t *source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        return Undated(archive, index) &&
               (!stored ||
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0);
    };
    // The media type first and uncompressed, so the file tells what it is in its first bytes.
    bool added = add("mimetype", MimeType, true) && add("META-INF/manifest.xml", manifest, false) &&
                 add("styles.xml", styles, false) && add("meta.xml", meta, false) &&
                 add("settings.xml", settings, false);
    if (added) {
        // The archive reads the rows from the start through a descriptor of its own, opened by
        // the path that reaches the nameless file while ours stays open.
        zip_source_t *content = zip_source_file(archive, PathToDescriptor(content_.Get()).c_str(), 0, -1);
        added = content != nullptr;
        if (content) {
            const zip_int64_t index = zip_file_add(archive, "content.xml", content, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(content);
            // The fastest deflate: the rows are most of the work, and compress well even so.
            added = index >= 0 && Undated(archive, index) &&
                    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) == 0;
        }
    }
    if (added && zip_close(archive) == 0)
        return;
    zip_error_t *error = zip_get_error(archive);
    const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    const std::string text = zip_strerror(archive);
    zip_discard(archive);
    if (system != 0)
        throw PlaceError(place_, IoError(IoCodeFromErrno(system)));
    throw PlaceError(place_, text);
}

}  // namespace kovirda::data
