#include "data/vcard/name_uuid.h"

#include <algorithm>

#include <nettle/sha1.h>

namespace kovirda::data {
namespace {

// Kovirda's own namespace for the UIDs of its contacts: a random UUID chosen once, never to change,
// since every UID exported so far derives from it.
constexpr std::array<std::uint8_t, 16> ContactsNamespace = {
    0x6b, 0x3e, 0x21, 0xd0, 0x94, 0x5c, 0x4f, 0x8a, 0xb1, 0x07, 0x2e, 0xc9, 0x5d, 0x70, 0x13, 0xf4};

}  // namespace

std::array<std::uint8_t, 16> NameUuid(std::string_view name)
{
    // SHA-1 is nettle's, which uses the processor's SHA instructions where it has them.
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, ContactsNamespace.size(), ContactsNamespace.data());
    sha1_update(&context, name.size(), reinterpret_cast<const std::uint8_t *>(name.data()));
    std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest{};
    sha1_digest(&context, digest.size(), digest.data());
    std::array<std::uint8_t, 16> uuid{};
    std::copy_n(digest.begin(), uuid.size(), uuid.begin());
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0f) | 0x50);  // version 5
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3f) | 0x80);  // the RFC's variant
    return uuid;
}

std::string UuidText(const std::array<std::uint8_t, 16> &uuid)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += Hex[uuid[i] >> 4];
        text += Hex[uuid[i] & 0x0f];
    }
    return text;
}

}  // namespace kovirda::data
