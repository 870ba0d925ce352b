#pragma once
// Reads contacts from vCard 2.1, 3.0 and 4.0 (RFC 2426, RFC 6350), as phones, mail programs
// and address books export them, a card at a time and in bounded memory: lines are unfolded
// (quoted-printable soft line breaks too), values decoded from quoted-printable and from their
// CHARSET to UTF-8 and unescaped; of each card the name (FN, else N, else ORG), one telephone
// (of several, the first TYPE=cell, else the preferred, else the one Apple's X-ABLabel calls
// mobile, else the first, naming the others in a warning), the first ADR's street and postal
// code with locality ("1055 Budapest", naming its other parts in a warning) and
// X-KOVIRDA-SALARY are taken, and the names of everything else are gathered for one summary,
// never decoded. A byte order mark before the first card is passed over.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/common/buffered_bytes.h"

namespace kovirda::data {

struct VcardCard {
    std::int64_t Line = 0;               // where BEGIN:VCARD stands, the first line being 1
    std::array<std::string, 5> Texts;    // name, city, address, telephone, salary, in UTF-8
    std::array<bool, 5> Cut{};           // a text longer than the reader keeps, cut
    std::vector<std::string> Warnings;   // what the reader chose, for the user
    std::string Refusal;                 // why the card cannot be read; empty when it can
};

class VcardReader : private BufferedBytes {
public:
    // `keptBytes`: the most bytes of a text kept; a longer one is cut and marked so.
    VcardReader(ByteSource &source, std::size_t keptBytes);

    // The next card, valid until the next call; nullptr at the end. Text outside the cards is
    // returned as a refused card where it starts; input with no card at all, as one at line 1.
    const VcardCard *Next();
    // The properties left out of the cards read so far, by name in the order first met
    // ("EMAIL, PHOTO"); empty when none.
    [[nodiscard]] std::string NotTaken() const;

private:
    bool ReadLine();  // the next unfolded line into line_; false at the end
    void Take();  // line_ into card_
    void Finish();  // the telephone chosen, its warning
    const VcardCard *SkipToCard();  // what follows text that is no card, up to the next card

    std::size_t keptBytes_, keptLine_;
    std::int64_t nextLine_ = 1, lineNumber_ = 0;
    std::string line_;  // the unfolded line, at most keptLine_ bytes
    bool lineCut_ = false;
    bool anyCard_ = false, pendingRefusal_ = false;
    std::int64_t pendingBegin_ = 0;  // where a card begins that the one before left unended

    VcardCard card_;
    bool hasName_ = false, hasN_ = false, hasOrg_ = false, hasAddress_ = false, hasSalary_ = false;
    std::string fromN_;                    // the name N gives, for a card without FN
    std::string fromOrg_;                  // the name ORG gives, for a card without FN or N
    struct Phone {
        std::string Text;
        std::string Group;                 // "ITEM1" of "item1.TEL", which a label may name
        bool Cell, Preferred, Cut;
    };
    std::vector<Phone> phones_;            // the card's telephones, the first few
    std::vector<std::string> mobileGroups_;  // the groups Apple's X-ABLabel calls mobile
    std::size_t phoneCount_ = 0;
    bool hasCell_ = false, hasPreferred_ = false;
    std::vector<std::string> notTaken_;    // property names, the first few dozen
};

}  // namespace kovirda::data
