#include "data/common/translation.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>

#include "rules/error_text.h"
#include "system/file_system.h"

namespace kovirda::data {

namespace {

// The message catalogue's name, and its folder: share/locale beside the folder of the running
// program (so an installed copy, also one installed under another prefix, finds its own), else
// the folder the build was configured to install into.
constexpr const char *TextDomain = "kovirda-data";

std::string LocaleFolder()
{
    const std::string program = ProgramFolder();
    if (!program.empty()) {
        const std::string beside = program + "/" + KOVIRDA_LOCALE_FROM_BINDIR;
        if (IsFolder(beside))
            return LexicallyNormal(beside);
    }
    return KOVIRDA_LOCALEDIR;
}

void OpenCatalogue()
{
    // Messages in the user's language and character set; nothing else of the locale is used
    // (numbers stay as ever), and each category taken costs a file to load.
    static const bool opened = [] {
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
        bindtextdomain(TextDomain, LocaleFolder().c_str());
        textdomain(TextDomain);
        return true;
    }();
    (void)opened;
}

const char *OwnTranslated(const char *text)
{
    OpenCatalogue();
    return ::gettext(text);
}

const char *OwnPlural(const char *one, const char *many, unsigned long count)
{
    OpenCatalogue();
    return ::ngettext(one, many, count);
}

MessageCatalogue catalogue{OwnTranslated, OwnPlural};

}  // namespace

const char *Translated(const char *text)
{
    return catalogue.Translated(text);
}

const char *Plural(const char *one, const char *many, unsigned long count)
{
    return catalogue.Plural(one, many, count);
}

MessageCatalogue ThisCatalogue() noexcept
{
    return catalogue;
}

void ShareCatalogue(const MessageCatalogue &shared) noexcept
{
    catalogue = shared;
}

std::string FormatTexts(std::string_view pattern, const std::vector<std::string> &values)
{
    std::string text;
    std::size_t next = 0;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] != '%' || at + 1 == pattern.size()) {
            text += pattern[at];
            continue;
        }
        std::size_t end = at + 1;
        if (pattern[end] == '%') {
            text += '%';
            at = end;
            continue;
        }
        std::size_t index = next;
        std::size_t digits = end;
        while (digits < pattern.size() && pattern[digits] >= '0' && pattern[digits] <= '9')
            ++digits;
        if (digits > end && digits < pattern.size() && pattern[digits] == '$') {
            index = static_cast<std::size_t>(std::atoi(std::string(pattern.substr(end, digits - end)).c_str())) - 1;
            end = digits + 1;
        }
        if (pattern.substr(end, 3) == "lld")
            end += 3;
        else if (pattern.substr(end, 1) == "s")
            end += 1;
        else {  // not a placeholder of ours: shown as it stands
            text += '%';
            continue;
        }
        if (index == next)
            ++next;
        if (index < values.size())
            text += values[index];
        at = end - 1;
    }
    return text;
}

const char *TranslatedInContext(const char *keyed, const char *text)
{
    const char *translated = Translated(keyed);
    return translated == keyed ? text : translated;
}

std::string WithThousands(std::int64_t count)
{
    // TRANSLATORS: what stands between groups of three digits in counts ("1,234,567"), as the
    // language writes it: Hungarian uses a no-break space ("1 234 567"), as the comma is its
    // decimal mark.
    const std::string separator = P_("digit grouping", ",");
    // TRANSLATORS: the fewest digits a count has when its digits are grouped, as the language's
    // spelling has it: 4 in English ("1,552"), 5 in Hungarian ("1552", but "20 611").
    const int fewest = std::atoi(P_("digits grouped from", "4"));
    std::string digits = std::to_string(count);
    const std::ptrdiff_t sign = digits[0] == '-' ? 1 : 0;
    if (static_cast<std::ptrdiff_t>(digits.size()) - sign < std::max(fewest, 4))
        return digits;
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > sign; at -= 3)
        digits.insert(static_cast<std::size_t>(at), separator);
    return digits;
}

std::string ShellWord(std::string_view text)
{
    std::string word = "'";
    for (const char c : Visible(text))
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string Quoted(std::string_view text)
{
    // TRANSLATORS: the quotation marks around a value a message shows: a caption, a text of a
    // file, what was typed. Hungarian: „%s”. Write a message's text around the value so that no
    // article or suffix has to agree with it ("%s: ...").
    return Format(P_("quoted value", "'%s'"), Visible(text));
}

}  // namespace kovirda::data
