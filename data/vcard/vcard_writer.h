#pragma once
// Records as vCard 4.0 (RFC 6350), which phones and mail programs read as contacts: one card a
// record, UTF-8, CRLF line ends, lines folded at 75 octets, texts escaped (\\ \, \; \n).
//   FN   the name, and N split from it the Hungarian way: "Kovács Béla" is family name Kovács,
//        given name Béla (a name of one word, or of more than two, is all family name)
//   ADR  the street (Utca,hsz,emelet,ajtó) and the locality (Város)
//   TEL  the telephone, as text
//   X-KOVIRDA-SALARY  the salary, only when asked for: it is private

#include <string>
#include <string_view>

#include "data/common/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

// The property that carries the salary, which no other program knows.
inline constexpr std::string_view SalaryProperty = "X-KOVIRDA-SALARY";

class VcardWriter {
public:
    VcardWriter(OutputStream &out, bool withSalary) : out_(out), withSalary_(withSalary) {}

    void WriteRecord(const TAddressRecord &record);

private:
    // Starts a content line with `head` ("FN:"), to which texts are added escaped.
    void Begin(std::string_view head);
    void AddEscaped(std::string_view stored);
    void AddPlain(std::string_view ascii);
    // Ends the content line, folding it into lines of at most 75 octets.
    void End();

    OutputStream &out_;
    bool withSalary_;
    std::string line_;  // the content line being built, unfolded
    std::string card_;  // the card being written, kept for its room
};

}  // namespace kovirda::data
