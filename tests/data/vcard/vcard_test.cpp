/*
 * Checks the text a VcardWriter makes of records, and the fields, warnings and refusals a
 * VcardReader makes of vCard text. The writer tests turn record bytes into records, write them to
 * a captured output and compare the text or the UIDs found in it. The reader tests hand text to a
 * PiecewiseSource, call Next() until it returns null and compare what was gathered. Two of them
 * run each case with small and with large pieces, since the result must not depend on where the
 * input is cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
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

// The writer is a temporary, destroyed at the end of its statement, so the text is taken only
// after its destructor has run.
std::string CardOf(const std::string &recordBytes, bool withSalary, VcardVersion version = VcardVersion::V3)
{
    CapturedOutput out;
    VcardWriter(out.Stream(), withSalary, version).WriteRecord(RecordOf(recordBytes));
    return out.Text();
}

// The UID of each card a writer writes of `records`, in order.
std::vector<std::string> UidsOf(const std::vector<std::string> &records)
{
    // One writer takes all the records, so a UID that depended on an earlier record would show
    // here. Equal records give equal entries, none dropped, so the result has one UID per record
    // written.
    CapturedOutput out;
    VcardWriter writer(out.Stream(), false);
    for (const std::string &record : records)
        writer.WriteRecord(RecordOf(record));
    std::vector<std::string> uids;
    const std::string text = out.Text();
    // The leading line end makes the match start at a line of its own, so the same words inside
    // another property's text are not taken for a UID.
    constexpr std::string_view Head = "\r\nUID:urn:uuid:";
    // The end is searched from at + 2 to step over the line end that opens Head. With a match at
    // 10, the UID starts at 25, as Head has 15 characters, and a line end at 61 gives 61 - 10 - 15
    // = 36 characters. A UID line has 49 octets, under the 75 at which lines fold, so it is found
    // whole.
    for (std::size_t at = text.find(Head); at != std::string::npos; at = text.find(Head, at + 1))
        uids.push_back(text.substr(at + Head.size(), text.find("\r\n", at + 2) - at - Head.size()));
    return uids;
}

// What the reader makes of `text`: per card its line, its five texts, its warnings or refusal.
struct Read {
    // Counts from 1: the line of the card's BEGIN:VCARD, or the first line of text that is no
    // card. Input without any card gives 1.
    std::int64_t Line;
    // In the order name, city, street address, telephone, salary. A shorter list in an expected
    // value leaves the others empty.
    std::array<std::string, 5> Texts;
    std::vector<std::string> Warnings;
    // Empty when the card was read. A refused card can still carry the texts taken before the
    // refusal.
    std::string Refusal;
    // Compares all four members, so warnings must agree in wording, number and order.
    bool operator==(const Read &) const = default;
};

// GoogleTest prints a failed comparison with this operator, which it finds because it stands in
// the same namespace as Read. The quotes make empty texts and outer spaces visible.
std::ostream &operator<<(std::ostream &out, const Read &read)
{
    out << "line " << read.Line << " [";
    for (const std::string &text : read.Texts)
        out << "'" << text << "' ";
    for (const std::string &warning : read.Warnings)
        out << "warning '" << warning << "' ";
    return out << "] refused '" << read.Refusal << "'";
}

// The default piece of 7 is shorter than BEGIN:VCARD, so property names, line ends and characters
// of several octets can fall across two pieces.
std::vector<Read> CardsOf(const std::string &text, std::size_t piece = 7, std::string *notTaken = nullptr)
{
    PiecewiseSource source(text, piece);
    // The 100 is the length a text is kept to; the cases compared through this function stay below
    // it.
    VcardReader reader(source, 100);
    std::vector<Read> cards;
    // The fields are copied out of the card before Next() is called again, so the result outlives
    // both the card and the reader.
    while (const VcardCard *card = reader.Next())
        cards.push_back({card->Line, card->Texts, card->Warnings, card->Refusal});
    // Asked after the last card, when the reader has seen the whole input.
    if (notTaken)
        *notTaken = reader.NotTaken();
    return cards;
}

}  // namespace

TEST(VcardWriter, ACardNamesFamilyFirstAndEscapesItsTexts)
{
    // Record bytes hold one octet a character, \xF5 for ő, while the expected card is UTF-8. The
    // literal is split after \xE1 because the c that follows is a hexadecimal digit and would be
    // read as part of the escape.
    const std::string record = RecordBytes("Kov\xE1" "cs B\xE9la; ifj.", "Gy\xF5r", "F\xF5 u. 1, 2; a\\b", "+36 1", -1500);
    // Taken from the writer itself, so this test fixes only where the UID line stands; the next
    // test fixes its value. The same line is expected in both versions of the card.
    const std::string uid = "UID:urn:uuid:" + UidsOf({record})[0] + "\r\n";
    // 3.0 escapes a semicolon in every text; 4.0's FN has no \; in its grammar.
    EXPECT_EQ(CardOf(record, true),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kovács Béla\\; ifj.\r\nN:Kovács Béla\\; ifj.;;;;\r\n"
              "ADR;TYPE=home:;;Fő u. 1\\, 2\\; a\\\\b;Győr;;;\r\nTEL:+36 1\r\n" + uid +
              "X-KOVIRDA-SALARY:-1500\r\nEND:VCARD\r\n");
    // The salary is left out here because withSalary is false, not because the version is 4.0.
    EXPECT_EQ(CardOf(record, false, VcardVersion::V4),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Kovács Béla; ifj.\r\nN:Kovács Béla\\; ifj.;;;;\r\n"
              "ADR;TYPE=home:;;Fő u. 1\\, 2\\; a\\\\b;Győr;;;\r\nTEL;VALUE=text;TYPE=voice:+36 1\r\n" + uid +
              "END:VCARD\r\n");
    // One word, or three, is not split; the salary stays out unless asked for.
    const std::pair<std::string, std::string> names[] = {
        {"Cher", "N:Cher;;;;\r\n"}, {"Nagy Kis Jen\xF5", "N:Nagy Kis Jenő;;;;\r\n"}, {" Lead", "N: Lead;;;;\r\n"},
        {"Line\r\nend", "N:Line\\nend;;;;\r\n"}};
    for (const auto &[name, n] : names) {
        // The salary of 5 is not zero, so its absence comes from the flag alone. In the last name
        // the CR and LF become one \n escape, which keeps the text from ending its line and
        // starting a property.
        const std::string card = CardOf(RecordBytes(name, "", "", "1", 5), false);
        EXPECT_NE(card.find(n), std::string::npos) << card;
        EXPECT_EQ(card.find("SALARY"), std::string::npos);
    }
}

TEST(VcardWriter, TheUidIsTheNameBasedUuidOfTheNameAndTelephone)
{
    const std::vector<std::string> uids =
        UidsOf({RecordBytes("Kiss Anna", "Pécs", "Fő u. 1.", "06 30 123 4567", 1),
                // The same person: another address and salary, spaces, the number written otherwise.
                RecordBytes(" Kiss  Anna ", "Eger", "", "+36 (30) 123-4567", 2),
                RecordBytes("Kiss Anna", "Pécs", "Fő u. 1.", "06 30 123 4568", 1),
                RecordBytes("Kiss Anne", "Pécs", "Fő u. 1.", "06 30 123 4567", 1),
                // Alike in name and telephone to the first: the same person, the same UID.
                RecordBytes("Kiss Anna", "Pécs", "Fő u. 1.", "06 30 123 4567", 1)});
    // Stops the test here on a wrong count, since the lines below index up to 4.
    ASSERT_EQ(uids.size(), 5U);
    // Python's uuid.uuid5 of "Kiss Anna\n301234567" in the program's namespace for contacts.
    EXPECT_EQ(uids[0], "e7ba58d4-44c2-5204-add9-9f6f1ae9a23a");
    // Both records come down to the same name and number: the spaces around and between the words
    // shrink to "Kiss Anna", and 06 30 123 4567 and +36 (30) 123-4567 lose their punctuation and
    // their 06 or 36, leaving 301234567.
    EXPECT_EQ(uids[1], uids[0]);
    EXPECT_NE(uids[2], uids[0]);  // another telephone
    EXPECT_NE(uids[3], uids[0]);  // another name
    EXPECT_NE(uids[3], uids[2]);
    EXPECT_EQ(uids[4], uids[0]);
    // In the 8-4-4-4-12 form, index 14 opens the third group and holds the version, 5 for a
    // name-based UUID with SHA-1; index 19 opens the fourth and holds the variant, one of 8, 9, a
    // or b. The size is tested first so that both indices are in range.
    for (const std::string &uid : uids)
        EXPECT_TRUE(uid.size() == 36 && uid[14] == '5' && std::string("89ab").find(uid[19]) != std::string::npos) << uid;
    // A new writer with this one record gives the same UID, so neither the writer nor the records
    // before it enter into the value.
    EXPECT_EQ(UidsOf({RecordBytes("Kiss Anna", "", "", "+36301234567", 1)})[0], uids[0]);
}

TEST(VcardWriter, LongLinesFoldAt75OctetsWithoutPartingACharacter)
{
    // Each \xF5 becomes ő, two octets in UTF-8, so the city of 80 characters takes 160 octets and
    // has to run over several lines.
    const std::string card = CardOf(RecordBytes("", std::string(80, '\xF5'), std::string(50, 'a'), "1", 0), false);
    std::size_t lines = 0;
    std::string unfolded;
    // Relies on a CRLF after every line, the last too: end + 2 is then the start of the next line
    // or the size of the card, which ends the loop.
    for (std::size_t at = 0; at < card.size();) {
        const std::size_t end = card.find("\r\n", at);
        const std::string line = card.substr(at, end - at);
        EXPECT_LE(line.size(), 75U) << line;
        // Looks at the first octet after the fold's space. In UTF-8 the octets after a character's
        // first have the form 10xxxxxx, so one of them here would mean the fold fell inside a
        // character; ő is C5 91, and 91 & C0 is 80.
        EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80U) << line;
        // Undoes the folding: a line that starts with a space loses it and joins the one before,
        // and other lines are set apart by a bare \n.
        unfolded += line[0] == ' ' ? line.substr(1) : (unfolded.empty() ? "" : "\n") + line;
        at = end + 2;
        ++lines;
    }
    // BEGIN, VERSION, FN, N, TEL, UID and END take one line each, the address four. With 67 octets
    // before the city, the first line has room for four ő, the next two for 37 each after their
    // space, and the fourth takes the last two and the semicolons.
    EXPECT_EQ(lines, 11U);  // the address, of 236 octets, on four
    std::string city;
    for (int i = 0; i < 80; ++i)
        city += "ő";
    // The closing \n makes sure nothing follows the three semicolons in the property.
    EXPECT_NE(unfolded.find("ADR;TYPE=home:;;" + std::string(50, 'a') + ";" + city + ";;;\n"), std::string::npos);
}

TEST(VcardReader, TakesTheNameTelephoneAddressAndSalaryOfEachCard)
{
    // In the second case the fold takes away one space or tab only: of the two before Mária the
    // second stays as the space between the given names, while 06 and 1 234 join as 061 234. The
    // tel: scheme is dropped, and without FN the name is put together from N, family first. The
    // postal code goes before the city; the address parts with no field of their own are named in
    // a warning. A quoted list of types counts like separate ones.
    const std::vector<std::pair<std::string, std::vector<Read>>> cases = {
        {"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Kovács Béla\r\nN:Kovács;Béla;;;\r\nADR:;;Fő u. 1\\, 2\\; a\\\\b;Győr;;;\r\n"
         "TEL;VALUE=text:+36 1\r\nX-KOVIRDA-SALARY:-1500\r\nEND:VCARD\r\n",
         {{1, {"Kovács Béla", "Győr", "Fő u. 1, 2; a\\b", "+36 1", "-1500"}, {}, ""}}},
        // Folded lines (a space or a tab), LF line ends, lower-case names, groups, a tel: URI, no FN.
        {"\nbegin:vcard\nversion:3.0\nn:Nagy;Ilona\n  Mária;;;\nitem1.tel;type=HOME:tel:06\n\t1 234\n"
         "item1.X-ABLabel:home\nadr;type=work:;Room 5;Kossuth tér 1.;Pécs;;7621;HU\nend:vcard\n",
         {{2, {"Nagy Ilona Mária", "7621 Pécs", "Kossuth tér 1.", "061 234", ""},
           {"left out of the address: extended address 'Room 5', country 'HU'"}, ""}}},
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
        // 1 << 20 is larger than any text here, so each case also goes through uncut.
        EXPECT_EQ(CardsOf(text, 1 << 20), expected) << text;
    }
}

// Cards shaped as the phones and programs people have write them, written here from their
// formats: what each becomes.
TEST(VcardReader, CardsAsPhonesAndAddressBooksWriteThem)
{
    // In the first case Á is C3 81, with a soft line break between the two octets, so lines must
    // be joined before the character set is decoded. The note's unknown set does no harm, as the
    // note is not taken. A label belongs to the telephone of its group whether it comes before or
    // after it. With FN and N both empty, the first part of ORG becomes the name. A mobile
    // telephone is taken, or a preferred one, or else the first. Address warnings come before the
    // telephone warning.
    const std::vector<std::tuple<std::string, std::string, std::vector<Read>>> cases = {
        {"Android: 2.1, quoted-printable UTF-8 with soft line breaks, bare types, a dropped note in "
         "quoted-printable of an unknown character set",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Kov=C3=A1cs;B=C3=A9la;;;\r\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Kov=C3=A1cs B=C3=A9la=20=C3=\r\n=81rp=C3=A1d\r\n"
         "TEL;HOME:06 1 234 5678\r\nTEL;CELL;PREF:+36 30 123 4567\r\n"
         "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;F=C5=91 utca 1.;Gy=C5=91r;;9021;\r\n"
         "NOTE;CHARSET=X-UNKNOWN;ENCODING=QUOTED-PRINTABLE:=FF=\r\n=FE\r\n"
         "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;B=C3=A9la;1;;;;;;;;;;;;;\r\nEND:VCARD\r\n",
         {{1, {"Kovács Béla Árpád", "9021 Győr", "Fő utca 1.", "+36 30 123 4567", ""},
           {"the mobile telephone '+36 30 123 4567' taken, left out '06 1 234 5678'"}, ""}}},
        {"iPhone: 3.0, a UTF-8 byte order mark, the mobile telephone only labelled so, in a group",
         "\xEF\xBB\xBF" "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.1//EN\r\n"
         "N:Kiss;Péter;;;\r\nFN:Kiss Péter\r\nitem1.TEL:+36 1 222 3333\r\nitem1.X-ABLabel:_$!<Home>!$_\r\n"
         "item2.X-ABLabel:_$!<Mobile>!$_\r\nitem2.TEL:+36 20 111 2222\r\n"
         "item3.ADR;type=HOME;type=pref:;;Rákóczi út 5.;Eger;;3300;Magyarország\r\nitem3.X-ABADR:hu\r\n"
         "END:VCARD\r\n",
         {{1, {"Kiss Péter", "3300 Eger", "Rákóczi út 5.", "+36 20 111 2222", ""},
           {"left out of the address: country 'Magyarország'",
            "the mobile telephone '+36 20 111 2222' taken, left out '+36 1 222 3333'"}, ""}}},
        {"Google Contacts: 3.0, the preferred of several telephones, a company card with no FN or N",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Szűcs Réka\r\nN:Szűcs;Réka;;;\r\nTEL;TYPE=HOME:+36 1 123\r\n"
         "TEL;TYPE=WORK,pref:+36 1 999\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:;;;;\r\nORG:Példa Nyomda Kft.;Számlázás\r\n"
         "TEL;TYPE=WORK:+36 1 555 6666\r\nEND:VCARD\r\n",
         {{1, {"Szűcs Réka", "", "", "+36 1 999", ""},
           {"the preferred telephone '+36 1 999' taken, left out '+36 1 123'"}, ""},
          {8, {"Példa Nyomda Kft.", "", "", "+36 1 555 6666", ""}, {}, ""}}},
        {"Thunderbird: 4.0, VALUE=TEXT, PREF=1, a tel: URI",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Fekete Zsófia\r\nTEL;VALUE=TEXT;TYPE=work:+36 1 222 3333\r\n"
         "TEL;VALUE=uri;PREF=1;TYPE=home:tel:+36-1-666-7777\r\nADR:;;Váci utca 9.;Vác;;2600;\r\nEND:VCARD\r\n",
         {{1, {"Fekete Zsófia", "2600 Vác", "Váci utca 9.", "+36-1-666-7777", ""},
           {"the preferred telephone '+36-1-666-7777' taken, left out '+36 1 222 3333'"}, ""}}},
        {"Outlook: 2.1, Windows-1250 in quoted-printable, a PO box",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;LANGUAGE=hu;CHARSET=Windows-1250:T\xF3th;Anna\r\n"
         "FN;CHARSET=windows-1250;ENCODING=QUOTED-PRINTABLE:T=F3th Anna\r\nTEL;WORK;VOICE:(06 1) 444-5555\r\n"
         "ADR;WORK;CHARSET=Windows-1250:Pf. 12;;Szab\xF3 Ervin t\xE9r 1.;Budapest;;1088;Magyarorsz\xE1g\r\n"
         "END:VCARD\r\n",
         {{1, {"Tóth Anna", "1088 Budapest", "Szabó Ervin tér 1.", "(06 1) 444-5555", ""},
           {"left out of the address: PO box 'Pf. 12', country 'Magyarország'"}, ""}}},
        {"Nextcloud and DAVx5: 3.0 in ISO-8859-2, folded, a UID and a revision",
         "BEGIN:VCARD\nVERSION:3.0\nUID:4a1b-77\nFN;CHARSET=ISO-8859-2:Sz\xE9kely \xD5rs\nTEL;TYPE=cell:06 7\n 0 111 2222\n"
         "REV:20240101T000000Z\nEND:VCARD\n",
         {{1, {"Székely Őrs", "", "", "06 70 111 2222", ""}, {}, ""}}},
        {"Evolution: 3.0, typed ADR with a region, X-EVOLUTION properties",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Molnár Ede\r\nN:Molnár;Ede;;;\r\nX-EVOLUTION-FILE-AS:Molnár\\, Ede\r\n"
         "TEL;TYPE=HOME,VOICE:+36 62 123 456\r\nADR;TYPE=HOME:;;Tisza L. krt. 2.;Szeged;Csongrád;6720;\r\n"
         "END:VCARD\r\n",
         {{1, {"Molnár Ede", "6720 Szeged", "Tisza L. krt. 2.", "+36 62 123 456", ""},
           {"left out of the address: region 'Csongrád'"}, ""}}},
    };
    for (const auto &[producer, text, expected] : cases) {
        // The producer's description is printed on failure, as the texts are long.
        EXPECT_EQ(CardsOf(text), expected) << producer;
        EXPECT_EQ(CardsOf(text, 1 << 20), expected) << producer;
    }
}

TEST(VcardReader, WhatCannotBeReadIsRefusedWhereItStands)
{
    const std::vector<std::pair<std::string, std::vector<Read>>> cases = {
        {"", {{1, {}, {}, "no vCard in the input: BEGIN:VCARD expected"}}},
        {"\r\n\r\n", {{1, {}, {}, "no vCard in the input: BEGIN:VCARD expected"}}},
        {"Név,Város\r\nx\r\nBEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n",
         {{1, {}, {}, "not a vCard: BEGIN:VCARD expected"}, {3, {"A", "", "", "", ""}, {}, ""}}},
        // A character set iconv does not know, or text not of it, in what is taken.
        {"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=X-NONE:x\nEND:VCARD\n",
         {{1, {}, {}, "FN is not text in the character set 'X-NONE', or that set is not known"}}},
        {"BEGIN:VCARD\nVERSION:2.1\nFN:A\nTEL;CHARSET=ASCII:\xC3\xA9\nEND:VCARD\n",
         {{1, {"A"}, {}, "TEL is not text in the character set 'ASCII', or that set is not known"}}},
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
    // Pieces of 65,536 octets are far smaller than the photo's line of five million, so no piece
    // holds that line whole.
    PiecewiseSource source(text, 1 << 16);
    VcardReader reader(source, 100);
    // All checks on the first card come before the next call of Next(), so the test does not lean
    // on the pointer staying good after it.
    const VcardCard *first = reader.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Texts[0], std::string(100, 'n'));
    EXPECT_TRUE(first->Cut[0]);
    const VcardCard *second = reader.Next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Line, 5);
    EXPECT_EQ(second->Texts[3], "0");
    ASSERT_EQ(second->Warnings.size(), 1U);
    // One telephone taken, seven named and 99,992 counted make up the 100,000.
    EXPECT_EQ(second->Warnings[0],
              "the first telephone '0' taken, left out '1', '2', '3', '4', '5', '6', '7' and 99,992 more");
    EXPECT_EQ(reader.Next(), nullptr);
    // Gathered over the whole input, not per card: PHOTO comes from the first card and EMAIL from
    // the second.
    EXPECT_EQ(reader.NotTaken(), "PHOTO, EMAIL");
}
