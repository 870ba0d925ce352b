#include "data/import/stored_rows.h"

#include <array>
#include <string_view>

#include "data/common/each_record.h"
#include "data/common/shown_utf8.h"
#include "storage/data_file.h"
#include "system/io_error.h"
#include "storage/same_record.h"

namespace kovirda::data {
namespace {

constexpr std::size_t PhoneField = 3;

// The texts but the telephone, joined by a byte no text of a row holds once it is composed. The
// telephone is compared apart: a spreadsheet may have taken it for a number.
template <typename Texts>
std::string Key(const Texts &texts)
{
    std::string key;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != PhoneField)
            key.append(texts[i]).push_back('\0');
    }
    return key;
}

// The record's five texts as an export writes them: UTF-8 up to a zero byte, the salary in
// decimal.
std::array<std::string, 5> Exported(const TAddressRecord &record)
{
    std::array<std::string, 5> texts;
    const std::string_view stored[] = {record.Name.Text(), record.City.Text(), record.Address.Text(),
                                       record.Phone.Text()};
    for (std::size_t i = 0; i < 4; ++i) {
        for (const char byte : ShownPart(stored[i]))
            AppendUtf8(static_cast<unsigned char>(byte), texts[i]);
    }
    texts[4] = std::to_string(record.Salary.Get());
    return texts;
}

}  // namespace

StoredRows::StoredRows(const std::string &dataFile)
{
    RecordFile file;
    try {
        file.OpenReadOnly(dataFile);
    } catch (const IoError &error) {
        if (error.Code() == IoCode::FileNotFound)
            return;
        throw;
    }
    ForEachRecord(file, file.RecordCount(), [&](std::int64_t, const TAddressRecord &record) {
        if (ShownPart(record.Name.Text()).empty() || ShownPart(record.Phone.Text()).empty())
            records_[Key(Exported(record))].Records.push_back(record);
    });
}

const TAddressRecord *StoredRows::Find(const SourceRow &row)
{
    const auto found = records_.find(Key(row.Texts));
    if (found == records_.end())
        return nullptr;
    // The telephone alike, or as a spreadsheet gives it back without its leading zeros; of
    // several records alike, the next one in turn.
    Alike &alike = found->second;
    const std::string_view came = row.Texts[PhoneField];
    for (std::size_t tried = 0; tried < alike.Records.size(); ++tried) {
        const TAddressRecord *record = &alike.Records[alike.Next];
        alike.Next = (alike.Next + 1) % alike.Records.size();
        std::string was;
        for (const char byte : ShownPart(record->Phone.Text()))
            AppendUtf8(static_cast<unsigned char>(byte), was);
        if (was == came || PhoneTextLostItsZeros(was, came))
            return record;
    }
    return nullptr;
}

}  // namespace kovirda::data
