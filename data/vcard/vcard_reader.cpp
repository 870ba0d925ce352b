#include "data/vcard/vcard_reader.h"

#include <algorithm>
#include <cstring>

#include "data/common/translation.h"
#include "rules/error_text.h"

namespace kovirda::data {
namespace {

// The telephones of a card kept to name in a warning, and the property names kept for the
// summary: enough for any real card, bounded for a hostile one.
constexpr std::size_t MostPhonesNamed = 8;
constexpr std::size_t MostNamesGathered = 40;
constexpr std::size_t LongestName = 40;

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

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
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

// One content line: NAME;PARAM=VALUE,…;…:VALUE, the group before a dot ("item1.TEL") left off.
struct ContentLine {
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
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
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

// TYPE=cell in any of its spellings: TYPE=CELL,VOICE, TYPE="cell", vCard 2.1's bare CELL.
bool IsCell(const ContentLine &line)
{
    for (const auto &[name, value] : line.Parameters) {
        if (name != "TYPE" && !name.empty())
            continue;
        for (const std::string &type : Unescaped(value, ','))
            if (Trimmed(type) == "CELL")
                return true;
    }
    return false;
}

// Why a line of vCard 2.1 cannot be read as text; empty when it can.
std::string Unreadable(const ContentLine &line)
{
    for (const auto &[name, value] : line.Parameters) {
        if ((name == "ENCODING" || name.empty()) && value == "QUOTED-PRINTABLE")
            return _("quoted-printable text (of vCard 2.1) is not read; export the contacts as vCard 3.0 or 4.0");
        if (name == "CHARSET" && value != "UTF-8")
            return Format(_("text in the %s character set (of vCard 2.1) is not read; export the contacts as "
                            "vCard 3.0 or 4.0"),
                          Quoted(value.substr(0, LongestName)));
    }
    return {};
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
    : source_(source), keptBytes_(keptBytes), keptLine_(2 * keptBytes + 1024),
      buffer_(std::make_unique<char[]>(BufferSize))
{
}

bool VcardReader::Refill()
{
    if (atEnd_)
        return false;
    pos_ = 0;
    end_ = source_.Read(buffer_.get(), BufferSize);
    atEnd_ = end_ == 0;
    return !atEnd_;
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
        // A byte order mark, which Windows' editors put before the first line, is no text of it.
        if (lineNumber_ == 1 && line_.starts_with("\xEF\xBB\xBF"))
            line_.erase(0, 3);
        // A line that starts with a space or tab continues the one before it.
        if (!ended || !Available() || (buffer_[pos_] != ' ' && buffer_[pos_] != '\t'))
            return true;
        ++pos_;
    }
}

const VcardCard *VcardReader::Next()
{
    card_ = VcardCard{};
    hasName_ = hasN_ = hasAddress_ = hasSalary_ = hasCell_ = phoneCut_ = false;
    fromN_.clear();
    phones_.clear();
    phoneCount_ = cellAt_ = 0;

    bool inCard = false, skipping = false;
    if (pendingBegin_ > 0) {
        card_.Line = pendingBegin_;
        pendingBegin_ = 0;
        inCard = true;
    }
    while (ReadLine()) {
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
    if (!line.Valid || !card_.Refusal.empty() || line.Name == "VERSION")
        return;
    if (std::string problem = Unreadable(line); !problem.empty()) {
        card_.Refusal = std::move(problem);
        return;
    }
    // A text too long to keep is cut and marked so, and then refused as too long.
    const auto keep = [&](std::size_t field, std::string text) {
        card_.Cut[field] = lineCut_ || text.size() > keptBytes_;
        text.resize(std::min(text.size(), keptBytes_));
        card_.Texts[field] = std::move(text);
    };
    if (line.Name == "FN" && !hasName_) {
        hasName_ = true;
        keep(0, Unescaped(line.Value)[0]);
    } else if (line.Name == "N" && !hasN_) {
        // Family name first, the Hungarian way; then the given and additional names.
        hasN_ = true;
        std::vector<std::string> parts = Unescaped(line.Value, ';');
        parts.resize(std::min<std::size_t>(parts.size(), 3));
        fromN_ = Joined(parts, " ");
        fromN_.resize(std::min(fromN_.size(), keptBytes_ + 1));  // one byte more: marked cut when taken
    } else if (line.Name == "TEL") {
        std::string phone = Unescaped(line.Value)[0];
        if (SameWord(phone.substr(0, 4), "tel:"))
            phone.erase(0, 4);
        phoneCut_ = phoneCut_ || (lineCut_ && (phoneCount_ == 0 || (IsCell(line) && !hasCell_)));
        if (IsCell(line) && !hasCell_) {
            hasCell_ = true;
            cellAt_ = std::min(phoneCount_, MostPhonesNamed);
            if (phoneCount_ >= MostPhonesNamed)
                phones_.push_back(phone);  // kept beyond the few, being the one taken
        }
        if (phoneCount_ < MostPhonesNamed)
            phones_.push_back(std::move(phone));
        ++phoneCount_;
    } else if (line.Name == "ADR" && !hasAddress_) {
        hasAddress_ = true;
        std::vector<std::string> parts = Unescaped(line.Value, ';');
        parts.resize(std::max<std::size_t>(parts.size(), 4));
        keep(2, std::move(parts[2]));
        keep(1, std::move(parts[3]));
    } else if (line.Name == "X-KOVIRDA-SALARY" && !hasSalary_) {
        hasSalary_ = true;
        keep(4, std::string(Trimmed(Unescaped(line.Value)[0])));
    } else if (std::string name = line.Name.substr(0, LongestName);
               notTaken_.size() < MostNamesGathered &&
               std::find(notTaken_.begin(), notTaken_.end(), name) == notTaken_.end()) {
        notTaken_.push_back(std::move(name));
    }
}

void VcardReader::Finish()
{
    if (!card_.Refusal.empty())
        return;
    if (card_.Texts[0].empty() && !fromN_.empty()) {
        card_.Cut[0] = fromN_.size() > keptBytes_;
        card_.Texts[0] = fromN_.substr(0, keptBytes_);
    }
    if (phoneCount_ == 0)
        return;
    const std::size_t taken = hasCell_ ? cellAt_ : 0;
    card_.Texts[3] = phones_[taken].substr(0, keptBytes_);
    card_.Cut[3] = phoneCut_ || phones_[taken].size() > keptBytes_;
    if (phoneCount_ == 1)
        return;
    std::vector<std::string> others;
    for (std::size_t i = 0; i < std::min(phones_.size(), MostPhonesNamed); ++i) {
        if (i != taken)
            others.push_back(Quoted(phones_[i].substr(0, LongestName)));
    }
    std::string named = Joined(others, ", ");
    if (phoneCount_ > MostPhonesNamed)
        named += Format(Plural(" and %lld more", " and %lld more", PluralCount(phoneCount_ - MostPhonesNamed)),
                        phoneCount_ - MostPhonesNamed);
    const std::string chosen = Quoted(card_.Texts[3].substr(0, LongestName));
    card_.Warnings.push_back(hasCell_ ? Format(_("the mobile telephone %s taken, left out %s"), chosen, named)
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
