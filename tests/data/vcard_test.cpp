/*
 * Runs records through a VcardWriter and vCard text through a VcardReader, and compares the cards
 * written and the cards read with fixed expectations. The writer tests look at the captured text
 * whole, in parts or line by line. The reader tests go through a source that hands out the text in
 * pieces, and gather a Read for each card until Next() returns null. The expectations here are for
 * 4.0 cards from the writer, and for a reader that refuses quoted-printable text and the
 * ISO-8859-2 set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/vcard/vcard_reader.h"
#include "data/vcard/vcard_writer.h"
#include "tests/data/capture.h"
#include "tests/support/record_buffer.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// The writer lives only for its own statement, so its destructor has run before the captured text
// is returned.
std::string CardOf(const std::string &recordBytes, bool withSalary)
{
    CapturedOutput out;
    VcardWriter(out.Stream(), withSalary).WriteRecord(RecordOf(recordBytes));
    return out.Text();
}

// What the reader makes of `text`: per card its line, its five texts, its warnings or refusal.
struct Read {
    // The first line is 1. A refusal of stray text carries the line where that text begins.
    std::int64_t Line;
    // Name, city, street address, telephone and salary, in this order; those left out of an
    // expected list are empty.
    std::array<std::string, 5> Texts;
    std::vector<std::string> Warnings;
    // Stays empty for a card that was read, so it tells a read card from a refused one.
    std::string Refusal;
    bool operator==(const Read &) const = default;
};

// Lets GoogleTest show both sides of a failed comparison in words instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Read &read)
{
    out << "line " << read.Line << " [";
    for (const std::string &text : read.Texts)
        out << "'" << text << "' ";
    for (const std::string &warning : read.Warnings)
        out << "warning '" << warning << "' ";
    return out << "] refused '" << read.Refusal << "'";
}

// With pieces of 7 octets even BEGIN:VCARD arrives in two parts, so the reader has to carry
// unfinished lines from one piece to the next.
std::vector<Read> CardsOf(const std::string &text, std::size_t piece = 7, std::string *notTaken = nullptr)
{
    PiecewiseSource source(text, piece);
    VcardReader reader(source, 100);
    std::vector<Read> cards;
    // Next() gives null after the last card. Refused cards come back as cards too, with Refusal
    // filled, so the loop goes on past them.
    while (const VcardCard *card = reader.Next())
        cards.push_back({card->Line, card->Texts, card->Warnings, card->Refusal});
    if (notTaken)
        *notTaken = reader.NotTaken();
    return cards;
}

}  // namespace

TEST(VcardWriter, ACardNamesFamilyFirstAndEscapesItsTexts)
{
    // A name of two words is split at the space into family and given name for N, while FN keeps
    // it whole. Commas, semicolons and backslashes in the street are escaped so that they do not
    // read as separators; the bare semicolons part the fields of ADR.
    EXPECT_EQ(CardOf(RecordBytes("Kov\xE1" "cs B\xE9la", "Gy\xF5r", "F\xF5 u. 1, 2; a\\b", "+36 1", -1500), true),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Kovács Béla\r\nN:Kovács;Béla;;;\r\n"
              "ADR:;;Fő u. 1\\, 2\\; a\\\\b;Győr;;;\r\nTEL;VALUE=text:+36 1\r\n"
              "X-KOVIRDA-SALARY:-1500\r\nEND:VCARD\r\n");
    // One word, or three, is not split; the salary stays out unless asked for.
    const std::pair<std::string, std::string> names[] = {
        {"Cher", "N:Cher;;;;\r\n"}, {"Nagy Kis Jen\xF5", "N:Nagy Kis Jenő;;;;\r\n"}, {" Lead", "N: Lead;;;;\r\n"},
        {"Line\r\nend", "N:Line\\nend;;;;\r\n"}};
    for (const auto &[name, n] : names) {
        // City and street are empty and the salary is 5, so only the name varies between the
        // cases, and a missing salary line is the work of the flag.
        const std::string card = CardOf(RecordBytes(name, "", "", "1", 5), false);
        EXPECT_NE(card.find(n), std::string::npos) << card;
        EXPECT_EQ(card.find("SALARY"), std::string::npos);
    }
}

TEST(VcardWriter, LongLinesFoldAt75OctetsWithoutPartingACharacter)
{
    // 80 characters of one octet in the record become 160 octets of UTF-8 in the card.
    const std::string card = CardOf(RecordBytes("", std::string(80, '\xF5'), std::string(50, 'a'), "1", 0), false);
    std::size_t lines = 0;
    std::string unfolded;
    for (std::size_t at = 0; at < card.size();) {
        const std::size_t end = card.find("\r\n", at);
        // The line is taken without its CRLF, as the limit of 75 octets does not count the line
        // end.
        const std::string line = card.substr(at, end - at);
        EXPECT_LE(line.size(), 75U) << line;
        // For a folded line the check skips the added space and looks at the text's first octet,
        // which must not be the later part of a UTF-8 character.
        EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80U) << line;
        unfolded += line[0] == ' ' ? line.substr(1) : (unfolded.empty() ? "" : "\n") + line;
        at = end + 2;
        ++lines;
    }
    // Six lines for BEGIN, VERSION, FN, N, TEL and END, and three for the address. Its 57 octets
    // before the city leave room for nine ő; the next line takes 37 after its space, and the third
    // the other 34 with the semicolons.
    EXPECT_EQ(lines, 9U);  // the address, of 220 octets, on three
    std::string city;
    for (int i = 0; i < 80; ++i)
        city += "ő";
    EXPECT_NE(unfolded.find("ADR:;;" + std::string(50, 'a') + ";" + city + ";;;\n"), std::string::npos);
}

TEST(VcardReader, TakesTheNameTelephoneAddressAndSalaryOfEachCard)
{
    const std::vector<std::pair<std::string, std::vector<Read>>> cases = {
        {"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Kovács Béla\r\nN:Kovács;Béla;;;\r\nADR:;;Fő u. 1\\, 2\\; a\\\\b;Győr;;;\r\n"
         "TEL;VALUE=text:+36 1\r\nX-KOVIRDA-SALARY:-1500\r\nEND:VCARD\r\n",
         {{1, {"Kovács Béla", "Győr", "Fő u. 1, 2; a\\b", "+36 1", "-1500"}, {}, ""}}},
        // Folded lines (a space or a tab), LF line ends, lower-case names, groups, a tel: URI, no FN.
        {"\nbegin:vcard\nversion:3.0\nn:Nagy;Ilona\n  Mária;;;\nitem1.tel;type=HOME:tel:06\n\t1 234\n"
         "item1.X-ABLabel:home\nadr;type=work:;Room 5;Kossuth tér 1.;Pécs;;7621;HU\nend:vcard\n",
         {{2, {"Nagy Ilona Mária", "Pécs", "Kossuth tér 1.", "061 234", ""}, {}, ""}}},
        // Several telephones: the cell one, and the others named; else the first.
        {"BEGIN:VCARD\nFN:A\nTEL;TYPE=work:1\nTEL;TYPE=\"voice,cell\":2\nTEL:3\nEND:VCARD\n"
         "BEGIN:VCARD\nFN:B\nTEL;TYPE=work:4\nTEL;HOME:5\nEND:VCARD\n"
         "BEGIN:VCARD\nFN:C\nTEL;CELL:6\nEND:VCARD\n",
         {{1, {"A", "", "", "2", ""}, {"the mobile telephone '2' taken, left out '1', '3'"}, ""},
          {7, {"B", "", "", "4", ""}, {"the first telephone '4' taken, left out '5'"}, ""},
          {12, {"C", "", "", "6", ""}, {}, ""}}},
        // A byte order mark before the first line, as Windows' editors save; one later is text.
        {"\xEF\xBB\xBF" "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", {{1, {"A", "", "", "", ""}, {}, ""}}},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(CardsOf(text), expected) << text;
        // Run again with the text in one piece, which must give the same cards as pieces of 7.
        EXPECT_EQ(CardsOf(text, 1 << 20), expected) << text;
    }
}

TEST(VcardReader, WhatCannotBeReadIsRefusedWhereItStands)
{
    // Expected both for the parameter ENCODING=QUOTED-PRINTABLE and for the bare QUOTED-PRINTABLE,
    // whichever of N and FN carries it.
    const std::string qp = "quoted-printable text (of vCard 2.1) is not read; export the contacts as vCard 3.0 or 4.0";
    const std::vector<std::pair<std::string, std::vector<Read>>> cases = {
        {"", {{1, {}, {}, "no vCard in the input: BEGIN:VCARD expected"}}},
        {"\r\n\r\n", {{1, {}, {}, "no vCard in the input: BEGIN:VCARD expected"}}},
        {"Név,Város\r\nx\r\nBEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n",
         {{1, {}, {}, "not a vCard: BEGIN:VCARD expected"}, {3, {"A", "", "", "", ""}, {}, ""}}},
        {"BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE:Kov=C3=A1cs\nEND:VCARD\n", {{1, {}, {}, qp}}},
        {"BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE:x=\n=41\nEND:VCARD\n", {{1, {}, {}, qp}}},
        {"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-2:x\nEND:VCARD\n",
         {{1, {}, {}, "text in the 'ISO-8859-2' character set (of vCard 2.1) is not read; export the contacts as "
                      "vCard 3.0 or 4.0"}}},
        {"\r\n\xEF\xBB\xBF" "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", {{2, {}, {}, "not a vCard: BEGIN:VCARD expected"}}},
        {"BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\n",
         {{1, {"A"}, {}, "the card does not end: END:VCARD missing before line 3"},
          {3, {"B", "", "", "", ""}, {}, ""},
          {6, {"C"}, {}, "the card does not end: END:VCARD missing at the end of the input"}}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CardsOf(text), expected) << text;
}

TEST(VcardReader, HostileInputIsReadInBoundedMemoryAndTextsTooLongAreMarkedCut)
{
    // A photo of megabytes is skipped; a name longer than is kept is cut and marked so; a card of
    // a hundred thousand telephones names only a few of them.
    std::string text = "BEGIN:VCARD\r\nPHOTO;ENCODING=b:" + std::string(5'000'000, 'Q') + "\r\nFN:" +
                       std::string(300, 'n') + "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:many\r\n";
    for (int i = 0; i < 100'000; ++i)
        text += "TEL:" + std::to_string(i) + "\r\n";
    text += "EMAIL:a@b\r\nEND:VCARD\r\n";
    // The photo's line runs over more than 70 of these pieces, and must be skipped without being
    // held whole.
    PiecewiseSource source(text, 1 << 16);
    VcardReader reader(source, 100);
    const VcardCard *first = reader.Next();
    ASSERT_NE(first, nullptr);
    // The first 100 of the 300 octets are kept, the limit given to the reader, and Cut has the
    // same index as the text it marks.
    EXPECT_EQ(first->Texts[0], std::string(100, 'n'));
    EXPECT_TRUE(first->Cut[0]);
    const VcardCard *second = reader.Next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Line, 5);
    EXPECT_EQ(second->Texts[3], "0");
    // All the telephones share one warning, whose length stays small however many there are: the
    // first seven left out are named, the others counted.
    ASSERT_EQ(second->Warnings.size(), 1U);
    EXPECT_EQ(second->Warnings[0],
              "the first telephone '0' taken, left out '1', '2', '3', '4', '5', '6', '7' and 99,992 more");
    EXPECT_EQ(reader.Next(), nullptr);
    // The names of the properties passed over, in order of appearance across both cards; it is
    // asked after Next() has returned null.
    EXPECT_EQ(reader.NotTaken(), "PHOTO, EMAIL");
}
