/*
 * Checks how a --columns mapping is read, how it is matched against a header row, and what is said
 * when a header does not fit. Two helpers turn results into one line of text, so each test is a
 * table of inputs and expected strings, with errors compared word for word. A mapping is first
 * parsed into names or positions, then resolved into zero-based column indexes, either through a
 * header or directly. The five fields keep one order throughout: name, city, address, phone,
 * salary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/common/column_map.h"

using namespace kovirda::data;

namespace {

// The mapping in one line: each field's header name or position, "-" where none; or the error.
std::string Parsed(std::string_view text, bool noHeader = false)
{
    // A malformed mapping is reported by an exception, and its text becomes the result, so the
    // tables can list good and bad mappings side by side.
    try {
        const ColumnsAsked asked = ParseColumns(text, noHeader);
        std::string shown;
        // A field carries a name or a position, and a position of 0 means that none was given.
        // Positions are shown as the user counts them, from 1: "1=Név,3=Telefon" gives
        // "#1|-|-|#3|-".
        for (std::size_t field = 0; field < 5; ++field) {
            shown += field ? "|" : "";
            if (asked.Names[field])
                shown += *asked.Names[field];
            else if (asked.Positions[field] > 0)
                shown += "#" + std::to_string(asked.Positions[field]);
            else
                shown += "-";
        }
        return shown;
    } catch (const ColumnsError &error) {
        return std::string("error: ") + error.what();
    }
}

// Each field's column in `header`, "-" where none; or the header's refusal.
std::string Found(std::string_view text, const std::vector<std::string> &header)
{
    std::string problem;
    // The parse stands outside any try block, so a malformed mapping here fails the test as an
    // exception. Only a mapping that parses but does not fit the header comes back through
    // `problem`.
    const FieldColumns columns = ColumnsOfHeader(ParseColumns(text, false), header, problem);
    if (!problem.empty())
        return "refused: " + problem;
    std::string shown;
    // These are zero-based indexes into the header, unlike the positions that Parsed shows.
    for (std::size_t field = 0; field < columns.size(); ++field)
        shown += (field ? "|" : "") + (columns[field] ? std::to_string(*columns[field]) : std::string("-"));
    return shown;
}

}  // namespace

TEST(ColumnMap, ParsesFieldsByCaptionOrEnglishNameWhateverTheCase)
{
    // Spaces around a field and its column name are dropped, and the field's case is ignored. A
    // comma ends a column name only where another field and its equals sign follow: in
    // "utca,HSZ,emelet,ajtó=Utca, házszám,Telefon=Tel" the address column is "Utca, házszám",
    // comma included. A field may be given once, so Név and Name together count as a repeat.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Név=Teljes név,Város=Település,Telefon=Mobil,Fizetés=Bér", "Teljes név|Település|-|Mobil|Bér"},
        {" név = Teljes név , FIZETÉS=Bér", "Teljes név|-|-|-|Bér"},
        {"name=N,city=C,address=A,phone=P,salary=S", "N|C|A|P|S"},
        // The address caption holds commas; so may a header's name.
        {"Utca,hsz,emelet,ajtó=Cím,Név=Ügyfél", "Ügyfél|-|Cím|-|-"},
        {"utca,HSZ,emelet,ajtó=Utca, házszám,Telefon=Tel", "-|-|Utca, házszám|Tel|-"},
        {"Név=Vezeték, utónév,Telefon=Mobil", "Vezeték, utónév|-|-|Mobil|-"},
        {"ŐRÜLT=x", "error: --columns: 'ŐRÜLT' is not a field; the fields are Név, Város, Utca,hsz,emelet,ajtó, "
                    "Telefon and Fizetés (or Name, City, Address, Phone, Salary)"},
        {"Név=A,Name=B", "error: --columns: the field Név is named twice"},
        {"Név", "error: --columns: 'Név' is not FIELD=NAME (Név=Teljes név)"},
        {"", "error: --columns: '' is not FIELD=NAME (Név=Teljes név)"},
        {"Név=", "error: --columns: no column name for Név"},
        {"1=Név", "error: --columns: columns by position ('1=Név') go with --no-header"},
        {"Név=\x1b[2J", "\x1b[2J|-|-|-|-"},  // kept as given; messages quote it visibly
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Parsed(text), expected) << text;
}

TEST(ColumnMap, ParsesPositionsWithNoHeader)
{
    // Both ends of the range are tried: 64 is accepted, while 0 and 65 are refused. Here the
    // number stands on the left and the field on the right, the reverse of the mapping by name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1=Név,3=Telefon", "#1|-|-|#3|-"},
        {"5=Name, 2 = fizetés,64=Utca,hsz,emelet,ajtó", "#5|-|#64|-|#2"},
        {"0=Név", "error: --columns: the position '0' is not one of 1 to 64"},
        {"65=Név", "error: --columns: the position '65' is not one of 1 to 64"},
        {"1=Név,2=név", "error: --columns: the field Név is named twice"},
        {"Név=Teljes név", "error: --columns: with --no-header, columns are named by position (1=Név), not "
                           "'Név=Teljes név'"},
        {"1=Kor", "error: --columns: 'Kor' is not a field; the fields are Név, Város, Utca,hsz,emelet,ajtó, "
                  "Telefon and Fizetés (or Name, City, Address, Phone, Salary)"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Parsed(text, true), expected) << text;

    // Positions count from 1 and the resulting columns from 0, so 3=Telefon becomes column 2.
    const FieldColumns inOrder = ColumnsByPosition(ParseColumns("1=Név,3=Telefon", true));
    EXPECT_EQ(inOrder[0], 0u);
    EXPECT_EQ(inOrder[1], std::nullopt);
    EXPECT_EQ(inOrder[3], 2u);
    // With nothing asked, the five fields are the first five columns in order, not five absent
    // ones.
    const FieldColumns five = ColumnsByPosition({});
    for (std::size_t field = 0; field < five.size(); ++field)
        EXPECT_EQ(five[field], field);
}

TEST(ColumnMap, FindsTheNamesInTheHeaderWhateverTheirCaseAndSpaces)
{
    // The second cell has outer spaces and capitals, yet it must match "Teljes név" at index 1.
    // Refusals quote the cells as they stand, spaces included.
    const std::vector<std::string> bank = {"Ügyfélszám", " TELJES NÉV ", "Település", "Megjegyzés", "mobil", "Bér"};
    // Since case is ignored, "Név" and "NÉV" are the same name. A mapping that asks for "név" is
    // then ambiguous and is refused, rather than settled by taking the first.
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
        {"Név=Teljes név,Város=település,Telefon=Mobil,Fizetés=BÉR", bank, "1|2|-|4|5"},
        {"Név=ügyfélszám", bank, "0|-|-|-|-"},
        {"Név=Ő", {"ő"}, "0|-|-|-|-"},
        {"Név=Teljes név,Telefon=Telefon", bank,
         "refused: the header has no column 'Telefon' (for Telefon); its columns: 'Ügyfélszám', ' TELJES NÉV ', "
         "'Település', 'Megjegyzés', 'mobil', 'Bér'"},
        {"Név=név", {"Név", "NÉV"},
         "refused: the header has 2 columns named 'név' (for Név); name one that it holds once"},
        // Accents are letters of their own: Varos is not Város.
        {"Város=Varos", {"Város"}, "refused: the header has no column 'Varos' (for Város); its columns: 'Város'"},
    };
    for (const auto &[text, header, expected] : cases)
        EXPECT_EQ(Found(text, header), expected) << text;
}

TEST(ColumnMap, AForeignHeaderIsRefusedWithTheColumnsThatWouldReadIt)
{
    const std::string wanted = "the first row must be the header H";
    // An empty diagnosis makes the message list the header's cells; a given one, such as "found
    // 6", takes the place of that list. The suggested mapping holds only the fields that were
    // recognised: Megjegyzés is left out, and so is the address when no cell matches it. The
    // suggestion trims names, so ' CITY ' is offered as CITY.
    const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
        {{"Teljes név", "Település", "Cím", "Mobil", "Bér", "Megjegyzés"}, "",
         "; it holds 'Teljes név', 'Település', 'Cím', 'Mobil', 'Bér', 'Megjegyzés'; try --columns "
         "'Név=Teljes név,Város=Település,Utca,hsz,emelet,ajtó=Cím,Telefon=Mobil,Fizetés=Bér'"},
        {{"name", " CITY ", "Phone", "Salary"}, "",
         "; it holds 'name', ' CITY ', 'Phone', 'Salary'; try --columns "
         "'Név=name,Város=CITY,Telefon=Phone,Fizetés=Salary'"},
        // A name --columns could not carry is not guessed; nothing known at all, the way is told.
        {{"Ügyfél's név", "x"}, "",
         "; it holds 'Ügyfél's név', 'x'; name the columns to read with --columns 'Név=NAME,Telefon=NAME,…'"},
        {{"Kovács Ödön", "Győr", "Árpád út 12.", "96-123", "450000"}, "",
         "; it holds 'Kovács Ödön', 'Győr', 'Árpád út 12.', '96-123', '450000'; if it is a record, not a header, "
         "try --no-header"},
        {{"", "Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"}, "found 6",
         "; found 6; try --columns 'Név=Név,Város=Város,Utca,hsz,emelet,ajtó=Utca,hsz,emelet,ajtó,Telefon=Telefon,"
         "Fizetés=Fizetés'"},
    };
    for (const auto &[header, diagnosis, expected] : cases)
        EXPECT_EQ(ForeignHeader(wanted, diagnosis, header), wanted + expected);
}

TEST(ColumnMap, ExtraColumnsAreNamedWhereTheyStand)
{
    // Extras are named only when the five captions all appear, exactly spelled and in their usual
    // order. A reordered header gives an empty answer, and so does one with a lower-case "név",
    // even though it has an extra "x". A single extra is quoted alone; several in one place are
    // counted first.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"", "Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"}, "an extra column '' before Név"},
        {{"Név", "Város", "Megjegyzés", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"},
         "an extra column 'Megjegyzés' before Utca,hsz,emelet,ajtó"},
        {{"id", "Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés", "x", "y"},
         "an extra column 'id' before Név and 2 extra columns 'x', 'y' after Fizetés"},
        {{"Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"}, ""},
        {{"Név", "Város", "Telefon", "Fizetés", "Utca,hsz,emelet,ajtó"}, ""},
        {{"név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés", "x"}, ""},
    };
    for (const auto &[header, expected] : cases)
        EXPECT_EQ(ExtraColumns(header), expected) << header.size();
}
