/*
 * Prints the planned changes of a replace as one line each, merging the sorted list with the new
 * records as the journal replays them. Old records are fetched from the data file one at a time by
 * index, new ones are taken from the batch at hand, so neither set is held in memory whole.
 * WriteChangeList keeps its place in the list between batches, and the helpers above it turn
 * records into quoted UTF-8 text.
 */
#include "data/import/change_list.h"

#include <span>
#include <string>

#include "data/common/shown_utf8.h"
#include "data/common/translation.h"
#include "data/import/write_journal.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

// The cast matters where char is signed: the byte 0xE9 would otherwise be passed on as -23 instead
// of 233.
std::string Utf8Of(std::string_view stored)
{
    std::string text;
    for (const char c : ShownPart(stored))
        AppendUtf8(static_cast<unsigned char>(c), text);
    return text;
}

// The order must follow FieldCaptions, as Differences pairs text and caption by index; the salary
// is the fifth, at index 4.
std::array<std::string, 4> TextsOf(const TAddressRecord &record)
{
    return {Utf8Of(record.Name.Text()), Utf8Of(record.City.Text()), Utf8Of(record.Address.Text()),
            Utf8Of(record.Phone.Text())};
}

// The record's texts, and its salary when asked, one after another.
std::string Described(const TAddressRecord &record, bool withSalary)
{
    std::string text;
    for (const std::string &field : TextsOf(record))
        text += (text.empty() ? "" : "; ") + Quoted(field);
    if (withSalary)
        text += "; " + std::to_string(record.Salary.Get());
    return text;
}

// Each field that differs, with its old and new value (the salary's values only when asked).
std::string Differences(const TAddressRecord &before, const TAddressRecord &after, bool withSalary)
{
    const std::array<std::string, 4> old = TextsOf(before), now = TextsOf(after);
    std::string text;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i] != now[i])
            text += (text.empty() ? "" : ", ") + std::string(FieldCaptions[i]) + " " + Quoted(old[i]) + " → " +
                    Quoted(now[i]);
    // A changed salary is named by its caption even when its values are held back, so the line
    // still tells that it differs.
    if (before.Salary.Get() != after.Salary.Get()) {
        text += (text.empty() ? "" : ", ") + std::string(FieldCaptions[4]);
        if (withSalary)
            text += " " + std::to_string(before.Salary.Get()) + " → " + std::to_string(after.Salary.Get());
    }
    return text;
}

// `index` counts from 0: the record shown as number 5 has index 4 and starts at 4 * RecordSize.
// The record is zeroed first, so bytes that a short read does not fill stay zero.
TAddressRecord OldRecord(RecordFile &file, std::int64_t index)
{
    TAddressRecord record{};
    file.ReadBytesAt(index * std::int64_t{RecordSize}, reinterpret_cast<char *>(&record), RecordSize);
    return record;
}

// The record's number counted from 1, for Format() to group as it groups every count.
long long Number(std::int64_t index)
{
    return static_cast<long long>(index + 1);
}

}  // namespace

void WriteChangeList(const std::vector<Change> &listed, RecordFile &file, WriteJournal *journal, bool withSalary,
                     OutputStream &out)
{
    // Lives outside the lambda so that each batch goes on where the one before it stopped.
    std::size_t next = 0;
    // Writes the entries up to the first whose new record lies at `end` or past it.
    const auto writeUpTo = [&](std::int64_t first, std::span<const TAddressRecord> records) {
        // The batch covers the new indexes from `first` up to, but not including, `end`. With
        // first = 512 and 512 records, new index 600 is records[88], while 1024 waits for the next
        // batch. This relies on the list being in the order of the new file; an earlier index
        // would fall before the span.
        const auto end = first + static_cast<std::int64_t>(records.size());
        for (; next < listed.size(); ++next) {
            const Change &change = listed[next];
            // A removed record has no place in the new file, so it is written as soon as its turn
            // comes, whatever the batch holds.
            if (change.What == Change::Kind::Removed) {
                out.Write(Format(_("record %lld removed: %s"), Number(change.Old),
                                 Described(OldRecord(file, change.Old), withSalary)) +
                          "\n");
                continue;
            }
            if (change.New >= end)
                return;
            const TAddressRecord &now = records[static_cast<std::size_t>(change.New - first)];
            if (change.What == Change::Kind::Added)
                out.Write(Format(_("record %lld added: %s"), Number(change.New), Described(now, withSalary)) + "\n");
            else if (change.What == Change::Kind::Moved)
                out.Write(Format(_("record %lld moved to %lld: %s"), Number(change.Old), Number(change.New),
                                 Described(now, withSalary)) +
                          "\n");
            else
                out.Write(Format(_("record %lld changed: %s"), Number(change.New),
                                 Differences(OldRecord(file, change.Old), now, withSalary)) +
                          "\n");
        }
    };
    std::int64_t first = 0;
    if (journal)
        journal->Replay([&](std::span<const TAddressRecord> records) {
            writeUpTo(first, records);
            first += static_cast<std::int64_t>(records.size());
        });
    // The empty batch writes the removals listed after the last new record, or all of them when
    // there is no journal.
    writeUpTo(first, {});
}

}  // namespace kovirda::data
