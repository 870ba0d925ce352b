#pragma once
// `kovirda-data find [--file FILE] WORD…`: the records whose name, city, address or telephone
// hold every word, each in any of them and in any order, compared without regard to letter case
// and accents ("kovacs bela" finds "Kovács Béla"); a text that looks like a telephone number
// finds the telephones of the same digits however written ("+36 30 123 4567" finds
// "06-30/123-4567").

#include <array>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "data/common/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

struct FindRequest {
    std::string DataFile;
    std::string Text;  // UTF-8, its words parted by spaces; empty finds every record
    // The terminal's width when the output is one (0: of unknown width); none for a pipe or file.
    std::optional<int> TerminalColumns;
};

// TEXT as it is compared: case folded, accents and other marks taken off. Raises when it is not
// UTF-8.
[[nodiscard]] std::string Folded(std::string_view utf8);

// Whether a record's name, city, address and telephone, folded, hold every word of a folded
// text; or, for a text that looks like a telephone number, whether the record's telephone has
// its digits (+36, 0036 and 06 before them being the same), the other texts not searched.
class RecordMatcher {
public:
    explicit RecordMatcher(std::string_view utf8);

    // Sets matched[i] for each of `records` that holds the text, and clears it for the others.
    void Match(std::span<const TAddressRecord> records, std::vector<char> &matched);
    // Whether one record holds it, each text converted to UTF-8 and folded whole: the plain twin
    // of Match, which folds a byte at a time by table and searches a batch at once.
    [[nodiscard]] bool MatchesPlainly(const TAddressRecord &record) const;

private:
    [[nodiscard]] bool HasPhone(const TAddressRecord &record) const;

    std::vector<std::string> words_;  // folded
    std::string phone_;  // the telephone's digits (PhoneDigits), when the text looks like one
    // A stored byte's fold where it is one ASCII byte; Complex where it is more (ß is ss) or
    // other, and for the zero byte, where a text shows no further: such a record is searched
    // the plain way.
    static constexpr unsigned char Complex = 0x80;
    std::array<unsigned char, 256> single_{};
    std::vector<char> batch_;          // the batch's texts folded, each followed by a zero byte
    std::vector<std::size_t> ends_;    // where each record's texts end in it
    std::vector<char> plain_, hits_;   // the records searched the plain way; those a word is in
};

// Writes each record found with its number counted from 1 and its five fields: on a terminal
// as aligned columns cut to its width, else tab-separated under a header row. Control
// characters within a text are written as spaces, so a record is always one line. Returns 0
// when a record was found, 1 when none was; I/O errors raise, those of the data file naming it.
int Find(const FindRequest &request, OutputStream &out);

}  // namespace kovirda::data
