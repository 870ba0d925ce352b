#include "data/check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "data/data_file_place.h"
#include "data/each_record.h"
#include "data/shown_utf8.h"
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

constexpr std::array<unsigned char, 5> UndefinedBytes = {0x81, 0x83, 0x88, 0x90, 0x98};

std::string Plural(std::int64_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Hex(unsigned char byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {'0', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
}

template <std::size_t Capacity>
void CheckText(std::string_view field, const ShortString<Capacity> &text,
               std::vector<std::string> &findings)
{
    const std::string name(field);
    if (text.Length > Capacity)
        findings.push_back(name + ": length " + std::to_string(text.Length) +
                           " is above the field's capacity of " + std::to_string(Capacity));
    const std::string_view used = text.Text();
    if (const auto zero = used.find('\0'); zero != std::string_view::npos)
        findings.push_back(name + ": a zero byte at character " + std::to_string(zero + 1) +
                           " of " + std::to_string(used.size()) +
                           "; the window shows only what comes before it");
    std::string undefined;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const auto byte = static_cast<unsigned char>(used[i]);
        if (std::find(UndefinedBytes.begin(), UndefinedBytes.end(), byte) != UndefinedBytes.end())
            undefined += (undefined.empty() ? "" : ", ") + Hex(byte) + " at character " +
                         std::to_string(i + 1);
    }
    if (!undefined.empty())
        findings.push_back(name + ": bytes Windows-1250 leaves undefined: " + undefined);
}

}  // namespace

std::vector<std::string> RecordFindings(const TAddressRecord &record)
{
    std::vector<std::string> findings;
    CheckText("name", record.Name, findings);
    CheckText("city", record.City, findings);
    CheckText("address", record.Address, findings);
    CheckText("phone", record.Phone, findings);
    // The rule "Új adat" follows: such a record exports, but its row is refused on import.
    const bool noName = Shown(record.Name.Text()).empty();
    const bool noPhone = Shown(record.Phone.Text()).empty();
    if (noName || noPhone)
        findings.push_back(std::string(noName && noPhone ? "name and telephone" : noName ? "name" : "telephone") +
                           " empty: the window requires both, so an export of this record does not import back");
    return findings;
}

std::vector<std::string> FileFindings(std::int64_t size)
{
    std::vector<std::string> findings;
    const std::int64_t count = size / std::int64_t{RecordSize};
    const std::int64_t firstUnreachable = std::int64_t{LastReachableRecord} + 1;
    if (count > firstUnreachable)
        findings.push_back(
            "records " + std::to_string(firstUnreachable) + " to " + std::to_string(count - 1) +
            " lie past record " + std::to_string(LastReachableRecord) +
            ", the last one a seek can reach; the window cannot show them");
    if (const std::int64_t stray = size % std::int64_t{RecordSize}; stray > 0)
        findings.push_back(Plural(stray, "stray byte", "stray bytes") +
                           " after the last whole record; the next append overwrites them");
    return findings;
}

namespace {

int CheckRecords(const std::string &dataFile, OutputStream &out)
{
    RecordFile file;
    file.OpenReadOnly(dataFile);
    const std::int64_t size = file.Size();
    const std::int64_t count = size / std::int64_t{RecordSize};
    out.Write(Plural(count, "record", "records") + "\n");
    Progress progress = Progress::OnStandardError("check", count, Progress::Unit::Records);
    std::int64_t found = 0;
    ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
        for (const std::string &finding : RecordFindings(record)) {
            out.Write("record " + std::to_string(index) + ": " + finding + "\n");
            ++found;
        }
    });
    for (const std::string &finding : FileFindings(size)) {
        out.Write(finding + "\n");
        ++found;
    }
    out.Write(found == 0 ? std::string("no findings\n") : Plural(found, "finding", "findings") + "\n");
    return found == 0 ? 0 : 1;
}

}  // namespace

int Check(const std::string &dataFile, OutputStream &out)
{
    // The output's errors already name it: every I/O error left is the data file's.
    return OnDataFile(dataFile, [&] { return CheckRecords(dataFile, out); });
}

}  // namespace kovirda::data
