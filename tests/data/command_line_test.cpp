/*
 * Gives argument lists to ParseCommandLine and checks the Request it returns or the message of the
 * UsageError it throws. Accepted lists go through Parse, refused ones through UsageErrorOf, and
 * the larger tests walk a table of cases. Messages are compared whole, so a change to the parser's
 * wording needs the same change here. The lists start at the command, without the program's name.
 */
#include <gtest/gtest.h>

#include "data/command_line.h"

#include <tuple>

using namespace kovirda::data;

namespace {

// Lets a test write the arguments as a braced list. A UsageError is not caught here, so a list
// refused by mistake fails the test that passed it.
Request Parse(std::vector<std::string_view> args)
{
    return ParseCommandLine(args);
}

// Turns a refusal into a string that can be compared. A list accepted by mistake gives
// "(accepted)", which matches none of the expected messages, so the failure shows what happened.
std::string UsageErrorOf(std::vector<std::string_view> args)
{
    try {
        (void)ParseCommandLine(args);
    } catch (const UsageError &error) {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(CommandLine, ExportTakesAFormatADelimiterAndAFile)
{
    // The bare command shows the defaults, which later cases rely on when they leave an option
    // out.
    Request r = Parse({"export"});
    EXPECT_EQ(r.What, Action::Export);
    EXPECT_EQ(r.DataFile, "adatok.dat");
    EXPECT_EQ(r.Format, FileFormat::Csv);
    EXPECT_EQ(r.Delimiter, ',');

    // A value may follow its option as the next argument or after an equals sign, and options may
    // stand before or after the file. These two lists cover both forms and both orders.
    r = Parse({"export", "--format", "jsonl", "other.dat"});
    EXPECT_EQ(r.Format, FileFormat::JsonLines);
    EXPECT_EQ(r.DataFile, "other.dat");

    r = Parse({"export", "x.dat", "--delimiter=;", "--format=csv"});
    EXPECT_EQ(r.Delimiter, ';');
    EXPECT_EQ(r.Format, FileFormat::Csv);
    EXPECT_EQ(r.DataFile, "x.dat");

    // After "--" an argument is a file even if it begins with dashes. The tab shows that a control
    // character can be a delimiter.
    r = Parse({"export", "--delimiter", "\t", "--", "--odd-name.dat"});
    EXPECT_EQ(r.Delimiter, '\t');
    EXPECT_EQ(r.DataFile, "--odd-name.dat");
}

TEST(CommandLine, ImportTakesTheCsvThenTheFile)
{
    Request r = Parse({"import", "people.csv"});
    EXPECT_EQ(r.What, Action::Import);
    EXPECT_EQ(r.Rows, "people.csv");
    EXPECT_EQ(r.DataFile, "adatok.dat");

    // A lone "-" is an argument, not an option: it takes the place of the rows' file, and the next
    // argument is still the data file.
    r = Parse({"import", "--delimiter", ";", "-", "data/adatok.dat"});
    EXPECT_EQ(r.Rows, "-");
    EXPECT_EQ(r.DataFile, "data/adatok.dat");
    EXPECT_EQ(r.Delimiter, ';');
}

TEST(CommandLine, TheCsvsEncodingAndHowRefusalsAreTaken)
{
    Request r = Parse({"export"});
    EXPECT_EQ(r.Encoding, CsvEncoding::Utf8);
    EXPECT_FALSE(r.ByteOrderMark);
    // Naming UTF-8 outright is the same as leaving it out, and unlike windows-1250 it may go with
    // --bom.
    r = Parse({"export", "--bom", "--encoding=utf-8"});
    EXPECT_TRUE(r.ByteOrderMark);
    EXPECT_EQ(r.Encoding, CsvEncoding::Utf8);
    EXPECT_EQ(Parse({"export", "--encoding", "windows-1250"}).Encoding, CsvEncoding::Windows1250);

    r = Parse({"import", "a.csv"});
    EXPECT_FALSE(r.Importing.Strict);
    EXPECT_FALSE(r.Importing.SkipRefused);
    EXPECT_FALSE(r.Importing.SkipDuplicates);
    // Strict and SkipRefused are separate switches and may be set together. Neither turns on
    // SkipDuplicates, and the next list shows the same the other way round.
    r = Parse({"import", "--strict", "--skip-refused", "--encoding", "windows-1250", "a.csv"});
    EXPECT_TRUE(r.Importing.Strict);
    EXPECT_TRUE(r.Importing.SkipRefused);
    EXPECT_FALSE(r.Importing.SkipDuplicates);
    EXPECT_EQ(r.Encoding, CsvEncoding::Windows1250);
    r = Parse({"import", "--skip-duplicates", "-", "a.dat"});
    EXPECT_TRUE(r.Importing.SkipDuplicates);
    EXPECT_FALSE(r.Importing.SkipRefused);
    EXPECT_EQ(r.DataFile, "a.dat");
    // Refused rows are taken alike whatever the rows' format.
    for (const std::string_view rows : {"a.xlsx", "a.ods"}) {
        r = Parse({"import", "--strict", "--skip-refused", rows});
        EXPECT_TRUE(r.Importing.Strict) << rows;
        EXPECT_TRUE(r.Importing.SkipRefused) << rows;
    }
}

TEST(CommandLine, TheOutputFilesExtensionNamesTheFormatUnlessFormatDoes)
{
    // The extension is read without regard to case, so "sub/List.ODS" is a spreadsheet, while
    // Output keeps the name as typed. An explicit --format wins over the extension whichever comes
    // first: "ods" with "list.xlsx" gives Ods. "noext" is accepted only because --format is there.
    // The last row has neither and falls back to CSV.
    const std::tuple<std::vector<std::string_view>, FileFormat, std::string> cases[] = {
        {{"export", "--output", "list.xlsx"}, FileFormat::Xlsx, "list.xlsx"},
        {{"export", "--output=sub/List.ODS"}, FileFormat::Ods, "sub/List.ODS"},
        {{"export", "--output", "a.jsonl"}, FileFormat::JsonLines, "a.jsonl"},
        {{"export", "--output", "a.csv"}, FileFormat::Csv, "a.csv"},
        {{"export", "--output", "Contacts.VCF"}, FileFormat::Vcard, "Contacts.VCF"},
        {{"export", "--format", "vcf", "--with-salary"}, FileFormat::Vcard, ""},
        {{"export", "--format", "ods", "--output", "list.xlsx"}, FileFormat::Ods, "list.xlsx"},
        {{"export", "--output", "noext", "--format=xlsx"}, FileFormat::Xlsx, "noext"},
        {{"export"}, FileFormat::Csv, ""},
    };
    for (const auto &[args, format, output] : cases) {
        const Request r = Parse(args);
        EXPECT_EQ(r.Format, format) << args.back();
        EXPECT_EQ(r.Output, output);
    }
}

TEST(CommandLine, ImportReadsASpreadsheetByItsExtensionAndEverythingElseAsCsv)
{
    // Unlike export, import does not refuse a name it cannot place: "people.jsonl" is read as CSV,
    // as is "-", which has no extension. The extension looked at is that of the rows' file, so
    // "x.dat" after "people.Ods" changes nothing. The last two rows show --format deciding for
    // standard input and against an extension.
    const std::pair<std::vector<std::string_view>, FileFormat> cases[] = {
        {{"import", "people.xlsx"}, FileFormat::Xlsx},
        {{"import", "people.Ods", "x.dat"}, FileFormat::Ods},
        {{"import", "people.csv"}, FileFormat::Csv},
        {{"import", "people.jsonl"}, FileFormat::Csv},
        {{"import", "-"}, FileFormat::Csv},
        {{"import", "phone.vcf"}, FileFormat::Vcard},
        {{"import", "--format", "vcf", "-"}, FileFormat::Vcard},
        {{"import", "--format=csv", "people.ods"}, FileFormat::Csv},
    };
    for (const auto &[args, format] : cases)
        EXPECT_EQ(Parse(args).Format, format) << args.back();
}

// replace reads its rows as import does, takes --strict and --dry-run, and refuses the options
// that would leave rows out.
TEST(CommandLine, ReplaceTakesTheRowsThenTheFile)
{
    Request r = Parse({"replace", "people.ods", "other.dat"});
    EXPECT_EQ(r.What, Action::Replace);
    EXPECT_EQ(r.Rows, "people.ods");
    EXPECT_EQ(r.DataFile, "other.dat");
    EXPECT_EQ(r.Format, FileFormat::Ods);
    EXPECT_FALSE(r.DryRun);

    // With "-" and no --format the rows are CSV, which is why the encoding and the delimiter are
    // accepted here.
    r = Parse({"replace", "--dry-run", "--strict", "--encoding=windows-1250", "--delimiter", ";", "-"});
    EXPECT_TRUE(r.DryRun);
    EXPECT_TRUE(r.Importing.Strict);
    EXPECT_EQ(r.Encoding, CsvEncoding::Windows1250);
    EXPECT_EQ(r.Delimiter, ';');
    EXPECT_EQ(r.Format, FileFormat::Csv);
    EXPECT_EQ(r.DataFile, "adatok.dat");

    // These two options exist for import, so replace explains why it refuses them. The --dry-run
    // case below is the reverse, an option of replace that import refuses with the short message.
    EXPECT_EQ(UsageErrorOf({"replace", "--skip-refused", "-"}),
              "'--skip-refused' is not an option of replace: the records become every row or none, so no row "
              "is left out");
    EXPECT_EQ(UsageErrorOf({"replace", "--skip-duplicates", "-"}),
              "'--skip-duplicates' is not an option of replace: the records become every row or none, so no row "
              "is left out");
    EXPECT_EQ(UsageErrorOf({"import", "--dry-run", "-"}), "'--dry-run' is not an option of import");
    EXPECT_EQ(UsageErrorOf({"replace", "--format", "jsonl", "-"}),
              "unknown format 'jsonl' to import; choose csv, xlsx, ods or vcf");
    EXPECT_EQ(UsageErrorOf({"replace"}), "replace needs the file to read the rows from (- for standard input)");
}

TEST(CommandLine, FindTakesWordsThenTheFileWhereItCannotBeAWord)
{
    // Each row gives the arguments, the text expected and the data file expected. Words are joined
    // with single spaces. The last of several arguments becomes the file where it ends in .dat,
    // but "12/B" stays a word despite its slash. An empty word before "other.dat" leaves the text
    // empty and still lets the file be named. After "--", "-12" is a word and "x.dat" still the
    // file. Once --file names the file, all the other arguments are words, "x.dat" included.
    const std::tuple<std::vector<std::string_view>, std::string, std::string> cases[] = {
        {{"find"}, "", "adatok.dat"},
        {{"find", "kovács"}, "kovács", "adatok.dat"},
        {{"find", "Kovács", "Béla"}, "Kovács Béla", "adatok.dat"},
        {{"find", "06", "30", "123", "4567"}, "06 30 123 4567", "adatok.dat"},
        {{"find", "", "other.dat"}, "", "other.dat"},
        {{"find", "--", "-12", "x.dat"}, "-12", "x.dat"},
        {{"find", "béla", "../data/adatok.dat"}, "béla", "../data/adatok.dat"},
        {{"find", "Fő", "utca", "12/B"}, "Fő utca 12/B", "adatok.dat"},  // a house number is a word
        {{"find", "adatok.dat"}, "adatok.dat", "adatok.dat"},  // one argument is always a word
        {{"find", "--file", "pécs", "béla", "x.dat"}, "béla x.dat", "pécs"},
        {{"find", "béla", "--file=a/b"}, "béla", "a/b"},
    };
    for (const auto &[args, text, file] : cases) {
        const Request r = Parse(args);
        EXPECT_EQ(r.What, Action::Find);
        EXPECT_EQ(r.Text, text);
        EXPECT_EQ(r.DataFile, file);
    }
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_EQ(Parse({"--help"}).What, Action::Help);
    EXPECT_EQ(Parse({"-h"}).What, Action::Help);
    // Help is given even though import lacks its rows' file, which without --help is a usage
    // error.
    EXPECT_EQ(Parse({"import", "--help"}).What, Action::Help);
    EXPECT_EQ(Parse({"--version"}).What, Action::Version);
    EXPECT_EQ(Parse({"check", "f.dat"}).What, Action::Check);
}

TEST(CommandLine, WhatIsNotUnderstoodIsAUsageError)
{
    // A delimiter must not be mistaken for a quote, a line end or a part of a salary.
    const std::string BadDelimiter = "the delimiter must be one ASCII character other than a quote, CR, "
                                     "LF, a digit, a space or one of + - $ x X, not ";
    // The pairs hold a refused list and its exact message. A delimiter is taken from the next
    // argument even if that begins with a dash, so "-" is refused as a delimiter and not as a
    // missing value. A control character is shown as its code, and "é" fails because it is not
    // ASCII. Options that clash are refused in either order: --encoding before --format jsonl
    // gives the same message as --bom after it.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{}, "no command given"},
        {{"list"}, "unknown command 'list'"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"export", "--format", "xml"}, "unknown format 'xml'; choose csv, jsonl, xlsx, ods or vcf"},
        {{"import", "--format", "jsonl", "a.jsonl"}, "unknown format 'jsonl' to import; choose csv, xlsx, ods or vcf"},
        {{"export", "--format", "xlsx"},
         "a spreadsheet is not written to standard output; name the file with --output FILE"},
        {{"export", "--output", "list.txt"},
         "cannot tell the format from the name 'list.txt'; end it in .xlsx, .ods, .csv, .jsonl or .vcf, "
         "or give --format"},
        {{"import", "--output", "a.xlsx", "a.csv"}, "'--output' is not an option of import"},
        {{"import", "--format", "ods", "-"}, "a spreadsheet is read from a file, not from standard input"},
        {{"export", "--format"}, "option '--format' needs a value"},
        {{"export", "--delimiter", ";;"}, BadDelimiter + "';;'"},
        {{"export", "--delimiter", "\""}, BadDelimiter + "'\"'"},
        {{"export", "--delimiter", "\n"}, BadDelimiter + "'\\x0a'"},
        {{"export", "--delimiter", "5"}, BadDelimiter + "'5'"},
        {{"import", "--delimiter", "-", "a.csv"}, BadDelimiter + "'-'"},
        {{"export", "--delimiter", " "}, BadDelimiter + "' '"},
        {{"export", "--delimiter", "x"}, BadDelimiter + "'x'"},
        {{"export", "--delimiter", "é"}, BadDelimiter + "'é'"},
        {{"check", "--delimiter", ";"}, "'--delimiter' is not an option of check"},
        {{"check", "-x"}, "'-x' is not an option of check"},
        {{"import"}, "import needs the file to read the rows from (- for standard input)"},
        {{"export", "--encoding", "latin2"}, "unknown encoding 'latin2'; choose utf-8 or windows-1250"},
        {{"export", "--format", "jsonl", "--bom"}, "--bom and --encoding apply to CSV only"},
        {{"export", "--encoding", "windows-1250", "--format", "jsonl"}, "--bom and --encoding apply to CSV only"},
        {{"export", "--bom", "--encoding", "windows-1250"}, "--bom goes with UTF-8 only"},
        {{"import", "--bom", "a.csv"}, "'--bom' is not an option of import"},
        {{"export", "--strict"}, "'--strict' is not an option of export"},
        {{"export", "--skip-duplicates"}, "'--skip-duplicates' is not an option of export"},
        {{"check", "--skip-refused"}, "'--skip-refused' is not an option of check"},
        {{"export", "a.dat", "b.dat"}, "too many files given to export: 'b.dat'"},
        {{"import", "a.csv", "b.dat", "c.dat"}, "too many files given to import: 'c.dat'"},
        {{"export", "--with-salary"}, "--with-salary applies to vCard only"},
        {{"import", "--with-salary", "a.vcf"}, "'--with-salary' is not an option of import"},
        {{"find", "--format", "csv"}, "'--format' is not an option of find"},
        {{"export", "--file", "a.dat", "b.dat"}, "the data file is named twice: 'a.dat' and 'b.dat'"},
        {{"find", "--file"}, "option '--file' needs a value"},
        {{"export", "--vcard-version", "2.1", "--format", "vcf"}, "unknown vCard version '2.1'; choose 3.0 or 4.0"},
        {{"export", "--vcard-version", "4.0"}, "--vcard-version applies to vCard only"},
        {{"export", "--columns", "Név=A"}, "'--columns' is not an option of export"},
        {{"find", "--no-header"}, "'--no-header' is not an option of find"},
        {{"import", "--columns"}, "option '--columns' needs a value"},
        {{"import", "--columns", "Név=A", "a.vcf"}, "--columns and --no-header apply to CSV and spreadsheets only"},
        {{"import", "--no-header", "a.vcf"}, "--columns and --no-header apply to CSV and spreadsheets only"},
        {{"import", "--columns=Név=A,Nev=B", "a.csv"},
         "--columns: 'Nev' is not a field; the fields are Név, Város, Utca,hsz,emelet,ajtó, Telefon and Fizetés "
         "(or Name, City, Address, Phone, Salary)"},
        {{"import", "--columns", "1=Név", "--no-header", "--columns", "Név=A", "a.csv"},
         "--columns: with --no-header, columns are named by position (1=Név), not 'Név=A'"},
    };
    for (const auto &[args, message] : cases)
        EXPECT_EQ(UsageErrorOf(args), message);
}

TEST(CommandLine, ImportReadsColumnsByNameOrWithNoHeader)
{
    // Names is indexed by field in the order Név, Város, address, Telefon, Fizetés, so the
    // telephone is at 3. A field left out of the mapping stays without a value, as Város does at
    // 1. Column names may contain spaces.
    Request r = Parse({"import", "--columns", "Név=Teljes név,Telefon=Mobil", "bank.csv"});
    EXPECT_FALSE(r.Columns.NoHeader);
    EXPECT_EQ(r.Columns.Names[0], "Teljes név");
    EXPECT_EQ(r.Columns.Names[1], std::nullopt);
    EXPECT_EQ(r.Columns.Names[3], "Mobil");
    EXPECT_EQ(r.Rows, "bank.csv");

    // --no-header may come after --columns, whose positions it allows.
    r = Parse({"import", "--columns=3=Telefon,1=Név", "people.xlsx", "--no-header", "a.dat"});
    EXPECT_TRUE(r.Columns.NoHeader);
    // Positions are stored by field, not in the order given: "3=Telefon,1=Név" puts 1 at index 0
    // and 3 at index 3. They count from 1, as the user types them.
    EXPECT_EQ(r.Columns.Positions[0], 1u);
    EXPECT_EQ(r.Columns.Positions[3], 3u);
    EXPECT_EQ(r.Format, FileFormat::Xlsx);
    EXPECT_EQ(r.DataFile, "a.dat");

    r = Parse({"import", "--no-header", "-"});
    EXPECT_TRUE(r.Columns.NoHeader);
    // Having no header is not a mapping by itself: without --columns, Mapped stays false.
    EXPECT_FALSE(r.Columns.Mapped());
}
