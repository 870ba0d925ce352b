#pragma once
// One person's record: 212 bytes, the same layout in memory and in "adatok.dat".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kovirda {

// A length byte followed by a fixed area of Capacity single-byte characters; no terminator.
template <std::size_t Capacity>
struct ShortString {
    std::uint8_t Length;
    std::array<char, Capacity> Chars;

    // The characters in use. A length byte above the capacity never leaves the field's area.
    [[nodiscard]] std::string_view Text() const
    {
        return {Chars.data(), Length < Capacity ? Length : Capacity};
    }

    // Takes at most Capacity bytes; the area past the new length keeps what it held.
    void Assign(std::string_view bytes)
    {
        AssignWritten([bytes](char *area, std::size_t room) { return bytes.copy(area, room); });
    }

    // Lets `write(area, room)` put the new characters at the start of the area and say how many
    // it put (at most `room`, the capacity); the area past them keeps what it held.
    template <typename Writer>
    void AssignWritten(Writer &&write)
    {
        const std::size_t written = write(Chars.data(), Capacity);
        Length = static_cast<std::uint8_t>(written < Capacity ? written : Capacity);
    }
};

// A signed 32-bit two's complement integer stored little-endian, whatever the host.
struct LittleEndianInt32 {
    std::array<std::uint8_t, 4> Bytes;

    // Inline: an export reads one for every record.
    [[nodiscard]] std::int32_t Get() const
    {
        const std::uint32_t pattern = std::uint32_t{Bytes[0]} | std::uint32_t{Bytes[1]} << 8 |
                                      std::uint32_t{Bytes[2]} << 16 | std::uint32_t{Bytes[3]} << 24;
        return static_cast<std::int32_t>(pattern);
    }
    void Set(std::int32_t value);
};

struct TAddressRecord {
    ShortString<50> Name;
    ShortString<80> City;
    ShortString<50> Address;
    ShortString<20> Phone;
    LittleEndianInt32 Salary;
    std::uint8_t Filled;                 // 1 once composed from the edits; never read back
    std::array<std::uint8_t, 3> Fill;    // pads the record to a multiple of four bytes
};

inline constexpr std::size_t RecordSize = 212;

static_assert(sizeof(TAddressRecord) == RecordSize);
static_assert(offsetof(TAddressRecord, Name) == 0);
static_assert(offsetof(TAddressRecord, City) == 51);
static_assert(offsetof(TAddressRecord, Address) == 132);
static_assert(offsetof(TAddressRecord, Phone) == 183);
static_assert(offsetof(TAddressRecord, Salary) == 204);
static_assert(offsetof(TAddressRecord, Filled) == 208);
static_assert(offsetof(TAddressRecord, Fill) == 209);

}  // namespace kovirda
