/*
 * Stores the two's complement pattern lowest byte first, so 258 becomes 02 01 00 00.
 */
#include "storage/address_record.h"

namespace kovirda {

void LittleEndianInt32::Set(std::int32_t value)
{
    const auto pattern = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Bytes[i] = static_cast<std::uint8_t>(pattern >> (8 * i));
}

}  // namespace kovirda
