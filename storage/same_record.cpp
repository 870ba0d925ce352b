/*
 * Decides whether two address records match, either exactly on the shown text and the salary or
 * more loosely as one person's. RecordKey and PersonKey are digests meant to agree with SameRecord
 * and SamePerson: whatever the comparison treats as equal must be folded in equally, so a change
 * to one side needs the same change to the other. Unequal keys prove a difference, while equal
 * keys may still be a collision.
 */
#include "storage/same_record.h"

#include <string_view>

namespace kovirda {
namespace {

// splitmix64's finaliser: every bit of the input reaches every bit of the output.
std::uint64_t Mixed(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// Folds the text, eight bytes at a time, then its length, so that "ab" + "" differs from "a" + "b".
std::uint64_t Folded(std::uint64_t hash, std::string_view text)
{
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i)
            word |= std::uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
        hash = Mixed(hash ^ word);
    }
    // The tail holds 0 to 7 bytes, 56 bits at most, so the length fits in the free top byte. Ten
    // characters make one full word, then a two-byte tail with 10 << 56. Only the length's low
    // eight bits survive that shift.
    std::uint64_t word = 0;
    for (std::size_t i = 0; at + i < text.size(); ++i)
        word |= std::uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
    return Mixed(hash ^ word ^ (std::uint64_t{text.size()} << 56));
}

}  // namespace

bool SameRecord(const TAddressRecord &a, const TAddressRecord &b)
{
    return ShownPart(a.Name.Text()) == ShownPart(b.Name.Text()) &&
           ShownPart(a.City.Text()) == ShownPart(b.City.Text()) &&
           ShownPart(a.Address.Text()) == ShownPart(b.Address.Text()) &&
           ShownPart(a.Phone.Text()) == ShownPart(b.Phone.Text()) && a.Salary.Bytes == b.Salary.Bytes;
}

std::uint64_t RecordKey(const TAddressRecord &record, std::uint64_t seed)
{
    // The step through 32 unsigned bits keeps a negative salary out of the seed's half: -1 fills
    // the low 32 bits only. Of the seed, too, only the low 32 bits count.
    std::uint64_t hash = Mixed(static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.Salary.Get())) ^ (seed << 32));
    hash = Folded(hash, ShownPart(record.Name.Text()));
    hash = Folded(hash, ShownPart(record.City.Text()));
    hash = Folded(hash, ShownPart(record.Address.Text()));
    return Folded(hash, ShownPart(record.Phone.Text()));
}

namespace {

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool PhoneLostItsZeros(const TAddressRecord &stored, const TAddressRecord &came)
{
    if (stored.Salary.Bytes != came.Salary.Bytes || ShownPart(stored.Name.Text()) != ShownPart(came.Name.Text()) ||
        ShownPart(stored.City.Text()) != ShownPart(came.City.Text()) ||
        ShownPart(stored.Address.Text()) != ShownPart(came.Address.Text()))
        return false;
    return PhoneTextLostItsZeros(ShownPart(stored.Phone.Text()), ShownPart(came.Phone.Text()));
}

bool PhoneTextLostItsZeros(std::string_view was, std::string_view now)
{
    // Equal telephones have lost nothing, and an empty one or one with a space or a plus sign is
    // never matched.
    if (!AllDigits(was) || !AllDigits(now) || was == now)
        return false;
    // "06704118989" has one leading zero, and what follows it must be the whole of `now`. A
    // telephone of zeros alone gives npos and is not matched here.
    const std::size_t zeros = was.find_first_not_of('0');
    if (zeros > 0 && zeros != std::string_view::npos && was.substr(zeros) == now)
        return true;
    if (!was.starts_with("06"))
        return false;
    // For "06704118989" the rest is "704118989", so "36704118989" and "0036704118989" both match.
    const std::string_view rest = was.substr(2);
    return (now.size() == rest.size() + 2 && now.starts_with("36") && now.substr(2) == rest) ||
           (now.size() == rest.size() + 4 && now.starts_with("0036") && now.substr(4) == rest);
}

bool SamePerson(const TAddressRecord &a, const TAddressRecord &b)
{
    // This relation does not carry over: one record may share a name with a second, which shares
    // its telephone with a third that is unlike the first.
    return ShownPart(a.Name.Text()) == ShownPart(b.Name.Text()) || ShownPart(a.Phone.Text()) == ShownPart(b.Phone.Text());
}

std::uint64_t PersonKey(const TAddressRecord &record)
{
    // The different starting values, 1 and 2, keep a text used as a name from giving the same
    // digest as that text used as a telephone.
    const std::uint64_t name = Folded(1, ShownPart(record.Name.Text()));
    const std::uint64_t phone = Folded(2, ShownPart(record.Phone.Text()));
    // The shifts bind tighter than the bar: the name's upper 32 bits stay in place and the
    // telephone's upper 32 bits move below them. To find one person's records, compare each half
    // on its own.
    return name >> 32 << 32 | phone >> 32;
}

}  // namespace kovirda
