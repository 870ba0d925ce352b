#include "data/common/translation.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "rules/error_text.h"
#include "data/common/program_folder.h"

namespace kovirda::data {

namespace {

// The message catalogue's name, and its folder: share/locale beside the folder of the running
// program (so an installed copy, also one installed under another prefix, finds its own), else
// the folder the build was configured to install into.
constexpr const char *TextDomain = "kovirda-data";

std::string LocaleFolder()
{
    const std::filesystem::path program = ProgramFolder();
    if (!program.empty()) {
        const std::filesystem::path beside = program / KOVIRDA_LOCALE_FROM_BINDIR;
        std::error_code failed;
        if (std::filesystem::is_directory(beside, failed))
            return beside.lexically_normal().string();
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

}  // namespace

const char *Translated(const char *text)
{
    OpenCatalogue();
    return ::gettext(text);
}

const char *Plural(const char *one, const char *many, unsigned long count)
{
    OpenCatalogue();
    return ::ngettext(one, many, count);
}

std::string FormatValues(const char *pattern, ...)
{
    std::va_list args;
    va_start(args, pattern);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text;
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    }
    va_end(again);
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
    // TRANSLATORS: the fewest digits a count has for its digits to be grouped: 4 in English
    // ("1,234"); Hungarian writes four digits whole ("1234", "12 345"), so 5.
    const char *const fewest = P_("digits grouped from", "4");
    std::string digits = std::to_string(count);
    const std::size_t length = digits.size() - (count < 0 ? 1 : 0);
    if (length < static_cast<std::size_t>(std::max(1, std::atoi(fewest))))
        return digits;
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > (digits[0] == '-' ? 1 : 0); at -= 3)
        digits.insert(static_cast<std::size_t>(at), separator);
    return digits;
}

std::string Quoted(std::string_view text)
{
    return "'" + Visible(text) + "'";
}

}  // namespace kovirda::data
