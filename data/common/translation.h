#pragma once
// kovirda-data's own words in the user's language, through GNU gettext: _("text") for a message,
// N_("text") to mark one translated where it is used, Plural(one, many, n) where a count
// decides the noun. Texts with values are whole sentences with printf-style placeholders, so
// that a translator sees (and may reorder, "%2$s") all of it:
//     Format(_("line %lld: %s"), line, message)
// The window's texts (rules/, storage/) stay as they are in every language.

#include <libintl.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define _(text) ::kovirda::data::Translated(text)
#define N_(text) text
// A text translated in a context, for a short text that may mean other things elsewhere.
#define P_(context, text) ::kovirda::data::TranslatedInContext(context "\004" text, text)

namespace kovirda::data {

// The catalogue is opened, and the user's locale taken, at the first text translated: a run
// that translates nothing (--version) starts as quickly as a program that has no catalogue.
[[nodiscard]] const char *Translated(const char *text);
[[nodiscard]] const char *Plural(const char *one, const char *many, unsigned long count);

// The message catalogue this copy of the code translates with. The program opens its own; the
// spreadsheet module is given the program's through its entry and takes it with ShareCatalogue,
// so that it opens none of its own.
struct MessageCatalogue {
    const char *(*Translated)(const char *text);
    const char *(*Plural)(const char *one, const char *many, unsigned long count);
};
[[nodiscard]] MessageCatalogue ThisCatalogue() noexcept;
void ShareCatalogue(const MessageCatalogue &catalogue) noexcept;

// The translation of `keyed` (context, \004, text), or `text` where it has none.
[[nodiscard]] const char *TranslatedInContext(const char *keyed, const char *text);

// A message's text with its placeholders filled: %s or %lld in turn, or by position as "%2$s"
// (a translation may reorder them); "%%" is a percent sign. Every number goes through
// WithThousands, so a count is grouped alike in every message of every language.
[[nodiscard]] std::string FormatTexts(std::string_view pattern, const std::vector<std::string> &values);

// Every value a message quotes (what the user typed, what a file holds, a caption) goes through
// here: in the language's quotation marks ('Név' in English, „Név” in Hungarian), with control
// characters made visible ("'\\x1b[2J'"). A message never puts quotes of its own around a %s.
[[nodiscard]] std::string Quoted(std::string_view text);

// A value in a command a message suggests typing ("try --columns 'Név=Teljes név'"): one word
// for the shell in single quotes, in every language, so that it can be copied as it stands.
[[nodiscard]] std::string ShellWord(std::string_view text);

// Every number a message shows (counts, record and line numbers) goes through here, as Format
// does for each %lld: its digits in groups of three as the language spells them, "4,999,900" and "1,552" in English,
// "4 999 900" but "1552" in Hungarian, which groups from five digits on.
[[nodiscard]] std::string WithThousands(std::int64_t count);

inline std::string FormatText(const std::string &text) { return text; }
inline std::string FormatText(const char *text) { return text; }
template <std::integral Number>
std::string FormatText(Number number)
{
    return WithThousands(static_cast<std::int64_t>(number));
}

template <typename... Args>
[[nodiscard]] std::string Format(const char *pattern, const Args &...args)
{
    return FormatTexts(pattern, {FormatText(args)...});
}

// The count as Plural takes it.
template <std::integral Number>
unsigned long PluralCount(Number count)
{
    return count < 0 ? 0UL : static_cast<unsigned long>(count);
}

}  // namespace kovirda::data
