#include "data/vcard/vcard_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "data/common/translation.h"
#include "rules/error_text.h"
#include "rules/trimmed.h"

namespace kovirda::data {
namespace {

// The telephones of a card kept to name in a warning, and the property names kept for the
// summary: enough for any real card, bounded for a hostile one.
constexpr std::size_t MostPhonesNamed = 8;
constexpr std::size_t MostNamesGathered = 40;
constexpr std::size_t LongestName = 40;
constexpr std::string_view SalaryName = "X-KOVIRDA-SALARY";

std::string Upper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return upper;
}

bool SameWord(std::string_view a, std::string_view b)
{
    return Upper(a) == Upper(b);
}

// A text value with its escapes undone (\n \N \\ \, \; and, as older writers put, \:), parted
// at each unescaped `separator` when one is given.
std::vector<std::string> Unescaped(std::string_view value, char separator = '\0')
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (separator != '\0' && c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// One content line: GROUP.NAME;PARAM=VALUE,…;…:VALUE.
struct ContentLine {
    std::string Group;  // "ITEM1" of Apple's "item1.TEL", upper-cased; empty when none
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Parameters;  // name upper-cased; a bare one has no name
    std::string_view Value;
    bool Valid = false;
};

ContentLine Parsed(std::string_view line)
{
    ContentLine parsed;
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos)
        return parsed;
    parsed.Value = line.substr(colon + 1);
    std::string_view head = line.substr(0, colon);
    std::size_t semicolon = head.find(';');
    std::string_view name = head.substr(0, semicolon);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        parsed.Group = Upper(Trimmed(name.substr(0, std::min(dot, LongestName))));
        name.remove_prefix(dot + 1);
    }
    parsed.Name = Upper(Trimmed(name));
    while (semicolon != std::string_view::npos) {
        head.remove_prefix(semicolon + 1);
        semicolon = head.find(';');
        const std::string_view parameter = head.substr(0, semicolon);
        const std::size_t equals = parameter.find('=');
        std::string value(equals == std::string_view::npos ? parameter : parameter.substr(equals + 1));
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        parsed.Parameters.emplace_back(equals == std::string_view::npos ? "" : Upper(Trimmed(parameter.substr(0, equals))),
                                       Upper(value));
    }
    parsed.Valid = !parsed.Name.empty();
    return parsed;
}

// A TYPE in any of its spellings: TYPE=CELL,VOICE, TYPE="cell", vCard 2.1's bare CELL.
bool HasType(const ContentLine &line, std::string_view wanted)
{
    for (const auto &[name, value] : line.Parameters) {
        if (name != "TYPE" && !name.empty())
            continue;
        for (const std::string &type : Unescaped(value, ','))
            if (Trimmed(type) == wanted)
                return true;
    }
    return false;
}

// The telephone its owner prefers: TYPE=pref (3.0), a bare PREF (2.1) or PREF=1 (4.0).
bool IsPreferred(const ContentLine &line)
{
    return HasType(line, "PREF") ||
           std::any_of(line.Parameters.begin(), line.Parameters.end(),
                       [](const auto &parameter) { return parameter.first == "PREF"; });
}

std::string ParameterOf(const ContentLine &line, std::string_view wanted)
{
    for (const auto &[name, value] : line.Parameters)
        if (name == wanted)
            return value;
    return {};
}

bool IsQuotedPrintable(const ContentLine &line)
{
    return std::any_of(line.Parameters.begin(), line.Parameters.end(), [](const auto &parameter) {
        return (parameter.first == "ENCODING" || parameter.first.empty()) && parameter.second == "QUOTED-PRINTABLE";
    });
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Quoted-printable undone: =XX is the byte XX; an = not followed by two hexadecimal digits
// stays as it is.
std::string QuotedPrintableDecoded(std::string_view value)
{
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 && HexValue(value[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// `bytes` in the character set `charset` as UTF-8, through iconv; nullopt when iconv knows no
// such set or the bytes are not of it.
std::optional<std::string> ToUtf8(const std::string &bytes, const std::string &charset)
{
    const iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string utf8(bytes.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *out = utf8.data();
    std::size_t outLeft = utf8.size();
    const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1))
        return std::nullopt;
    utf8.resize(utf8.size() - outLeft);
    return utf8;
}

// Apple's label of a grouped telephone that says it is the mobile one: _$!<Mobile>!$_.
bool IsMobileLabel(std::string_view label)
{
    return Upper(label).find("MOBIL") != std::string::npos;
}

std::string Joined(const std::vector<std::string> &texts, std::string_view between)
{
    std::string joined;
    for (const std::string &text : texts) {
        if (text.empty())
            continue;
        if (!joined.empty())
            joined += between;
        joined += text;
    }
    return joined;
}

}  // namespace

VcardReader::VcardReader(ByteSource &source, std::size_t keptBytes)
    // A line keeps room for its name, its parameters and a text escaped in full.
    : BufferedBytes(source), keptBytes_(keptBytes), keptLine_(2 * keptBytes + 1024)
{
}

bool VcardReader::ReadLine()
{
    line_.clear();
    lineCut_ = false;
    if (!Available())
        return false;
    lineNumber_ = nextLine_;
    while (true) {
        bool ended = false;
        while (!ended && Available()) {
            const char *from = buffer_.get() + pos_;
            const auto *newline = static_cast<const char *>(std::memchr(from, '\n', end_ - pos_));
            const std::size_t size = newline ? static_cast<std::size_t>(newline - from) : end_ - pos_;
            const std::size_t room = keptLine_ - std::min(line_.size(), keptLine_);
            lineCut_ = lineCut_ || size > room;
            line_.append(from, std::min(size, room));
            pos_ += size;
            if (newline) {
                ++pos_;
                ++nextLine_;
                ended = true;
            }
        }
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        if (!ended || !Available())
            return true;
        // A line that starts with a space or tab continues the one before it; so does the line
        // after quoted-printable text that ends in "=" (a soft line break, as vCard 2.1 has it).
        if (buffer_[pos_] == ' ' || buffer_[pos_] == '\t') {
            ++pos_;
        } else if (!line_.empty() && line_.back() == '=' &&
                   Upper(std::string_view(line_).substr(0, line_.find(':'))).find("QUOTED-PRINTABLE") !=
                       std::string::npos) {
            line_.pop_back();
        } else {
            return true;
        }
    }
}

const VcardCard *VcardReader::Next()
{
    card_ = VcardCard{};
    hasName_ = hasN_ = hasOrg_ = hasAddress_ = hasSalary_ = hasCell_ = hasPreferred_ = false;
    fromN_.clear();
    fromOrg_.clear();
    phones_.clear();
    mobileGroups_.clear();
    phoneCount_ = 0;

    bool inCard = false, skipping = false;
    if (pendingBegin_ > 0) {
        card_.Line = pendingBegin_;
        pendingBegin_ = 0;
        inCard = true;
    }
    while (ReadLine()) {
        if (lineNumber_ == 1 && line_.starts_with("\xEF\xBB\xBF"))
            line_.erase(0, 3);  // a byte order mark, as some Windows programs put first
        const std::string_view line = Trimmed(line_);
        if (line.empty())
            continue;
        const bool begins = SameWord(line, "BEGIN:VCARD");
        if (!inCard && begins) {
            inCard = true;
            anyCard_ = true;
            card_.Line = lineNumber_;
        } else if (!inCard && !skipping) {
            // Text that is no card, reported once where it starts.
            card_.Line = lineNumber_;
            card_.Refusal = _("not a vCard: BEGIN:VCARD expected");
            skipping = true;
            anyCard_ = true;
            pendingRefusal_ = true;
        } else if (inCard && begins) {
            pendingBegin_ = lineNumber_;
            card_.Refusal = Format(_("the card does not end: END:VCARD missing before line %lld"), lineNumber_);
            return &card_;
        } else if (inCard && SameWord(line, "END:VCARD")) {
            Finish();
            return &card_;
        } else if (inCard) {
            Take();
        }
        if (pendingRefusal_) {
            pendingRefusal_ = false;
            // The refusal waits for the next card to begin, so that what lies between is skipped.
            return SkipToCard();
        }
    }
    if (inCard) {
        card_.Refusal = _("the card does not end: END:VCARD missing at the end of the input");
        return &card_;
    }
    if (!anyCard_) {
        anyCard_ = true;
        card_.Line = 1;
        card_.Refusal = _("no vCard in the input: BEGIN:VCARD expected");
        return &card_;
    }
    return nullptr;
}

const VcardCard *VcardReader::SkipToCard()
{
    while (ReadLine()) {
        if (SameWord(Trimmed(line_), "BEGIN:VCARD")) {
            pendingBegin_ = lineNumber_;
            break;
        }
    }
    return &card_;
}

void VcardReader::Take()
{
    const ContentLine line = Parsed(line_);
    // VERSION, and what names the card rather than the person, is no text to take or report.
    if (!line.Valid || !card_.Refusal.empty() || line.Name == "VERSION" || line.Name == "UID" ||
        line.Name == "PRODID")
        return;
    if (line.Name == "X-ABLABEL") {
        if (!line.Group.empty() && IsMobileLabel(line.Value) && mobileGroups_.size() < MostPhonesNamed)
            mobileGroups_.push_back(line.Group);
        return;
    }
    const bool taken = (line.Name == "FN" && !hasName_) || (line.Name == "N" && !hasN_) ||
                       (line.Name == "ORG" && !hasOrg_) || line.Name == "TEL" ||
                       (line.Name == "ADR" && !hasAddress_) || (line.Name == SalaryName && !hasSalary_);
    if (!taken) {
        // Left out whatever its encoding or character set: nothing of it is decoded.
        if (std::string name = line.Name.substr(0, LongestName);
            notTaken_.size() < MostNamesGathered &&
            std::find(notTaken_.begin(), notTaken_.end(), name) == notTaken_.end())
            notTaken_.push_back(std::move(name));
        return;
    }
    std::string value = IsQuotedPrintable(line) ? QuotedPrintableDecoded(line.Value) : std::string(line.Value);
    if (const std::string charset = ParameterOf(line, "CHARSET"); !charset.empty() && charset != "UTF-8") {
        std::optional<std::string> utf8 = ToUtf8(value, charset);
        if (!utf8) {
            card_.Refusal = Format(_("%s is not text in the character set %s, or that set is not known"),
                                   Visible(line.Name.substr(0, LongestName)),
                                   Quoted(charset.substr(0, LongestName)));
            return;
        }
        value = std::move(*utf8);
    }
    // A text too long to keep is cut and marked so, and then refused as too long.
    const auto keep = [&](std::size_t field, std::string text) {
        card_.Cut[field] = lineCut_ || text.size() > keptBytes_;
        text.resize(std::min(text.size(), keptBytes_));
        card_.Texts[field] = std::move(text);
    };
    if (line.Name == "FN") {
        hasName_ = true;
        keep(0, Unescaped(value)[0]);
    } else if (line.Name == "N") {
        // Family name first, the Hungarian way; then the given and additional names.
        hasN_ = true;
        std::vector<std::string> parts = Unescaped(value, ';');
        parts.resize(std::min<std::size_t>(parts.size(), 3));
        fromN_ = Joined(parts, " ");
        fromN_.resize(std::min(fromN_.size(), keptBytes_ + 1));  // one byte more: marked cut when taken
    } else if (line.Name == "ORG") {
        // A company's card names it here alone; the organisation's name, without its units.
        hasOrg_ = true;
        fromOrg_ = Unescaped(value, ';')[0];
        fromOrg_.resize(std::min(fromOrg_.size(), keptBytes_ + 1));
    } else if (line.Name == "TEL") {
        std::string phone = Unescaped(value)[0];
        if (SameWord(phone.substr(0, 4), "tel:"))
            phone.erase(0, 4);
        const bool cell = HasType(line, "CELL"), preferred = IsPreferred(line);
        // Beyond the few kept, the first cell or preferred one is kept still: it may be the one taken.
        if (phoneCount_ < MostPhonesNamed || (cell && !hasCell_) || (preferred && !hasPreferred_))
            phones_.push_back({std::move(phone), line.Group, cell, preferred, lineCut_});
        hasCell_ = hasCell_ || cell;
        hasPreferred_ = hasPreferred_ || preferred;
        ++phoneCount_;
    } else if (line.Name == "ADR") {
        // PO box; extended address; street; locality; region; postal code; country.
        hasAddress_ = true;
        std::vector<std::string> parts = Unescaped(value, ';');
        parts.resize(std::max<std::size_t>(parts.size(), 7));
        keep(2, std::move(parts[2]));
        // The postal code before the locality, as a Hungarian address has it: "1055 Budapest".
        keep(1, Joined({std::string(Trimmed(parts[5])), parts[3]}, " "));
        std::vector<std::string> left;
        const auto leave = [&](const char *what, const std::string &part) {
            if (!Trimmed(part).empty())
                left.push_back(Format(what, Quoted(part.substr(0, LongestName))));
        };
        leave(_("PO box %s"), parts[0]);
        leave(_("extended address %s"), parts[1]);
        leave(_("region %s"), parts[4]);
        leave(_("country %s"), parts[6]);
        if (!left.empty())
            card_.Warnings.push_back(Format(_("left out of the address: %s"), Joined(left, ", ")));
    } else {
        hasSalary_ = true;
        keep(4, std::string(Trimmed(Unescaped(value)[0])));
    }
}

void VcardReader::Finish()
{
    if (!card_.Refusal.empty())
        return;
    // The name: FN, else N, else a company's ORG.
    for (const std::string *name : {&fromN_, &fromOrg_}) {
        if (!Trimmed(card_.Texts[0]).empty() || name->empty())
            continue;
        card_.Cut[0] = name->size() > keptBytes_;
        card_.Texts[0] = name->substr(0, keptBytes_);
    }
    if (phones_.empty())
        return;
    // The mobile telephone, else the preferred one, else the one Apple labels mobile, else the first.
    const auto first = [&](auto &&chosen) {
        return static_cast<std::size_t>(std::find_if(phones_.begin(), phones_.end(), chosen) - phones_.begin());
    };
    std::size_t taken = first([](const Phone &phone) { return phone.Cell; });
    bool mobile = taken < phones_.size(), preferred = false;
    if (!mobile) {
        taken = first([](const Phone &phone) { return phone.Preferred; });
        preferred = taken < phones_.size();
    }
    if (!mobile && !preferred) {
        taken = first([&](const Phone &phone) {
            return !phone.Group.empty() &&
                   std::find(mobileGroups_.begin(), mobileGroups_.end(), phone.Group) != mobileGroups_.end();
        });
        mobile = taken < phones_.size();
    }
    if (taken >= phones_.size())
        taken = 0;
    card_.Texts[3] = phones_[taken].Text.substr(0, keptBytes_);
    card_.Cut[3] = phones_[taken].Cut || phones_[taken].Text.size() > keptBytes_;
    if (phoneCount_ == 1)
        return;
    std::vector<std::string> others;
    for (std::size_t i = 0; i < std::min(phones_.size(), MostPhonesNamed); ++i) {
        if (i != taken)
            others.push_back(Quoted(phones_[i].Text.substr(0, LongestName)));
    }
    std::string named = Joined(others, ", ");
    if (phoneCount_ > MostPhonesNamed)
        named += Format(Plural(" and %lld more", " and %lld more", PluralCount(phoneCount_ - MostPhonesNamed)),
                        static_cast<long long>(phoneCount_ - MostPhonesNamed));
    const std::string chosen = Quoted(card_.Texts[3].substr(0, LongestName));
    card_.Warnings.push_back(mobile      ? Format(_("the mobile telephone %s taken, left out %s"), chosen, named)
                             : preferred ? Format(_("the preferred telephone %s taken, left out %s"), chosen, named)
                                         : Format(_("the first telephone %s taken, left out %s"), chosen, named));
}

std::string VcardReader::NotTaken() const
{
    std::vector<std::string> names;
    for (const std::string &name : notTaken_)
        names.push_back(Visible(name));
    return Joined(names, ", ");
}

}  // namespace kovirda::data
