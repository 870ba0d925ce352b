#pragma once
// How typed text becomes a stored field. Text comes in UTF-8, from the window's edits and from
// the data tool's rows alike.

#include <cstddef>
#include <string_view>

#include "storage/address_record.h"
#include "storage/same_record.h"  // ShownPart

namespace kovirda {

// What storing a text did to it beyond changing its code page; the window ignores it, the data
// tool's import reports it.
struct StoredText {
    std::size_t Length = 0;    // the Windows-1250 characters written
    bool Cut = false;          // characters were left out for want of room
    std::size_t Replaced = 0;  // "?" written for characters the code page cannot hold
    bool WellFormed = true;    // false when a byte was not part of well-formed UTF-8
};

// Encodes `utf8` into `out` as at most `capacity` Windows-1250 characters and returns how many
// it wrote. The text is taken in composed form (NFC), so "e" followed by a combining acute is
// stored as "é"; what the reader sees as one character (a grapheme cluster) and the code page
// cannot hold becomes one "?" and takes one place. A byte that is not part of well-formed UTF-8
// stands for a character the code page cannot hold.
std::size_t EncodeForRecord(std::string_view utf8, char *out, std::size_t capacity);
// The same, with what the encoding changed: a "?" of the text's own is not counted as replaced.
StoredText EncodeCounted(std::string_view utf8, char *out, std::size_t capacity);

// Stores `utf8` in a field, cut to its capacity; the area past the new length keeps its bytes.
template <std::size_t Capacity>
StoredText StoreText(ShortString<Capacity> &field, std::string_view utf8)
{
    StoredText stored;
    field.AssignWritten([utf8, &stored](char *area, std::size_t room) {
        stored = EncodeCounted(utf8, area, room);
        return stored.Length;
    });
    return stored;
}

}  // namespace kovirda
