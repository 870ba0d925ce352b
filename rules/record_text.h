#pragma once
// How typed text becomes a stored field, and how a stored field reads back as text.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string_view>

#include "storage/address_record.h"

namespace kovirda {

// Encodes `text` into `out` as at most `capacity` Windows-1250 characters and returns how many
// it wrote. The text is taken in composed form (NFC), so "e" followed by a combining acute is
// stored as "é"; what the reader sees as one character (a grapheme cluster) and the code page
// cannot hold becomes one "?" and takes one place.
std::size_t EncodeForRecord(QStringView text, char *out, std::size_t capacity);
// The same for text in UTF-8, as the data tool reads it: text with no character at or above
// U+0300 is encoded straight from its bytes, any other is read into UTF-16 first (a byte order
// mark as a character; bytes that are not well-formed UTF-8 as replacement characters).
std::size_t EncodeForRecord(std::string_view utf8, char *out, std::size_t capacity);

// Stores `text` in a field, cut to its capacity; the area past the new length keeps its bytes.
template <std::size_t Capacity>
void StoreText(ShortString<Capacity> &field, QStringView text)
{
    field.AssignWritten(
        [text](char *area, std::size_t room) { return EncodeForRecord(text, area, room); });
}
template <std::size_t Capacity>
void StoreText(ShortString<Capacity> &field, std::string_view utf8)
{
    field.AssignWritten(
        [utf8](char *area, std::size_t room) { return EncodeForRecord(utf8, area, room); });
}

// A stored text as the window shows it: its characters up to the first zero byte.
[[nodiscard]] QString ShownText(std::string_view stored);

}  // namespace kovirda
