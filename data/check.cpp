#include "data/check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "data/data_file_place.h"
#include "data/common/each_record.h"
#include "data/common/shown_utf8.h"
#include "data/common/translation.h"
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

constexpr std::array<unsigned char, 5> UndefinedBytes = {0x81, 0x83, 0x88, 0x90, 0x98};

std::string Hex(unsigned char byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {'0', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
}

template <std::size_t Capacity>
void CheckText(const char *field, const ShortString<Capacity> &text,
               std::vector<std::string> &findings)
{
    const std::string name(_(field));
    if (text.Length > Capacity)
        findings.push_back(Format(_("%s: length %lld is above the field's capacity of %lld"), name,
                                  text.Length, Capacity));
    const std::string_view used = text.Text();
    if (const auto zero = used.find('\0'); zero != std::string_view::npos)
        findings.push_back(Format(_("%s: a zero byte at character %lld of %lld; the window shows only "
                                    "what comes before it"),
                                  name, zero + 1, used.size()));
    std::string undefined;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const auto byte = static_cast<unsigned char>(used[i]);
        if (std::find(UndefinedBytes.begin(), UndefinedBytes.end(), byte) != UndefinedBytes.end())
            undefined += (undefined.empty() ? "" : ", ") + Format(_("%s at character %lld"), Hex(byte), i + 1);
    }
    if (!undefined.empty())
        findings.push_back(Format(_("%s: bytes Windows-1250 leaves undefined: %s"), name, undefined));
}

}  // namespace

std::vector<std::string> RecordFindings(const TAddressRecord &record)
{
    std::vector<std::string> findings;
    CheckText(N_("name"), record.Name, findings);
    CheckText(N_("city"), record.City, findings);
    CheckText(N_("address"), record.Address, findings);
    CheckText(N_("phone"), record.Phone, findings);
    // The rule "Új adat" follows: such a record exports, but its row is refused on import.
    const bool noName = Shown(record.Name.Text()).empty();
    const bool noPhone = Shown(record.Phone.Text()).empty();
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
    const std::int64_t firstUnreachable = std::int64_t{LastReachableRecord} + 1;
    if (count > firstUnreachable)
        findings.push_back(Format(_("records %lld to %lld lie past record %lld, the last one a seek can "
                                    "reach; the window cannot show them"),
                                  firstUnreachable, count - 1, LastReachableRecord));
    if (const std::int64_t stray = size % std::int64_t{RecordSize}; stray > 0)
        findings.push_back(Format(ngettext("%lld stray byte after the last whole record; the next append "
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
    const std::int64_t size = file.Size();
    const std::int64_t count = size / std::int64_t{RecordSize};
    out.Write(Format(ngettext("%lld record", "%lld records", PluralCount(count)), count) + "\n");
    Progress progress = Progress::OnStandardError("check", count, Progress::Unit::Records);
    std::int64_t found = 0;
    ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
        for (const std::string &finding : RecordFindings(record)) {
            out.Write(Format(_("record %lld: %s"), index, finding) + "\n");
            ++found;
        }
    });
    for (const std::string &finding : FileFindings(size)) {
        out.Write(finding + "\n");
        ++found;
    }
    out.Write((found == 0 ? std::string(_("no findings"))
                          : Format(ngettext("%lld finding", "%lld findings", PluralCount(found)), found)) +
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
