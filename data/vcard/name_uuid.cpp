#include "data/vcard/name_uuid.h"

#include <algorithm>
#include <bit>

namespace kovirda::data {
namespace {

// Kovirda's own namespace for the UIDs of its contacts: a random UUID chosen once, never to change,
// since every UID exported so far derives from it.
constexpr std::array<std::uint8_t, 16> ContactsNamespace = {
    0x6b, 0x3e, 0x21, 0xd0, 0x94, 0x5c, 0x4f, 0x8a, 0xb1, 0x07, 0x2e, 0xc9, 0x5d, 0x70, 0x13, 0xf4};

[[gnu::always_inline]] inline std::uint32_t Word(std::array<std::uint32_t, 16> &w, std::size_t i)
{
    // The message schedule kept as a ring of 16 words.
    w[i & 15] = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    return w[i & 15];
}

void Compress(std::array<std::uint32_t, 5> &state, const std::uint8_t *block)
{
    std::array<std::uint32_t, 16> w{};
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    auto [a, b, c, d, e] = state;
    const auto round = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) __attribute__((always_inline)) {
        const std::uint32_t next = std::rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    };
    // Four stages of twenty rounds, each its own loop, so that none branches on the round.
    for (std::size_t i = 0; i < 16; ++i)
        round((b & c) | (~b & d), 0x5a827999, w[i]);
    for (std::size_t i = 16; i < 20; ++i)
        round((b & c) | (~b & d), 0x5a827999, Word(w, i));
    for (std::size_t i = 20; i < 40; ++i)
        round(b ^ c ^ d, 0x6ed9eba1, Word(w, i));
    for (std::size_t i = 40; i < 60; ++i)
        round((b & c) | (b & d) | (c & d), 0x8f1bbcdc, Word(w, i));
    for (std::size_t i = 60; i < 80; ++i)
        round(b ^ c ^ d, 0xca62c1d6, Word(w, i));
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

std::array<std::uint8_t, 20> Sha1(std::string_view bytes)
{
    std::array<std::uint32_t, 5> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    std::size_t at = 0;
    for (; bytes.size() - at >= 64; at += 64)
        Compress(state, reinterpret_cast<const std::uint8_t *>(bytes.data() + at));
    // The rest, a one bit, zeros, and the length in bits: one block or two.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - at;
    for (std::size_t i = 0; i < rest; ++i)
        tail[i] = static_cast<std::uint8_t>(bytes[at + i]);
    tail[rest] = 0x80;
    const std::size_t blocks = rest + 9 > 64 ? 2 : 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t i = 0; i < blocks; ++i)
        Compress(state, tail.data() + 64 * i);
    std::array<std::uint8_t, 20> digest{};
    for (std::size_t i = 0; i < 20; ++i)
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::array<std::uint8_t, 16> NameUuid(std::string_view name)
{
    std::string input(ContactsNamespace.begin(), ContactsNamespace.end());
    input += name;
    const std::array<std::uint8_t, 20> digest = Sha1(input);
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
