#pragma once
// Builds data-file bytes by hand, field by field at their offsets, so a test shows the layout it
// expects instead of borrowing the program's own record type.

#include <cstdint>
#include <string>
#include <string_view>

namespace kovirda::testing {

inline constexpr std::size_t Rec = 212;

struct Field {
    std::size_t lengthAt;
    std::size_t capacity;
};
inline constexpr Field NameField{0, 50};
inline constexpr Field CityField{51, 80};
inline constexpr Field AddressField{132, 50};
inline constexpr Field PhoneField{183, 20};
inline constexpr std::size_t SalaryAt = 204;
inline constexpr std::size_t FilledAt = 208;

// Puts `text` (Windows-1250 bytes) into a field: length byte, then the characters.
inline void PutText(std::string &record, Field field, std::string_view text)
{
    record[field.lengthAt] = static_cast<char>(text.size());
    record.replace(field.lengthAt + 1, text.size(), text);
}

inline void PutSalary(std::string &record, std::int32_t salary)
{
    const auto bits = static_cast<std::uint32_t>(salary);
    for (int i = 0; i < 4; ++i)
        record[SalaryAt + i] = static_cast<char>(bits >> (8 * i));
}

// One record; the bytes no field uses are `filler`, so a test can tell them apart.
inline std::string RecordBytes(std::string_view name, std::string_view city,
                               std::string_view address, std::string_view phone,
                               std::int32_t salary, char filled = 1, char filler = '\0')
{
    std::string record(Rec, filler);
    PutText(record, NameField, name);
    PutText(record, CityField, city);
    PutText(record, AddressField, address);
    PutText(record, PhoneField, phone);
    PutSalary(record, salary);
    record[FilledAt] = filled;
    return record;
}

inline std::string RecordAt(const std::string &file, std::size_t index)
{
    return file.substr(index * Rec, Rec);
}

}  // namespace kovirda::testing
