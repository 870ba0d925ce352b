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

#define _(text) ::kovirda::data::Translated(text)
#define N_(text) text
// A text translated in a context, for a short text that may mean other things elsewhere.
#define P_(context, text) ::kovirda::data::TranslatedInContext(context "\004" text, text)

namespace kovirda::data {

// The catalogue is opened, and the user's locale taken, at the first text translated: a run
// that translates nothing (--version) starts as quickly as a program that has no catalogue.
[[nodiscard]] const char *Translated(const char *text);
[[nodiscard]] const char *Plural(const char *one, const char *many, unsigned long count);

// The translation of `keyed` (context, \004, text), or `text` where it has none.
[[nodiscard]] const char *TranslatedInContext(const char *keyed, const char *text);

// printf over `pattern` (a translated text) and `args` that are already C values.
[[nodiscard]] std::string FormatValues(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

// A value for a placeholder: %s for a text, %lld for a whole number.
inline const char *FormatValue(const std::string &text) { return text.c_str(); }
inline const char *FormatValue(const char *text) { return text; }
template <std::integral Number>
long long FormatValue(Number number)
{
    return static_cast<long long>(number);
}

template <typename... Args>
[[nodiscard]] std::string Format(const char *pattern, const Args &...args)
{
    return FormatValues(pattern, FormatValue(args)...);
}

// Text from outside (what the user typed, what a file holds) as a message quotes it: in single
// quotes, with control characters made visible ("'\\x1b[2J'").
[[nodiscard]] std::string Quoted(std::string_view text);

// A count as the messages write it, its digits in groups of three: "4,999,900".
[[nodiscard]] std::string WithThousands(std::int64_t count);

// The count as Plural takes it.
template <std::integral Number>
unsigned long PluralCount(Number count)
{
    return count < 0 ? 0UL : static_cast<unsigned long>(count);
}

}  // namespace kovirda::data
