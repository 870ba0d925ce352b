/*
 * Works out which columns of an input's rows hold the five fields, numbered 0 to 4 in the order of
 * FieldCaptions. ParseColumns turns the --columns text into a ColumnsAsked, holding header names
 * or positions from 1; ColumnsOfHeader or ColumnsByPosition then turns that into column indexes
 * from 0. For a header with no mapping, CaptionColumns finds the captions, ExtraColumns tells what
 * stands among them and ForeignHeader guesses a mapping to suggest. Names are compared through
 * SameName, but CaptionColumns and ExtraColumns want the captions byte for byte.
 */
#include "data/common/column_map.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

#include "data/common/translation.h"
#include "rules/field_captions.h"
#include "rules/trimmed.h"

namespace kovirda::data {
namespace {

// The names a field goes by, its caption first. The first two (the caption and the English name)
// are what --columns accepts; the rest are the headers other programs write, for the guess.
const std::array<std::vector<std::string_view>, 5> KnownNames = {{
    {FieldCaptions[0], "Name", "Teljes név", "Full name", "Ügyfél neve"},
    {FieldCaptions[1], "City", "Település", "Helység", "Town"},
    {FieldCaptions[2], "Address", "Cím", "Lakcím", "Utca"},
    {FieldCaptions[3], "Phone", "Mobil", "Telefonszám", "Mobile"},
    {FieldCaptions[4], "Salary", "Bér", "Havi bér", "Jövedelem"},
}};
// The limit FieldNamed and ItemEnd look up with: "Mobil" in a header is guessed to be the phone,
// but "Mobil=x" in --columns is refused as no field.
constexpr std::size_t AcceptedNames = 2;

// The name as it is compared: trimmed, case-folded, composed; as it is when not UTF-8.
std::string Key(std::string_view name)
{
    name = Trimmed(name);
    utf8proc_uint8_t *result = nullptr;
    // The length is passed and UTF8PROC_NULLTERM is not, so the view needs no zero at its end.
    // Composing makes an "e" followed by a combining accent equal to "é". A negative size is an
    // error code.
    const utf8proc_ssize_t size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t *>(name.data()), static_cast<utf8proc_ssize_t>(name.size()), &result,
        static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    // Owns the malloc'ed result before the size is looked at, so it is freed on the error path
    // too; freeing null does nothing.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> held(result, &std::free);
    if (size < 0)
        return std::string(name);
    return {reinterpret_cast<const char *>(result), static_cast<std::size_t>(size)};
}

// Tries the first `names` names of each field, or as many as it has, and gives the index of the
// first field that matches.
std::optional<std::size_t> FieldNamedAmong(std::string_view name, std::size_t names)
{
    for (std::size_t field = 0; field < KnownNames.size(); ++field) {
        for (std::size_t i = 0; i < std::min(names, KnownNames[field].size()); ++i) {
            if (SameName(name, KnownNames[field][i]))
                return field;
        }
    }
    return std::nullopt;
}

// Nullopt means the text is not a number at all. "0" and "999999" come back as numbers, and
// ParseColumns refuses them by range; the limit of six digits keeps atoi from overflowing.
std::optional<std::size_t> PositionOf(std::string_view text)
{
    text = Trimmed(text);
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The empty text needs its own test, as all_of is true of it.
    if (text.empty() || text.size() > 6 || !digits)
        return std::nullopt;
    return static_cast<std::size_t>(std::atoi(std::string(text).c_str()));
}

// Where the item starting at `from` ends: at the next comma after which a new item begins, that
// is a field's name or a text without a comma, then "=". A field's caption may hold commas
// ("Utca,hsz,emelet,ajtó"), and so may a header's name ("Utca, házszám").
std::size_t ItemEnd(std::string_view text, std::size_t from)
{
    // The key of this item first: a caption with commas is one key.
    std::size_t at = text.find('=', from);
    // With no "=" left, the rest is a single item, which ParseColumns refuses for lacking one.
    if (at == std::string_view::npos)
        return text.size();
    // In "Név=Utca, házszám,Telefon=Mobil" the first comma is followed by the key "
    // házszám,Telefon", which holds a comma and names no field, so the search goes on; the second
    // is followed by "Telefon", and the item ends there.
    for (std::size_t comma = text.find(',', at); comma != std::string_view::npos; comma = text.find(',', comma + 1)) {
        const std::size_t equals = text.find('=', comma + 1);
        // No new item can begin without a further "=", so the commas that remain belong to this
        // item's name.
        if (equals == std::string_view::npos)
            return text.size();
        const std::string_view key = text.substr(comma + 1, equals - comma - 1);
        if (key.find(',') == std::string_view::npos || FieldNamedAmong(key, AcceptedNames))
            return comma;
    }
    return text.size();
}

std::string FieldCaption(std::size_t field) { return std::string(FieldCaptions[field]); }

// "'a', 'b', 'c'": names [from, to) of `names`, each quoted.
std::string QuotedNames(const std::vector<std::string> &names, std::size_t from, std::size_t to)
{
    std::string quoted;
    for (std::size_t i = from; i < to; ++i)
        quoted += (i == from ? "" : ", ") + Quoted(names[i]);
    return quoted;
}

}  // namespace

// NoHeader alone does not count as a mapping: ColumnsByPosition then takes the five fields in
// order.
bool ColumnsAsked::Mapped() const
{
    return std::any_of(Names.begin(), Names.end(), [](const auto &name) { return name.has_value(); }) ||
           std::any_of(Positions.begin(), Positions.end(), [](std::size_t position) { return position > 0; });
}

std::optional<std::size_t> FieldNamed(std::string_view name) { return FieldNamedAmong(name, AcceptedNames); }

// Folds both names anew at each call, which allocates; IsTotalsRow, run on every row, avoids it
// for that reason.
bool SameName(std::string_view a, std::string_view b) { return Key(a) == Key(b); }

// Takes the text item by item and throws at the first bad one. Without `noHeader` the field stands
// left of the "=" and the column's name right; with it, the position stands left and the field
// right.
ColumnsAsked ParseColumns(std::string_view text, bool noHeader)
{
    ColumnsAsked asked;
    asked.NoHeader = noHeader;
    std::array<bool, 5> named{};
    // The last item ends at text.size(), which puts `from` one past it and stops the loop. The
    // "<=" lets an empty text in once, to be refused as an item without "=".
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = ItemEnd(text, from);
        const std::string_view item = text.substr(from, end - from);
        from = end + 1;
        // The first "=" divides the item; later ones stay in the column's name, so "Név=a=b" asks
        // for the column "a=b".
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            throw ColumnsError(Format(noHeader ? _("--columns: %s is not POSITION=FIELD (1=Név)")
                                               : _("--columns: %s is not FIELD=NAME (Név=Teljes név)"),
                                      Quoted(item)));
        const std::string_view left = Trimmed(item.substr(0, equals)), right = Trimmed(item.substr(equals + 1));
        const std::optional<std::size_t> position = PositionOf(left);
        if (position && !noHeader)
            throw ColumnsError(Format(_("--columns: columns by position (%s) go with --no-header"), Quoted(item)));
        if (!position && noHeader)
            throw ColumnsError(
                Format(_("--columns: with --no-header, columns are named by position (1=Név), not %s"), Quoted(item)));
        // Positions count from 1 and 0 marks a field not named, so "0" cannot be let through; "65"
        // is past the 64 columns that a row keeps.
        if (position && (*position == 0 || *position > ReadColumns))
            throw ColumnsError(Format(_("--columns: the position %s is not one of 1 to %lld"),
                                      Quoted(left), ReadColumns));
        const std::string_view fieldName = position ? right : left;
        const std::optional<std::size_t> field = FieldNamed(fieldName);
        if (!field)
            throw ColumnsError(Format(_("--columns: %s is not a field; the fields are Név, Város, "
                                        "Utca,hsz,emelet,ajtó, Telefon and Fizetés (or Name, City, Address, "
                                        "Phone, Salary)"),
                                      Quoted(fieldName)));
        // Tracked by the field's index, not its spelling: "Név=A,Name=B" names the same field
        // twice.
        if (named[*field])
            throw ColumnsError(Format(_("--columns: the field %s is named twice"), FieldCaption(*field)));
        named[*field] = true;
        if (position) {
            asked.Positions[*field] = *position;
        } else {
            // Needed just for header names: with a position, an empty right side has already been
            // refused as no field.
            if (right.empty())
                throw ColumnsError(Format(_("--columns: no column name for %s"), FieldCaption(*field)));
            asked.Names[*field] = std::string(right);
        }
    }
    return asked;
}

namespace {

// The parts of a name joined by "+", each trimmed; the name alone when it joins none.
std::vector<std::string> JoinedNames(const std::string &name)
{
    std::vector<std::string> parts;
    // At the last part `plus` is npos, and the huge count that `plus - from` then gives is cut by
    // substr to the rest of the name. "A+" gives "A" and an empty part.
    for (std::size_t from = 0;;) {
        const std::size_t plus = name.find('+', from);
        parts.emplace_back(Trimmed(std::string_view(name).substr(from, plus - from)));
        if (plus == std::string::npos)
            return parts;
        from = plus + 1;
    }
}

}  // namespace

// On a refusal `problem` is set and the columns come back all empty; on success `problem` is left
// untouched, so it should be empty before the call. `joined` is appended to and not cleared, and
// may already hold parts when a later name fails.
FieldColumns ColumnsOfHeader(const ColumnsAsked &asked, const std::vector<std::string> &header, std::string &problem,
                             JoinedColumns *joined)
{
    FieldColumns columns;
    for (std::size_t field = 0; field < asked.Names.size(); ++field) {
        if (!asked.Names[field])
            continue;
        const auto holds = [&header](const std::string &name) {
            return std::any_of(header.begin(), header.end(), [&](const std::string &h) { return SameName(h, name); });
        };
        // The split is kept only if the caller takes joined columns and no header column bears the
        // whole name. Otherwise the name is put back unsplit, with its "+".
        std::vector<std::string> names = JoinedNames(*asked.Names[field]);
        // A header's own name may hold a "+": it is taken whole when the header has it.
        if (names.size() == 1 || !joined || holds(*asked.Names[field]))
            names = {*asked.Names[field]};
        // The first part is the field's own column and the further ones go to `joined` in the
        // order asked. With `joined` null there is one part alone, so the pointer is never
        // followed.
        for (std::size_t part = 0; part < names.size(); ++part) {
            const std::string &name = names[part];
            std::vector<std::size_t> found;
            // Goes through the whole header instead of stopping at the first match, so that a name
            // held twice is noticed; "NAME" and "name" count as the same.
            for (std::size_t i = 0; i < header.size(); ++i) {
                if (SameName(header[i], name))
                    found.push_back(i);
            }
            if (found.empty()) {
                problem = Format(_("the header has no column %s (for %s); its columns: %s"), Quoted(name),
                                 FieldCaption(field), QuotedNames(header, 0, header.size()));
                return {};
            }
            if (found.size() > 1) {
                problem = Format(_("the header has %lld columns named %s (for %s); name one that it holds once"),
                                 found.size(), Quoted(name), FieldCaption(field));
                return {};
            }
            if (part == 0)
                columns[field] = found[0];
            else
                (*joined)[field].push_back(found[0]);
        }
    }
    return columns;
}

// `others` is emptied first and filled along the way, so it is complete only when columns are
// returned: a caption met twice ends the search at once.
std::optional<FieldColumns> CaptionColumns(const std::vector<std::string> &header, std::vector<std::size_t> &others)
{
    FieldColumns columns;
    others.clear();
    for (std::size_t i = 0; i < header.size(); ++i) {
        const auto caption = std::find(FieldCaptions.begin(), FieldCaptions.end(), header[i]);
        if (caption == FieldCaptions.end()) {
            others.push_back(i);
            continue;
        }
        std::optional<std::size_t> &column = columns[static_cast<std::size_t>(caption - FieldCaptions.begin())];
        if (column)
            return std::nullopt;
        column = i;
    }
    if (std::any_of(columns.begin(), columns.end(), [](const auto &column) { return !column.has_value(); }))
        return std::nullopt;
    return columns;
}

std::string ColumnsLeftOut(const std::vector<std::string> &header, const std::vector<std::size_t> &others)
{
    std::string names;
    for (const std::size_t i : others) {
        // A column with no name is told by its place from 1: index 2 becomes "3 (no caption)".
        const std::string name = header[i].empty() ? Format(_("%lld (no caption)"), i + 1) : Quoted(header[i]);
        names += (names.empty() ? "" : ", ") + name;
    }
    return Format(Plural("the column %s is none of the five fields and is left out",
                         "the columns %s are none of the five fields and are left out", PluralCount(others.size())),
                  names);
}

// Empty parts add no space: "Kovács", "" and "Anna" give "Kovács Anna". `into` is overwritten
// before `rest` is read, so the views in `rest` must not point into it.
void JoinTexts(std::string &into, std::string_view first, const std::vector<std::string_view> &rest)
{
    into.assign(Trimmed(first));
    for (const std::string_view part : rest) {
        const std::string_view text = Trimmed(part);
        if (!text.empty())
            into.append(into.empty() ? "" : " ").append(text);
    }
}

bool IsTotalsRow(const std::vector<std::string_view> &fields)
{
    // Every row of an import comes here: the bytes are looked at first, and only a short text
    // standing alone among numbers is compared with the labels.
    static const std::array<bool, 256> InNumber = [] {
        // Characters of several bytes enter the table byte by byte, so the test is a loose one: it
        // asks which bytes occur, not whether they form a number.
        std::array<bool, 256> in{};
        for (const char c : std::string_view("0123456789 .,+-\xC2\xA0\xE2\x80\xAF"))
            in[static_cast<unsigned char>(c)] = true;
        return in;
    }();
    // A sum as a sheet or a bank writes it: digits, signs, separators, spaces, a currency.
    const auto isNumber = [](std::string_view text) {
        // The space before the currency may stay, as the table holds it: "1 200 Ft" becomes "1 200
        // ", still a number. An empty field passes too.
        for (const std::string_view unit : {"Ft", "HUF"}) {
            if (text.ends_with(unit))
                text.remove_suffix(unit.size());
        }
        return std::all_of(text.begin(), text.end(), [](char c) { return InNumber[static_cast<unsigned char>(c)]; });
    };
    constexpr std::size_t LongestLabel = 14;  // "Mindösszesen:"
    std::string_view label;
    // The first field that is not a number becomes the label, and a second one means an ordinary
    // row. Length and first byte are tested before any folding, to turn away most names cheaply.
    // The length is in bytes: "Mindösszesen:" has 13 characters, but its "ö" takes two bytes,
    // making 14.
    for (const std::string_view field : fields) {
        if (isNumber(field))
            continue;
        const std::string_view text = Trimmed(field);
        if (!label.empty() || text.empty() || text.size() > LongestLabel ||
            std::string_view("OoMmVvTtGgSs\xC3").find(text.front()) == std::string_view::npos)
            return false;
        label = text;
    }
    if (label.empty())
        return false;
    // The labels' letters are ASCII, ö and é: folded here by hand, as a lone name among numbers
    // is common and the full case folding would cost an import a third of its time.
    const auto folded = [](std::string_view text) {
        std::string key;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // In UTF-8 the second byte of these two capitals is 0x20 below that of the small
            // letter: 0x96 becomes 0xB6. `++i` steps over it, so that it is not added again.
            if (c == '\xC3' && i + 1 < text.size() && (text[i + 1] == '\x96' || text[i + 1] == '\x89')) {
                key += c;
                key += static_cast<char>(text[++i] + 0x20);  // Ö, É as ö, é
            } else {
                key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        return key;
    };
    // Built once, by the same folding as the label, so that the two sides can be compared byte for
    // byte.
    static const std::vector<std::string> Labels = [&folded] {
        std::vector<std::string> keys;
        for (const std::string_view name : {"összesen", "mindösszesen", "végösszeg", "összeg", "total", "totals",
                                            "grand total", "sum"})
            keys.push_back(folded(name));
        return keys;
    }();
    // Trimmed again after the colon goes, so that "Total :" matches as well.
    if (label.ends_with(':'))
        label.remove_suffix(1);
    return std::find(Labels.begin(), Labels.end(), folded(Trimmed(label))) != Labels.end();
}

// Position 3 becomes index 2. Once anything is mapped, the fields not asked for stay empty instead
// of falling back to their order.
FieldColumns ColumnsByPosition(const ColumnsAsked &asked)
{
    FieldColumns columns;
    for (std::size_t field = 0; field < columns.size(); ++field) {
        if (!asked.Mapped())
            columns[field] = field;
        else if (asked.Positions[field] > 0)
            columns[field] = asked.Positions[field] - 1;
    }
    return columns;
}

std::string ExtraColumns(const std::vector<std::string> &header)
{
    // The captions, in order, each once, with other names among them.
    std::vector<std::size_t> at;
    // at[k] is the column of caption k. Each caption is looked for only after the one before it
    // was found, so captions out of order leave `at` short and the answer empty.
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (at.size() < FieldCaptions.size() && header[i] == FieldCaptions[at.size()])
            at.push_back(i);
    }
    if (at.size() < FieldCaptions.size() || header.size() == FieldCaptions.size())
        return {};
    std::string told;
    // Tells of the columns [from, to), or nothing when there are none, and links the parts with
    // "and".
    const auto tell = [&](std::size_t from, std::size_t to, const std::string &where) {
        if (from == to)
            return;
        const std::string names = QuotedNames(header, from, to);
        const std::string part = to - from == 1 ? Format(_("an extra column %s %s"), names, where)
                                                : Format(Plural("%lld extra column %s %s", "%lld extra columns %s %s",
                                                                PluralCount(to - from)),
                                                         to - from, names, where);
        told = told.empty() ? part : Format(_("%s and %s"), told, part);
    };
    // With "id" before the five captions, `at` is 1 to 5: the range [0, 1) tells of 'id' before
    // the first caption, and the ranges after it are empty.
    std::size_t from = 0;
    for (std::size_t field = 0; field < at.size(); ++field) {
        tell(from, at[field], Format(_("before %s"), FieldCaption(field)));
        from = at[field] + 1;
    }
    tell(from, header.size(), Format(_("after %s"), FieldCaption(FieldCaptions.size() - 1)));
    return told;
}

// Begins with a space, as it is to follow another message.
std::string PandasIndexHint()
{
    return _(" (pandas' index column: write the file with index=False)");
}

// The guess uses all the KnownNames, not just the accepted ones, and is written as ParseColumns
// reads it: a header "Name", "Mobile" gives "Név=Name,Telefon=Mobile".
std::string ForeignHeader(std::string_view wanted, std::string_view diagnosis, const std::vector<std::string> &header)
{
    std::string told(diagnosis);
    if (told.empty())
        told = Format(_("it holds %s"), QuotedNames(header, 0, header.size()));
    // Each field at the first column that goes by one of its names.
    std::string guess;
    std::array<bool, 5> guessed{};
    // A column goes to one field at most; a field whose match is taken looks on among the later
    // columns.
    std::vector<bool> taken(header.size());
    for (std::size_t field = 0; field < KnownNames.size(); ++field) {
        for (std::size_t i = 0; i < header.size() && !guessed[field]; ++i) {
            const bool known = std::any_of(KnownNames[field].begin(), KnownNames[field].end(),
                                           [&](std::string_view name) { return SameName(header[i], name); });
            if (!known || taken[i])
                continue;
            guessed[field] = taken[i] = true;
            guess += (guess.empty() ? "" : ",") + FieldCaption(field) + "=" + std::string(Trimmed(header[i]));
        }
    }
    // Five columns with no known name among them may be a first record, which --no-header would
    // read in the fields' order.
    if (guess.empty() && header.size() == FieldCaptions.size())
        return Format(_("%s; %s; if it is a record, not a header, try --no-header"), std::string(wanted), told);
    if (guess.empty())
        return Format(_("%s; %s; name the columns to read with --columns 'Név=NAME,Telefon=NAME,…'"),
                      std::string(wanted), told);
    return Format(_("%s; %s; try --columns %s"), std::string(wanted), told, ShellWord(guess));
}

}  // namespace kovirda::data
