#pragma once
// Records as vCard 3.0 (RFC 2426), which phones, iOS, Outlook and the mail programs all read, or
// 4.0 (RFC 6350): one card a record, UTF-8, CRLF line ends, lines folded at 75 octets, texts
// escaped as each version's grammar asks (FN of 4.0 keeps its semicolons bare).
//   FN   the name, and N split from it the Hungarian way: "Kovács Béla" is family name Kovács,
//        given name Béla (a name of one word, or of more than two, is all family name)
//   ADR;TYPE=home  the street (Utca,hsz,emelet,ajtó) and the locality (Város)
//   TEL;TYPE=voice the telephone, as text
//   UID  a name-based UUID of the name and the telephone: the same person keeps it from one
//        export to the next, so address books update a contact instead of adding it again
//   X-KOVIRDA-SALARY  the salary, only when asked for: it is private

#include <string>
#include <string_view>

#include "data/common/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

// The property that carries the salary, which no other program knows.
inline constexpr std::string_view SalaryProperty = "X-KOVIRDA-SALARY";

enum class VcardVersion { V3, V4 };

class VcardWriter {
public:
    VcardWriter(OutputStream &out, bool withSalary, VcardVersion version = VcardVersion::V3)
        : out_(out), withSalary_(withSalary), version_(version)
    {
    }

    void WriteRecord(const TAddressRecord &record);

private:
    // Starts a content line with `head` ("FN:"), to which texts are added escaped.
    void Begin(std::string_view head);
    // A text value, or with `component` one part of N or ADR, where a semicolon parts them.
    void AddEscaped(std::string_view stored, bool component = true);
    void AddPlain(std::string_view ascii);
    // Ends the content line, folding it into lines of at most 75 octets.
    void End();
    // The card's UID: of its name, with spaces evened out, and its telephone's digits. Records
    // alike in both are one person to an address book, and share it; nothing is kept between
    // cards, so memory stays the same however long the file.
    std::string UidOf(const TAddressRecord &record);

    OutputStream &out_;
    bool withSalary_;
    VcardVersion version_;
    std::string line_;  // the content line being built, unfolded
    std::string card_;  // the card being written, kept for its room
};

}  // namespace kovirda::data
