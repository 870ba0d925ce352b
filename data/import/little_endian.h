#pragma once
// Numbers in the journal's header and the backup's trailer: eight bytes, little-endian, whatever
// the host.

#include <cstdint>

namespace kovirda::data {

inline void PutInt64(std::uint64_t value, char *out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
}

inline std::uint64_t GetInt64(const char *in)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

}  // namespace kovirda::data
