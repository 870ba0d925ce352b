#pragma once
// Records of random bytes for the writers' and the spool's tests: lengths within, at and past
// each field's capacity, and texts mixing ASCII, the bytes the formats treat specially, zero
// bytes and the code page's upper half, so every path of the fast writers is taken.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "storage/address_record.h"
#include "tests/support/record_buffer.h"

namespace kovirda::testing {

class RandomRecords {
public:
    explicit RandomRecords(std::uint32_t seed) : random_(seed) {}

    TAddressRecord Next()
    {
        std::string bytes(sizeof(TAddressRecord), '\0');
        for (char &byte : bytes)
            byte = Byte();
        // Mostly sensible lengths, now and then one past the capacity or the largest byte.
        for (const auto &[at, capacity] : {std::pair<int, int>{0, 50}, {51, 80}, {132, 50}, {183, 20}}) {
            const int pick = Between(0, 19);
            bytes[at] = static_cast<char>(pick == 0 ? 255 : pick == 1 ? capacity + 1 : Between(0, capacity));
        }
        return RecordOf(bytes);
    }

private:
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    char Byte()
    {
        static const std::string Special = std::string("\",;\t\r\n\\", 7) + '\0';
        switch (Between(0, 9)) {
        case 0: return Special[static_cast<std::size_t>(Between(0, 7))];
        case 1:
        case 2: return static_cast<char>(Between(0x80, 0xFF));
        case 3: return static_cast<char>(Between(0x01, 0x1F));
        default: return static_cast<char>(Between(0x20, 0x7E));
        }
    }

    std::mt19937 random_;
};

}  // namespace kovirda::testing
