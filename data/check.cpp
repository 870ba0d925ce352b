/*
 * Judges a data file by its size and by the bytes of its records, and writes what it finds as
 * lines of text. RecordFindings and FileFindings only return messages and touch no file.
 * CheckRecords opens the file read-only, passes its records one by one through the first, then its
 * size through the second, and sends the results of both through one counter. That counter limits
 * the lines written and decides the status returned.
 */
#include "data/check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "data/common/data_file_place.h"
#include "data/common/each_record.h"
#include "data/common/shown_utf8.h"
#include "data/common/translation.h"
#include "rules/cp1250.h"
#include "rules/field_captions.h"
#include "storage/same_record.h"  // ShownPart: what the window shows of a text
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

// The high four bits pick the first digit and the low four the second, so 0x8F gives "0x8F" and
// 0x05 keeps its leading zero. The parameter is unsigned so that the shift cannot give a negative
// index.
std::string Hex(unsigned char byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {'0', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
}

// `field` named by its caption, as the import's messages name it.
template <std::size_t Capacity>
void CheckText(std::size_t field, const ShortString<Capacity> &text, std::vector<std::string> &findings)
{
    const std::string name(FieldCaptions[field]);
    if (text.Length > Capacity)
        findings.push_back(Format(_("%s: length %lld is above the field's capacity of %lld"), name,
                                  text.Length, Capacity));
    // The two checks below look only at the used part, so bytes left over behind a text are not
    // reported.
    const std::string_view used = text.Text();
    // Only the first zero byte is reported. Its position is counted from 1, so a zero at index 4
    // is character 5.
    if (const auto zero = used.find('\0'); zero != std::string_view::npos)
        findings.push_back(Format(_("%s: a zero byte at character %lld of %lld; the window shows only "
                                    "what comes before it"),
                                  name, zero + 1, used.size()));
    // Gathers the bytes of one field into a single finding, such as "0x81 at character 3, 0x98 at
    // character 7", rather than a finding for each byte.
    std::string undefined;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const auto byte = static_cast<unsigned char>(used[i]);
        if (UndefinedInCp1250(byte))
            undefined += (undefined.empty() ? "" : ", ") + Format(_("%s at character %lld"), Hex(byte), i + 1);
    }
    if (!undefined.empty())
        findings.push_back(Format(_("%s: bytes Windows-1250 leaves undefined: %s"), name, undefined));
}

}  // namespace

// Gives the findings in the order of the fields, with the one on missing name or telephone last.
// An empty result means there is nothing to report.
std::vector<std::string> RecordFindings(const TAddressRecord &record)
{
    std::vector<std::string> findings;
    CheckText(0, record.Name, findings);
    CheckText(1, record.City, findings);
    CheckText(2, record.Address, findings);
    CheckText(3, record.Phone, findings);
    // The rule "Új adat" follows: such a record exports, but its row is refused on import.
    const bool noName = ShownPart(record.Name.Text()).empty();
    // Emptiness is judged by the shown part, not the stored length, so a text can hold bytes and
    // still count as empty here.
    const bool noPhone = ShownPart(record.Phone.Text()).empty();
    if (noName || noPhone)
        findings.push_back(noName && noPhone ? _("name and telephone empty: the window requires both, so an "
                                                 "export of this record does not import back")
                           : noName ? _("name empty: the window requires both, so an export of this record "
                                        "does not import back")
                                    : _("telephone empty: the window requires both, so an export of this "
                                        "record does not import back"));
    return findings;
}

std::vector<std::string> FileFindings(std::int64_t size)
{
    std::vector<std::string> findings;
    const std::int64_t count = size / std::int64_t{RecordSize};
    // An index from 0, while count is a number of records. Were LastReachableRecord 9, this would
    // be 10: a file of 10 records passes, and one of 12 is reported as records 11 to 12 past
    // record 10.
    const std::int64_t firstUnreachable = std::int64_t{LastReachableRecord} + 1;
    if (count > firstUnreachable)
        findings.push_back(Format(_("records %lld to %lld lie past record %lld, the last one a seek can "
                                    "reach; the window cannot show them"),
                                  firstUnreachable + 1, count, LastReachableRecord + 1));
    // The division above drops the remainder, so a file of three records and 5 more bytes counts 3
    // records and reports 5 stray bytes.
    if (const std::int64_t stray = size % std::int64_t{RecordSize}; stray > 0)
        findings.push_back(Format(Plural("%lld stray byte after the last whole record; the next append "
                                         "overwrites them",
                                         "%lld stray bytes after the last whole record; the next append "
                                         "overwrites them",
                                         PluralCount(stray)),
                                  stray));
    return findings;
}

namespace {

int CheckRecords(const std::string &dataFile, OutputStream &out)
{
    RecordFile file;
    file.OpenReadOnly(dataFile);
    // Read once, so that the count written, the records visited and the findings on the whole file
    // all rest on the same size.
    const std::int64_t size = file.Size();
    const std::int64_t count = size / std::int64_t{RecordSize};
    out.Write(Format(Plural("%s record", "%s records", PluralCount(count)), WithThousands(count)) + "\n");
    Progress progress = Progress::OnStandardError("check", count, Progress::Unit::Records);
    std::int64_t found = 0;
    // A file of zeros would give a line for each of millions of records: past the first
    // findings, the rest are only counted.
    const auto report = [&](const std::string &finding) {
        // The count goes up whether or not the line is written. The old value is compared, so with
        // a limit of 100 the findings counted 0 to 99 are shown and the 101st is not.
        if (found++ < MostShownFindings)
            out.Write(finding + "\n");
    };
    ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
        for (const std::string &finding : RecordFindings(record))
            report(Format(_("record %lld: %s"), index + 1, finding));  // counted from 1, as find shows them
    });
    // These share the limit with the records' findings: after a hundred of those they are counted
    // but not written.
    for (const std::string &finding : FileFindings(size))
        report(finding);
    // With 103 findings and a limit of 100, this line says 3 more, and the closing line still
    // gives all 103.
    if (found > MostShownFindings)
        out.Write(Format(Plural("… and %s more finding", "… and %s more findings",
                                PluralCount(found - MostShownFindings)),
                         WithThousands(found - MostShownFindings)) +
                  "\n");
    out.Write((found == 0 ? std::string(_("no findings"))
                          : Format(Plural("%s finding", "%s findings", PluralCount(found)), WithThousands(found))) +
              "\n");
    return found == 0 ? 0 : 1;
}

}  // namespace

int Check(const std::string &dataFile, OutputStream &out)
{
    // The output's errors already name it: every I/O error left is the data file's.
    return OnDataFile(dataFile, [&] { return CheckRecords(dataFile, out); });
}

}  // namespace kovirda::data
