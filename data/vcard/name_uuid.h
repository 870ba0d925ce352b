#pragma once
// A name-based UUID (RFC 9562 version 5: SHA-1 of a namespace and a name), so that a card keeps
// its UID from one export to the next while what names it stays the same.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovirda::data {

// The version 5 UUID of `name` in Kovirda's namespace for contacts. SHA-1 no longer resists
// collisions made on purpose, which a UID of one's own contacts does not need to.
[[nodiscard]] std::array<std::uint8_t, 16> NameUuid(std::string_view name);

// A UUID in lower-case hexadecimal with hyphens: "8-4-4-4-12".
[[nodiscard]] std::string UuidText(const std::array<std::uint8_t, 16> &uuid);

}  // namespace kovirda::data
