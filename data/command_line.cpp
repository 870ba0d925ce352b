/*
 * Turns the arguments into a Request or raises a UsageError, without opening a file.
 * ParseCommandLine looks the command up in a table that says which options and how many paths it
 * takes, then reads the arguments from left to right, with small helpers that check one option's
 * value each. Only after the loop does it settle the format and the data file and test which
 * options go together, because options may come in any order and the format can depend on a path.
 * UsageText holds the help, which describes the same commands and options and has to be kept in
 * step with the table and the loop.
 */
#include "data/command_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "data/common/translation.h"
#include "rules/error_text.h"
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

// A flag can admit more than one option: refusals covers --strict, --skip-refused and
// --skip-duplicates; columns covers --columns, --skip-lines and --no-header; salary covers
// --with-salary and --vcard-version. An option whose flag is false is reported as not belonging to
// the command.
struct CommandRow {
    std::string_view name;
    Action action;
    bool format, delimiter, output, encoding, bom, refusals, salary, columns;  // the options it takes
    // Paths beyond leastPaths name the data file, except for find. Import has 1 and 2: one path is
    // the rows alone, two are the rows and the data file.
    std::size_t leastPaths, mostPaths;  // the rows of import and replace, or find's words; then the data file
};

// The values are positional, so a new flag in CommandRow needs a value at the same place in each
// row, and a new command needs the array's size raised. Find has no upper limit on its words,
// hence SIZE_MAX.
constexpr std::array<CommandRow, 6> Commands = {{
    {"export", Action::Export, true, true, true, true, true, false, true, false, 0, 1},
    {"import", Action::Import, true, true, false, true, false, true, false, true, 1, 2},
    {"replace", Action::Replace, true, true, false, true, false, true, true, true, 1, 2},
    {"undo", Action::Undo, false, false, false, false, false, false, false, false, 0, 1},
    {"check", Action::Check, false, false, false, false, false, false, false, false, 0, 1},
    {"find", Action::Find, false, false, false, false, false, false, false, false, 0, SIZE_MAX},
}};

// The value of --format for the given command. JSON Lines can be written but not read, so import
// and replace refuse "jsonl" with the same message as an unknown name, one that lists only the
// formats they read.
FileFormat FormatOption(std::string_view name, Action action)
{
    const std::optional<FileFormat> format = FormatNamed(name);
    const bool reads = action == Action::Import || action == Action::Replace;
    // An unknown name leaves the optional empty, and an empty optional also compares unequal to
    // JsonLines, so the second test is what keeps the dereference valid.
    if (reads && format != FileFormat::JsonLines && format)
        return *format;
    if (reads)
        throw UsageError(Format(_("unknown format %s to import; choose csv, xlsx, ods or vcf"), Quoted(name)));
    if (!format)
        throw UsageError(Format(_("unknown format %s; choose csv, jsonl, xlsx, ods or vcf"), Quoted(name)));
    return *format;
}

// Export's format: as asked, or as the output file's extension names it.
FileFormat ExportFormatOf(const std::optional<FileFormat> &asked, const std::string &output)
{
    // An explicit --format wins over the extension. Without one, a name whose extension tells
    // nothing is an error rather than CSV, so nobody gets a CSV under a workbook's name.
    if (!asked && !output.empty()) {
        const std::optional<FileFormat> named = FormatOfPath(output);
        if (!named)
            throw UsageError(Format(_("cannot tell the format from the name %s; end it in .xlsx, .ods, "
                                      ".csv, .jsonl or .vcf, or give --format"),
                                    Quoted(output)));
        return *named;
    }
    // Reached when --format was given or the output is standard output, so CSV is the default only
    // for the latter. A spreadsheet still needs a file name here; one recognised by its extension
    // above has it already.
    const FileFormat format = asked.value_or(FileFormat::Csv);
    if (IsSpreadsheet(format) && output.empty())
        throw UsageError(_("a spreadsheet is not written to standard output; name the file "
                           "with --output FILE"));
    return format;
}

// The names are compared exactly: "UTF-8" in capitals is refused, as are other spellings such as
// "utf8".
CsvEncoding EncodingNamed(std::string_view name)
{
    if (name == "utf-8")
        return CsvEncoding::Utf8;
    if (name == "windows-1250")
        return CsvEncoding::Windows1250;
    throw UsageError(Format(_("unknown encoding %s; choose utf-8 or windows-1250"), Quoted(name)));
}

// Accepts the major number alone as well, so "4" and "4.0" mean the same. Version 2.1 is refused
// here although import reads it, since this option chooses what export writes.
VcardVersion VersionNamed(std::string_view name)
{
    if (name == "3.0" || name == "3")
        return VcardVersion::V3;
    if (name == "4.0" || name == "4")
        return VcardVersion::V4;
    throw UsageError(Format(_("unknown vCard version %s; choose 3.0 or 4.0"), Quoted(name)));
}

char DelimiterOf(std::string_view text)
{
    // One ASCII character that cannot be mistaken for a quote or a line end, nor for a part of a
    // salary (its digits, sign, hexadecimal marks or leading spaces), which is never quoted.
    constexpr std::string_view Refused = "\"\r\n0123456789+-$xX ";
    // The size is tested first, so text[0] is read only when there is exactly one byte; "ő" is two
    // bytes in UTF-8 and fails there. The cast matters where char is signed: a byte from 0x80 up
    // would be negative and slip under the comparison.
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80 ||
        Refused.find(text[0]) != std::string_view::npos)
        throw UsageError(Format(_("the delimiter must be one ASCII character other than a quote, CR, "
                                  "LF, a digit, a space or one of + - $ x X, not %s"),
                                Quoted(text)));
    return text[0];
}

// Takes plain decimal digits from 1 to 999999. Leading zeros are allowed within six characters, so
// "000012" gives 12, while "0", "+5", an empty text and "1000000" are refused.
std::size_t SkipLinesOf(std::string_view text)
{
    // These tests come before std::stoul, which would accept a sign, leading spaces or trailing
    // letters, and would raise its own exceptions on an empty or overflowing text. With at most
    // six digits it can do neither.
    const bool digits = !text.empty() && text.size() <= 6 &&
                        text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || std::stoul(std::string(text)) == 0)
        throw UsageError(Format(_("--skip-lines takes how many lines to skip, from 1 to 999999, not %s"),
                                Quoted(text)));
    return std::stoul(std::string(text));
}

// "--name value" or "--name=value": the option's value, moving `i` past what it took.
std::string_view OptionValue(const std::vector<std::string_view> &args, std::size_t &i,
                             std::string_view name)
{
    // The callers have matched the argument with IsOption, so it starts with the name. For
    // "--format=csv" the name is 8 long, the ninth character is "=" and the value is "csv";
    // "--format=" gives an empty value, not an error.
    const std::string_view arg = args[i];
    if (arg.size() > name.size() && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (i + 1 >= args.size())
        throw UsageError(Format(_("option %s needs a value"), Quoted(name)));
    // Moves the caller's index onto the value, and the loop's own step then passes it. The next
    // argument is taken whatever it looks like, so in "--output --bom" the output is named
    // "--bom".
    return args[++i];
}

// Matches "--format" and "--format=csv" but not "--formats", whose next character is no "=". The
// size is compared before that character is read, which keeps the index in range.
bool IsOption(std::string_view arg, std::string_view name)
{
    return arg == name || (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

}  // namespace

// The first argument must be the command, or one of the options that stand alone; options before a
// command are not read. The views in args are copied into strings where the request keeps them,
// but the locals below still point into the caller's text.
Request ParseCommandLine(const std::vector<std::string_view> &args)
{
    if (args.empty())
        throw UsageError(_("no command given"));
    Request request;
    // The default, which stays unless --file or a last path replaces it at the end.
    request.DataFile = DataFileName;
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h")
        return request;
    if (first == "--version") {
        request.What = Action::Version;
        return request;
    }
    const auto command = std::find_if(Commands.begin(), Commands.end(),
                                      [first](const CommandRow &row) { return row.name == first; });
    if (command == Commands.end())
        throw UsageError(Format(first.starts_with("-") ? _("unknown option %s") : _("unknown command %s"),
                                Quoted(first)));
    // Set before the loop because FormatOption and the tests for replace's own options read it.
    request.What = command->action;

    std::vector<std::string_view> paths;
    // Kept apart from request.Format so that an option not given can be told from one that asks
    // for CSV; only the former lets the extension decide.
    std::optional<FileFormat> format;
    // Kept as text until the loop is over, since reading it depends on --no-header, which may
    // follow it on the command line.
    std::optional<std::string_view> columns;
    std::size_t skipLines = 0;
    // An optional, so that a data file named by --file and again as a path can be noticed. When
    // --file itself is repeated, the last one counts.
    std::optional<std::string_view> dataFile;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is a path, standing for standard input, although it starts with a dash. After
        // "--" everything is a path, so "find -- --bom" searches for the word "--bom".
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (IsOption(arg, "--file")) {
            // Not tied to a flag of the table: each command takes --file.
            dataFile = OptionValue(args, i, "--file");
        } else if (arg == "--help" || arg == "-h") {
            // Ends the parsing at once, so nothing after it is checked and a missing path is not
            // reported. An error in an argument before it is still raised first.
            request.What = Action::Help;
            return request;
        } else if (command->format && IsOption(arg, "--format")) {
            // Each branch tests the command's flag before the name, so an option the command does
            // not take falls through to the last branch and is refused there by name.
            format = FormatOption(OptionValue(args, i, "--format"), request.What);
        } else if (command->output && IsOption(arg, "--output")) {
            request.Output = std::string(OptionValue(args, i, "--output"));
        } else if (command->delimiter && IsOption(arg, "--delimiter")) {
            request.Delimiter = DelimiterOf(OptionValue(args, i, "--delimiter"));
        } else if (command->encoding && IsOption(arg, "--encoding")) {
            request.Encoding = EncodingNamed(OptionValue(args, i, "--encoding"));
        } else if (command->bom && arg == "--bom") {
            request.ByteOrderMark = true;
        } else if (command->refusals && arg == "--strict") {
            request.Importing.Strict = true;
        } else if (command->refusals && arg == "--skip-refused") {
            request.Importing.SkipRefused = true;
        } else if (command->refusals && arg == "--skip-duplicates") {
            // Replace shares this flag, so --skip-refused and --skip-duplicates are accepted for
            // it here and refused after the loop with a message that says why.
            request.Importing.SkipDuplicates = true;
        } else if (request.What == Action::Replace && arg == "--dry-run") {
            // Tied to the action itself rather than to a flag, as no other command has these two
            // options.
            request.DryRun = true;
        } else if (request.What == Action::Replace && arg == "--allow-removal") {
            request.AllowRemoval = true;
        } else if (command->columns && IsOption(arg, "--columns")) {
            columns = OptionValue(args, i, "--columns");
        } else if (command->columns && IsOption(arg, "--skip-lines")) {
            skipLines = SkipLinesOf(OptionValue(args, i, "--skip-lines"));
        } else if (command->columns && arg == "--no-header") {
            request.Columns.NoHeader = true;
        } else if (command->salary && IsOption(arg, "--vcard-version")) {
            request.Version = VersionNamed(OptionValue(args, i, "--vcard-version"));
        } else if (command->salary && arg == "--with-salary") {
            request.WithSalary = true;
        } else {
            throw UsageError(Format(_("%s is not an option of %s"), Quoted(arg), std::string(command->name)));
        }
    }
    // Only import and replace have a leastPaths above 0, which is why the message can speak of
    // rows. The check also makes paths[0] valid further down.
    if (paths.size() < command->leastPaths)
        throw UsageError(Format(_("%s needs the file to read the rows from (- for standard input)"),
                                std::string(command->name)));
    // The message names the first path too many: for "check a.dat b.dat" mostPaths is 1 and
    // paths[1] is "b.dat".
    if (paths.size() > command->mostPaths)
        throw UsageError(Format(_("too many files given to %s: %s"), std::string(command->name),
                                Quoted(paths[command->mostPaths])));
    // When both options are given, only --skip-refused is named.
    if (request.What == Action::Replace && (request.Importing.SkipRefused || request.Importing.SkipDuplicates))
        throw UsageError(Format(_("%s is not an option of replace: the records become every row or none, "
                                  "so no row is left out"),
                                Quoted(request.Importing.SkipRefused ? "--skip-refused" : "--skip-duplicates")));
    if (request.What == Action::Import || request.What == Action::Replace) {
        request.Rows = std::string(paths[0]);
        // A workbook or vCard by its extension; any other name, and standard input, is CSV as ever.
        request.Format = format.value_or(ImportFormatOfPath(request.Rows).value_or(FileFormat::Csv));
        // Tells a format that was asked for, or known from the extension, from the CSV fallback
        // above. For "-" without --format it is false, and a later stage can still look at the
        // content.
        request.FormatGiven = format || ImportFormatOfPath(request.Rows);
        if (IsSpreadsheet(request.Format) && request.Rows == "-")
            throw UsageError(_("a spreadsheet is read from a file, not from standard input"));
    }
    // Has to come before the checks below, which compare request.Format with the options given.
    if (request.What == Action::Export)
        request.Format = ExportFormatOf(format, request.Output);
    if (columns) {
        try {
            // Assigns the whole of Columns, so NoHeader, set during the loop, is passed in rather
            // than lost, and the number of lines to skip is stored only afterwards.
            request.Columns = ParseColumns(*columns, request.Columns.NoHeader);
        } catch (const ColumnsError &error) {
            // Turned into a UsageError so that a bad map reaches the caller as the same kind of
            // error as other bad arguments.
            throw UsageError(error.what());
        }
    }
    if (request.Format == FileFormat::Vcard && (columns || request.Columns.NoHeader))
        throw UsageError(_("--columns and --no-header apply to CSV and spreadsheets only"));
    // A skipLines of 0 means the option was not given, since SkipLinesOf refuses 0.
    if (skipLines > 0 && request.Format != FileFormat::Csv)
        throw UsageError(_("--skip-lines applies to CSV only"));
    request.Columns.SkipLines = skipLines;
    // For export the salary is an addition to the vCard alone. For replace the same option
    // concerns the list printed by --dry-run, so the next check ties it to that instead of to a
    // format.
    if (request.WithSalary && request.What == Action::Export && request.Format != FileFormat::Vcard)
        throw UsageError(_("--with-salary applies to vCard only"));
    if (request.WithSalary && request.What == Action::Replace && !request.DryRun)
        throw UsageError(_("--with-salary goes with --dry-run only"));
    if (request.Version && request.Format != FileFormat::Vcard)
        throw UsageError(_("--vcard-version applies to vCard only"));
    if (request.What == Action::Find) {
        // Without --file, find's last argument is the data file only when it cannot be a word:
        // it names a .dat file ("adatok.dat", "../régi/adatok.dat"). An address such as "12/B"
        // stays a word.
        if (!dataFile && paths.size() >= 2 && paths.back().ends_with(".dat")) {
            // Needs at least two paths, so "find adatok.dat" searches for that word in the default
            // file, while "find béla adatok.dat" searches for "béla" in adatok.dat. The name is
            // taken off the list so that it does not become a word as well.
            dataFile = paths.back();
            paths.pop_back();
        }
        // Joins the words with single spaces, so the arguments "béla" and "pécs" give the same
        // text as the one argument "béla pécs". Without words the text stays empty.
        for (const std::string_view word : paths)
            request.Text += (request.Text.empty() ? "" : " ") + std::string(word);
    }
    // The encoding is compared by value, so --encoding utf-8 given along with a workbook passes,
    // while windows-1250 is refused.
    if (request.Format != FileFormat::Csv &&
        (request.ByteOrderMark || request.Encoding != CsvEncoding::Utf8))
        throw UsageError(_("--bom and --encoding apply to CSV only"));
    if (request.ByteOrderMark && request.Encoding != CsvEncoding::Utf8)
        throw UsageError(_("--bom goes with UTF-8 only"));
    // The data file comes last, after import's rows; --file names it anywhere.
    if (dataFile && request.What != Action::Find && paths.size() > command->leastPaths)
        throw UsageError(Format(_("the data file is named twice: %s and %s"), Quoted(*dataFile),
                                Quoted(paths.back())));
    // --file comes first; otherwise the last path counts if there are more than the command
    // requires. "import rows.csv" has one path and needs one, so the default file stays; "import
    // rows.csv my.dat" takes my.dat. Find is left out, because its remaining paths are words.
    if (dataFile)
        request.DataFile = std::string(*dataFile);
    else if (request.What != Action::Find && paths.size() > command->leastPaths)
        request.DataFile = std::string(paths.back());
    return request;
}

// The help is a raw string, so its line breaks, quotes and the backslash in $'\t' are printed as
// they stand, and its indentation is part of the output. It ends with a line break of its own. A
// changed option, limit or default in the code above needs the matching change here, and a changed
// text needs its translations to follow.
std::string_view UsageText()
{
    // One text, so that the translator sees the whole help.
    return _(R"(Usage: kovirda-data COMMAND [OPTIONS] [FILE]

Exports, imports, replaces (and undoes a replace), finds and checks the
records of Kovirda's data file FILE, which is adatok.dat in the current folder
unless given, last or by --file.

Commands:
  export [--output OUT] [--format csv|jsonl|xlsx|ods|vcf] [--delimiter C]
         [--encoding E] [--bom] [--vcard-version 3.0|4.0] [--with-salary]
         [FILE]
        Writes every record, in file order, to OUT or standard output: as CSV
        (the default) with a header row, as JSON Lines, one object a record, as
        an .xlsx or .ods spreadsheet with typed cells (to OUT only), or as vCard
        3.0 (or 4.0) contacts, one card a record, which phones and mail programs
        import, each with a UID made of its name and telephone (records alike in
        both share it), so that a contact exported again updates the one
        imported before (the salary only with --with-salary; records of zero
        bytes only are left out). OUT's extension names the format unless
        --format does; OUT is replaced only once it is complete. A CSV field
        holding a comma, semicolon, tab, quote, CR or LF is quoted, so
        spreadsheets keep its column whichever of those they split at. The
        rows an import refuses (no name or no telephone) are named in a
        warning; replace takes them back as they were exported.
  import [--format csv|xlsx|ods|vcf] [--delimiter C] [--encoding E]
         [--columns MAP] [--no-header] [--skip-lines N] [--strict]
         [--skip-refused] [--skip-duplicates] ROWS [FILE]
        Appends the rows of ROWS ("-" for standard input): a CSV file, an .xlsx
        or .ods spreadsheet by its extension, which starts with the header row
        export writes (or another one, read through --columns, or none, with
        --no-header), or a .vcf file of vCard 2.1, 3.0 or 4.0 contacts, each
        card a row (its FN, N or ORG; of its TELs the cell one, else the
        preferred, else the one labelled mobile, else the first; ADR's street,
        and postal code and locality as "1055 Budapest"; X-KOVIRDA-SALARY),
        quoted-printable and CHARSET read; standard input is read as vCard
        when it starts with BEGIN:VCARD. Every row is composed as the window's
        "Új adat" composes the fields; if any is refused, each is reported as
        "line N: MESSAGE" (the first 100) and nothing is written. Other
        offices' files are read with a word (a warning) for what is left out:
        the lines above the header (found among the first ten), columns
        besides the five captions wherever those stand, a sheet of notes
        before the records, a last totals row ("Összesen", "Total"). A salary
        written as money ("350 000", "350 000,00 Ft", "1.250.000 HUF") is read
        for its whole forints; one with fillér is refused. Prints how
        many were appended, then a warning for each text stored changed
        ("line 12: Név cut to 50 characters", "line 19: Város: 2 characters
        Windows-1250 cannot hold stored as ?"). The same for every format.
        FILE is created when missing and a row is to be added.
  replace [--format csv|xlsx|ods|vcf] [--delimiter C] [--encoding E]
          [--columns MAP] [--no-header] [--skip-lines N] [--strict]
          [--allow-removal] [--dry-run [--with-salary]] ROWS [FILE]
        Makes the records of FILE exactly the rows of ROWS, read as import
        reads them, in their order: all of them, or none if any row is
        refused. Prints what changed, the records matched by what they show
        (the four texts and the salary) in order, as diff matches lines:
        "kept 28, changed 1, added 0, removed 1", with "moved N" after a sort.
        Export, edit in a spreadsheet, then replace: so records are edited or
        removed outside the window. The records as they were are kept first in
        FILE.bak, which undo puts back. A replace that would remove every
        record, or more than half, is refused unless --allow-removal is given.
        FILE is created only when a row is to be stored.
  undo [FILE]
        Puts back the records the last replace of FILE changed, from FILE.bak,
        once, and says how many; refused when FILE changed after the replace
        (a record written in the window, an import), so nothing is lost.
  find [--file FILE] [WORD...]
        Lists the records that hold every WORD, each in the name, city, address
        or telephone, in any order and whatever the letter case and accents
        ("find kovacs bela", "find béla pécs"), each with its number counted
        from 1: on a terminal as columns cut to its width (the telephone never),
        otherwise tab-separated under a header row. Words that look like a
        telephone number find it however written: "06 30 123 4567" finds
        "+36301234567" and "(06 30) 123 45 67". Without WORD, every record. The
        last argument is taken for FILE only when it ends in .dat; else name
        FILE with --file.
  check [FILE]
        Reports stray bytes, length bytes above their field's capacity, zero
        bytes and bytes Windows-1250 leaves undefined within texts, records
        without a name or telephone (their rows do not import back), and records
        past the last one a seek can reach, numbered from 1; past 100 findings,
        only counts them. Never writes.

Options:
  --output OUT        export's file, written whole or not at all
  --format F          csv, jsonl (export), xlsx, ods or vcf; else from the
                      file's extension, csv when it names none
  --delimiter C       the CSV field delimiter, one character (","); ";" suits a
                      spreadsheet set to Hungarian, $'\t' is a tab
  --encoding E        the CSV's encoding: utf-8 (the default) or windows-1250,
                      which a Hungarian Windows spreadsheet's plain CSV uses
  --bom               export: a UTF-8 byte order mark first, which Excel needs
                      to read the file as UTF-8
  --file FILE         the data file, named so that it is not taken for a word
  --vcard-version V   export as vCard: 3.0 (the default, which phones, iOS
                      and Outlook read) or 4.0
  --with-salary       export as vCard: the salary too, as X-KOVIRDA-SALARY;
                      replace --dry-run: the salaries listed too
  --columns MAP       import, replace: the fields read from the columns of
                      another header, FIELD=NAME separated by commas, as in
                      'Név=Teljes név,Város=Település,Telefon=Mobil' (names
                      compared whatever their case; Name, City, Address,
                      Phone and Salary name the fields too); fields not named
                      are empty, columns not named are left out; NAME+NAME
                      joins columns with a space ('Név=Vezetéknév+Keresztnév',
                      'Város=Irányítószám+Település'). A workbook's
                      sheets are read where their first row holds the names
  --no-header         import, replace: the first row is a record too; the
                      columns are the five fields in order, or by position
                      with --columns '1=Név,3=Telefon'; of a workbook, the
                      first sheet only
  --skip-lines N      import, replace: a CSV's header (or first record, with
                      --no-header) follows N lines, which are skipped
  --strict            import, replace: refuse the rows whose texts storing
                      would change
  --skip-refused      import: append the rows that compose, leave out the
                      refused ones (each reported, then how many) and exit 0,
                      or 1 when every row was refused
  --skip-duplicates   import: leave out the rows whose record is the same as
                      one the file holds or an earlier row's, as the user sees
                      them: the texts as the window shows them, and the salary
                      (then how many); merges two files without doubles
  --dry-run           replace: list each record that would change, a line
                      each with its old and new texts, then what the replace
                      prints; write nothing
  --allow-removal     replace: remove the records even when all of them, or
                      more than half, would go
  -h, --help          shows this help
  --version           shows the program's version

On a terminal, an export, import, replace or check running longer than a
second shows how far it has come on a line of standard error, cleared when it
ends or is stopped (Ctrl-C).

Exit status: 0 done; 1 rows refused (import, replace), a removal refused
(replace), nothing to undo or undo refused, findings (check) or nothing found
(find); 2 a usage error or an I/O error, shown as the window shows it ("File
not found.").
)");
}

}  // namespace kovirda::data
