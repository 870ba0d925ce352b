#include "data/find.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "data/common/each_record.h"
#include "data/common/progress.h"
#include "data/common/shown_utf8.h"
#include "data/common/translation.h"
#include "data/common/data_file_place.h"
#include "data/common/phone_digits.h"
#include "rules/field_captions.h"
#include "storage/data_file.h"
#include "rules/utf8.h"

namespace kovirda::data {
namespace {

// Each stored byte as a cell shows it: its UTF-8, a space for a control character.
const std::array<Utf8Char, 256> &Shown()
{
    static const std::array<Utf8Char, 256> shown = [] {
        std::array<Utf8Char, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            table[byte] = IsControlCharacter(Cp1250ToUnicode(static_cast<unsigned char>(byte))) ? Utf8Char{{' '}, 1}
                                                                      : Cp1250ToUtf8(static_cast<unsigned char>(byte));
        return table;
    }();
    return shown;
}

// A stored text in UTF-8, every control character a space; cut to `width` characters with an
// ellipsis when longer, and padded to it when `pad`.
std::string Cell(std::string_view stored, std::size_t width = std::string::npos, bool pad = false)
{
    std::string_view shown = ShownPart(stored);
    std::string cell;
    const bool cut = shown.size() > width;
    if (cut)
        shown = shown.substr(0, width - 1);
    cell.reserve(3 * shown.size() + 3);
    const std::array<Utf8Char, 256> &table = Shown();
    for (const char byte : shown) {
        const Utf8Char &c = table[static_cast<unsigned char>(byte)];
        cell.append(c.Bytes.data(), c.Size);
    }
    if (cut)
        cell += "…";
    else if (pad)
        cell.append(width - shown.size(), ' ');
    return cell;
}

// Characters in a UTF-8 text (the captions): every character of them is one column wide.
std::size_t Columns(std::string_view utf8)
{
    return Utf8Characters(utf8);
}

// The four texts searched, as stored.
inline std::array<std::string_view, 4> Texts(const TAddressRecord &record)
{
    return {record.Name.Text(), record.City.Text(), record.Address.Text(), record.Phone.Text()};
}

// Calls found(number, record) for each record `matcher` takes, in file order.
template <typename Found>
void EachFound(const std::string &path, RecordMatcher &matcher, Found &&found)
{
    RecordFile file;
    file.OpenReadOnly(path);
    const std::int64_t count = file.Size() / std::int64_t{RecordSize};
    std::vector<char> matched;
    Progress none;
    ForEachBatch(file, count, none, [&](std::int64_t first, std::span<const TAddressRecord> records) {
        matcher.Match(records, matched);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (matched[i])
                found(first + static_cast<std::int64_t>(i) + 1, records[i]);
        }
    });
}

int FindToPipe(const FindRequest &request, RecordMatcher &matcher, OutputStream &out)
{
    bool any = false;
    std::string line;
    EachFound(request.DataFile, matcher, [&](std::int64_t number, const TAddressRecord &record) {
        if (!any) {
            out.Write("#");
            for (const std::string_view caption : FieldCaptions)
                out.Write("\t" + std::string(caption));
            out.Write("\n");
            any = true;
        }
        line = std::to_string(number);
        for (std::size_t field = 0; field < 4; ++field)
            line += "\t" + Cell(Texts(record)[field]);
        line += "\t" + std::to_string(record.Salary.Get()) + "\n";
        out.Write(line);
    });
    return any ? 0 : 1;
}

// Two readings of the file: the first finds the columns' widths, the second writes the rows, so
// that nothing of the records is held.
int FindToTerminal(const FindRequest &request, RecordMatcher &matcher, OutputStream &out)
{
    constexpr std::size_t Gap = 2;  // spaces between two columns
    std::array<std::size_t, 6> widths{1};  // the number, the four texts, the salary
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i)
        widths[i + 1] = Columns(FieldCaptions[i]);
    bool any = false;
    EachFound(request.DataFile, matcher, [&](std::int64_t number, const TAddressRecord &record) {
        any = true;
        widths[0] = std::max(widths[0], std::to_string(number).size());
        for (std::size_t field = 0; field < 4; ++field)
            widths[field + 1] = std::max(widths[field + 1], ShownPart(Texts(record)[field]).size());
        widths[5] = std::max(widths[5], std::to_string(record.Salary.Get()).size());
    });
    if (!any)
        return 1;
    // Too wide for the terminal: the widest of the name, city and address gives a column at a
    // time; the telephone is never cut, a number being of no use in part.
    const std::size_t room = request.TerminalColumns.value_or(0) > 0 ? *request.TerminalColumns : 80;
    constexpr std::size_t Narrowest = 4;
    while (true) {
        std::size_t total = Gap * 5;
        for (const std::size_t width : widths)
            total += width;
        const auto widest = std::max_element(widths.begin() + 1, widths.begin() + 4);
        if (total <= room || *widest <= Narrowest)
            break;
        --*widest;
    }
    const auto rightAligned = [](const std::string &text, std::size_t width) {
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
    };
    const std::string gap(Gap, ' ');
    std::string line = rightAligned("#", widths[0]);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string caption(FieldCaptions[i]);
        const std::size_t columns = Columns(caption);
        line += gap + (columns > widths[i + 1] ? caption.substr(0, widths[i + 1])
                                              : caption + std::string(widths[i + 1] - columns, ' '));
    }
    out.Write(line + gap + rightAligned(std::string(FieldCaptions[4]), widths[5]) + "\n");
    EachFound(request.DataFile, matcher, [&](std::int64_t number, const TAddressRecord &record) {
        line = rightAligned(std::to_string(number), widths[0]);
        for (std::size_t field = 0; field < 4; ++field)
            line += gap + Cell(Texts(record)[field], widths[field + 1], true);
        line += gap + rightAligned(std::to_string(record.Salary.Get()), widths[5]) + "\n";
        out.Write(line);
    });
    return 0;
}

}  // namespace

std::string Folded(std::string_view utf8)
{
    utf8proc_uint8_t *result = nullptr;
    const utf8proc_ssize_t size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t *>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
        &result, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> held(result, &std::free);
    if (size < 0)
        throw std::runtime_error(_("the text to find is not valid UTF-8"));
    return {reinterpret_cast<const char *>(result), static_cast<std::size_t>(size)};
}

namespace {

// A text of a telephone number's characters alone, holding at least 6 digits: "06 30 123 4567",
// "+36301234567", "(06 30) 123-45-67". Fewer digits are a house number or a postal code.
bool LooksLikeTelephone(std::string_view text)
{
    constexpr std::size_t LeastDigits = 6;
    return text.find_first_not_of("0123456789 +-()/.") == std::string_view::npos &&
           static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) >=
               LeastDigits;
}

}  // namespace

RecordMatcher::RecordMatcher(std::string_view utf8)
{
    const std::string folded = Folded(utf8);
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t word = folded.find_first_not_of(" \t\r\n", at);
        if (word == std::string::npos)
            break;
        const std::size_t end = std::min(folded.find_first_of(" \t\r\n", word), folded.size());
        words_.push_back(folded.substr(word, end - word));
        at = end;
    }
    if (LooksLikeTelephone(utf8))
        phone_ = PhoneDigits(utf8);

    for (int byte = 0; byte < 256; ++byte) {
        const Utf8Char c = Cp1250ToUtf8(static_cast<unsigned char>(byte));
        const std::string folded = Folded({c.Bytes.data(), c.Size});
        single_[byte] = byte == 0 ? Complex
                        : folded.size() == 1 && static_cast<unsigned char>(folded[0]) < 0x80
                            ? static_cast<unsigned char>(folded[0])
                            : Complex;
    }
}

void RecordMatcher::Match(std::span<const TAddressRecord> records, std::vector<char> &matched)
{
    matched.assign(records.size(), 1);
    if (!phone_.empty()) {
        for (std::size_t i = 0; i < records.size(); ++i)
            matched[i] = HasPhone(records[i]);
        return;
    }
    if (words_.empty())
        return;
    // The batch's texts folded into one run, each ended by a zero byte (which no text shows and
    // TEXT cannot hold), searched at once for each word. A record holding a byte whose fold is
    // not one ASCII byte is left out of the run and searched the plain way.
    batch_.resize(records.size() * (4 * 81));
    ends_.resize(records.size());
    plain_.assign(records.size(), 0);
    std::size_t size = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t start = size;
        // Every byte folded by table without a branch; a fold that is not one ASCII byte, and
        // the zero byte (where a text shows no further), set the high bit, looked at once a
        // record.
        unsigned char any = 0;
        char *const out = batch_.data();  // held here: a char written through it might be any
        const unsigned char *const single = single_.data();
        for (const std::string_view text : Texts(records[i])) {
            for (const char byte : text) {
                const unsigned char folded = single[static_cast<unsigned char>(byte)];
                out[size++] = static_cast<char>(folded);
                any |= folded;
            }
            out[size++] = '\0';
        }
        if (any & 0x80) {
            matched[i] = MatchesPlainly(records[i]);
            plain_[i] = 1;
            size = start;
        }
        ends_[i] = size;
    }
    const char *const begin = batch_.data();
    for (const std::string &word : words_) {
        hits_.assign(records.size(), 0);
        for (const char *at = begin; const void *hit = ::memmem(at, size - static_cast<std::size_t>(at - begin),
                                                                 word.data(), word.size());) {
            // The record the hit lies in; the search goes on after it.
            const auto offset = static_cast<std::size_t>(static_cast<const char *>(hit) - begin);
            const std::size_t i =
                static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), offset) - ends_.begin());
            hits_[i] = 1;
            at = begin + ends_[i];
        }
        for (std::size_t i = 0; i < records.size(); ++i)
            matched[i] = static_cast<char>(matched[i] && (plain_[i] || hits_[i]));
    }
}

bool RecordMatcher::HasPhone(const TAddressRecord &record) const
{
    return PhoneDigits(ShownPart(record.Phone.Text())).find(phone_) != std::string::npos;
}

bool RecordMatcher::MatchesPlainly(const TAddressRecord &record) const
{
    if (!phone_.empty())
        return HasPhone(record);
    std::string texts;
    for (std::size_t field = 0; field < 4; ++field) {
        std::string utf8;
        for (const char byte : ShownPart(Texts(record)[field]))
            AppendUtf8(static_cast<unsigned char>(byte), utf8);
        texts += Folded(utf8) + '\0';
    }
    return std::all_of(words_.begin(), words_.end(),
                       [&](const std::string &word) { return texts.find(word) != std::string::npos; });
}

int Find(const FindRequest &request, OutputStream &out)
{
    RecordMatcher matcher(request.Text);
    return OnDataFile(request.DataFile, [&] {
        return request.TerminalColumns ? FindToTerminal(request, matcher, out) : FindToPipe(request, matcher, out);
    });
}

}  // namespace kovirda::data
