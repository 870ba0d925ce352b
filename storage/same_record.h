#pragma once
// When two records are the same record as the user sees them: the one rule every comparison of
// records by content follows (the summary of a replace and the telephones it guards, the
// duplicates an import leaves out, what check calls what the window shows).

#include <cstdint>
#include <string_view>

#include "storage/address_record.h"

namespace kovirda {

// The part of a stored text that the window shows, and that every export writes: the
// characters up to the first zero byte.
[[nodiscard]] constexpr std::string_view ShownPart(std::string_view stored)
{
    return stored.substr(0, stored.find('\0'));
}

// Whether `a` and `b` show the same: each text as the window shows it (cut to its field, up to a
// zero byte) and the salary. Bytes past a text, a length byte above the field's capacity and
// what follows a zero byte, which an older program may have left, are no part of what the user
// sees or edits.
[[nodiscard]] bool SameRecord(const TAddressRecord &a, const TAddressRecord &b);

// A 64-bit digest of what SameRecord compares: records that are the same have the same key.
// Another `seed` gives another digest, independent of the first.
[[nodiscard]] std::uint64_t RecordKey(const TAddressRecord &record, std::uint64_t seed = 0);

// Whether `a` and `b` are one person's record, maybe edited: their names or their telephones
// show the same. A record edited in place reads "changed"; one with neither alike, "removed" and
// "added".
[[nodiscard]] bool SamePerson(const TAddressRecord &a, const TAddressRecord &b);

// 32 bits of the name's digest, then 32 of the telephone's: records of one person share a half.
[[nodiscard]] std::uint64_t PersonKey(const TAddressRecord &record);

// Whether `came` is `stored` as a spreadsheet gives it back once it took the telephone for a
// number: every field alike but the telephone, which lost its leading zeros ("6704118989" for
// "06704118989", "36204719368" for "0036204719368") or reads "36…" or "0036…" for "06…".
[[nodiscard]] bool PhoneLostItsZeros(const TAddressRecord &stored, const TAddressRecord &came);

// The same for the telephones alone, as the window shows them.
[[nodiscard]] bool PhoneTextLostItsZeros(std::string_view was, std::string_view now);

}  // namespace kovirda
