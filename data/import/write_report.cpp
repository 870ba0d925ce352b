/*
 * Gathers what an import has to say about its rows and writes it out as lines of text. Messages on
 * refused rows are held in one store and warnings on accepted rows in another, so the two can be
 * written at different times. Calls made row by row fill the stores and raise the counts and
 * flags; the Write methods then turn these into totals and hints. Messages on refusals stop at a
 * limit while the counting goes on, so totals and hints also cover rows that were not shown.
 * StartOver must come before the rows are gone through a second time, or they would be counted
 * twice.
 */
#include "data/import/write_report.h"

#include <array>

#include "rules/field_captions.h"
#include "data/common/translation.h"
#include "rules/error_text.h"

namespace kovirda::data {
namespace {

// The fields' capacities, in the order of StoredTexts.
constexpr std::array<std::size_t, 4> Capacities = {
    sizeof(TAddressRecord{}.Name.Chars), sizeof(TAddressRecord{}.City.Chars),
    sizeof(TAddressRecord{}.Address.Chars), sizeof(TAddressRecord{}.Phone.Chars)};

}  // namespace

// Tests the same two conditions as Changes, so it is true exactly when Changes would return at
// least one text.
bool Changed(const StoredTexts &stored)
{
    for (const StoredText &text : stored) {
        if (text.Cut || text.Replaced > 0)
            return true;
    }
    return false;
}

// The index ties three lists together: stored texts, captions and Capacities must keep the same
// field order. With `refused` the wording is "would be", since nothing of the row is stored.
std::vector<std::string> Changes(const StoredTexts &stored, bool refused)
{
    std::vector<std::string> changes;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string field(FieldCaptions[i]);
        if (stored[i].Cut)
            changes.push_back(
                refused ? Format(Plural("%s would be cut to %lld character", "%s would be cut to %lld characters",
                                        PluralCount(Capacities[i])),
                                 field, Capacities[i])
                        : Format(Plural("%s cut to %lld character", "%s cut to %lld characters",
                                        PluralCount(Capacities[i])),
                                 field, Capacities[i]));
        // Separate from the cut: a field both cut and holding 2 replaced characters gives two
        // texts, the cut first.
        if (const std::size_t replaced = stored[i].Replaced; replaced > 0)
            changes.push_back(
                refused ? Format(Plural("%s: %lld character Windows-1250 cannot hold would be stored as ?",
                                        "%s: %lld characters Windows-1250 cannot hold would be stored as ?",
                                        PluralCount(replaced)),
                                 field, replaced)
                        : Format(Plural("%s: %lld character Windows-1250 cannot hold stored as ?",
                                        "%s: %lld characters Windows-1250 cannot hold stored as ?",
                                        PluralCount(replaced)),
                                 field, replaced));
    }
    return changes;
}

std::string WriteReport::About(const SourceRow &row, std::string_view message)
{
    // The message may quote the row's text: what reaches the terminal is made visible here.
    if (row.Line == 0)
        return Visible(message) + "\n";
    std::string text = Format(_("line %lld: %s"), row.Line, Visible(message)) + "\n";
    return row.Sheet.empty() || !source_.ManySheets() ? text : Visible(row.Sheet) + ": " + text;
}

void WriteReport::Refuse(const SourceRow &row, const ComposedRow &composed)
{
    if (refused_ < MostReportedRows)
        told_.Add(About(row, composed.Refusal));
    // Kept up past the limit too, so a cause met only in rows not shown still brings its hint.
    windows1250_ = windows1250_ || composed.Cause == RefusalCause::NotUtf8ButWindows1250;
    fractions_ = fractions_ || composed.Cause == RefusalCause::SalaryWithFraction;
    // Only the first such salary is kept, as the hint's example; an empty `grouped_` means none
    // was met yet.
    if (composed.Cause == RefusalCause::SalaryWithFiller && grouped_.empty()) {
        grouped_ = row.Texts[4];
        plainGrouped_ = composed.PlainSalary;
    }
    ++refused_;
}

// The count goes up once, after both loops, so a row with several changes counts as one and has
// all its messages shown or none.
void WriteReport::RefuseChanges(const SourceRow &row, const StoredTexts &stored)
{
    for (const std::string &change : row.Changes) {
        if (refused_ < MostReportedRows)
            told_.Add(About(row, change));
    }
    for (const std::string &change : Changes(stored, true)) {
        if (refused_ < MostReportedRows)
            told_.Add(About(row, change));
    }
    ++refused_;
}

void WriteReport::LeftOut(const SourceRow &row, bool refused)
{
    if (!refused) {
        warnings_.Add(About(row, row.LeftOut));
        return;
    }
    // Parts have a count and a limit of their own: they neither use up the room for refused rows
    // nor enter their total.
    if (refusedParts_ < MostReportedRows)
        told_.Add(About(row, row.LeftOut));
    ++refusedParts_;
}

void WriteReport::Appended(const SourceRow &row, const StoredTexts &stored)
{
    for (const std::string &note : row.Notes)
        warnings_.Add(About(row, note));
    for (const std::string &change : row.Changes)
        warnings_.Add(About(row, change));
    // Changes would give an empty list here; returning early only spares building it.
    if (!Changed(stored))
        return;
    for (const std::string &change : Changes(stored, false))
        warnings_.Add(About(row, change));
}

// Cleared once written, so a later call, such as the one in WriteHints, does not repeat these
// messages. Warnings stay held.
void WriteReport::Release()
{
    if (told_.Empty())
        return;
    told_.WriteTo(errors_);
    told_.Clear();
}

void WriteReport::StartOver()
{
    told_.Clear();
    warnings_.Clear();
    // The counts must go back along with the texts, since the limit is tested against them: a
    // count left high would silence the next pass.
    refused_ = refusedParts_ = duplicates_ = 0;
    windows1250_ = fractions_ = false;
    grouped_.clear();
    plainGrouped_.clear();
}

void WriteReport::WriteHints()
{
    // What is still held goes out first, so that the "more rows" line follows the messages it
    // continues. With 3 refusals above the limit it says 3 more rows.
    Release();
    if (refused_ > MostReportedRows)
        errors_.Write(Format(Plural("… and %s more row refused", "… and %s more rows refused",
                                    PluralCount(refused_ - MostReportedRows)),
                             WithThousands(refused_ - MostReportedRows)) +
                      "\n");
    // The advice depends on the source: the option is named only where the source takes an
    // encoding, otherwise the remedy lies in the cards themselves.
    if (windows1250_ && source_.TakesEncoding())
        errors_.Write(std::string(_("The rows that are not valid UTF-8 read as Windows-1250, as a Hungarian "
                                    "spreadsheet saves CSV: try --encoding windows-1250.")) +
                      "\n");
    else if (windows1250_)
        errors_.Write(std::string(_("The cards that are not valid UTF-8 read as Windows-1250: export them again "
                                    "as UTF-8, or say CHARSET=windows-1250 on their lines, as Outlook does.")) +
                      "\n");
    if (fractions_)
        errors_.Write(std::string(_("The salaries refused for a fraction may be whole numbers that a spreadsheet "
                                    "or pandas wrote as decimals (5475290.0 for 5475290).")) +
                      "\n");
    if (!grouped_.empty())
        errors_.Write(Format(_("A salary is a whole number of forints: %s holds fillér; write whole forints, "
                               "such as %s."),
                             Quoted(grouped_), plainGrouped_) +
                      "\n");
}

void WriteReport::WriteWarnings()
{
    warnings_.WriteTo(errors_);
    if (const std::string note = source_.ClosingNote(); !note.empty())
        errors_.Write(note + "\n");
}

// Counts every refused row, shown or not, but not the refused parts.
void WriteReport::WriteLeftOut()
{
    if (refused_ == 0)
        return;
    errors_.Write(Format(Plural("%s refused row left out", "%s refused rows left out", PluralCount(refused_)),
                         WithThousands(refused_)) +
                  "\n");
}

void WriteReport::WriteDuplicatesLeftOut()
{
    if (duplicates_ > 0)
        errors_.Write(Format(Plural("%s duplicate row left out", "%s duplicate rows left out",
                                    PluralCount(duplicates_)),
                             WithThousands(duplicates_)) +
                      "\n");
}

}  // namespace kovirda::data
