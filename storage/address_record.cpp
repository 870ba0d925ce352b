#include "storage/address_record.h"

namespace kovirda {

std::int32_t LittleEndianInt32::Get() const
{
    const std::uint32_t pattern = std::uint32_t{Bytes[0]} | std::uint32_t{Bytes[1]} << 8 |
                                  std::uint32_t{Bytes[2]} << 16 | std::uint32_t{Bytes[3]} << 24;
    return static_cast<std::int32_t>(pattern);
}

void LittleEndianInt32::Set(std::int32_t value)
{
    const auto pattern = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Bytes[i] = static_cast<std::uint8_t>(pattern >> (8 * i));
}

}  // namespace kovirda
