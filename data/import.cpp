#include "data/import.h"

#include "rules/error_text.h"
#include "rules/field_captions.h"
#include "data/csv_reader.h"
#include "data/csv_writer.h"
#include "data/input_stream.h"
#include "data/import_journal.h"
#include "data/journal_recovery.h"
#include "data/stop_signals.h"
#include "data/row_composer.h"
#include "storage/data_file.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

bool IsHeader(const CsvReader::Row &row)
{
    if (row.Problem != CsvProblem::None || row.FieldCount != FieldCaptions.size())
        return false;
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
        if (row.Field(i) != FieldCaptions[i])
            return false;
    }
    return true;
}

// Why the first row is not the header an export writes; empty when it is.
std::string HeaderProblem(const CsvReader::Row *row, char delimiter)
{
    if (row && IsHeader(*row))
        return {};
    std::string problem = "the first row must be the header " + CsvHeader(delimiter);
    if (!row)
        return problem + ", but the input is empty";
    // A field holding another likely delimiter: the file was written with that one.
    for (const char other : {',', ';', '\t'}) {
        bool seen = false;
        for (std::size_t i = 0; i < row->Kept(); ++i)
            seen = seen || row->Field(i).find(other) != std::string_view::npos;
        if (other != delimiter && seen && row->FieldCount != FieldCaptions.size()) {
            const std::string shown = other == '\t' ? "$'\\t'" : std::string{'\'', other, '\''};
            return problem + " (its fields seem separated by " + shown + ": try --delimiter " +
                   shown + ")";
        }
    }
    return problem;
}

// The most refused rows reported one by one: past them a broken file would flood the terminal.
constexpr std::int64_t MostReportedRefusals = 100;

// 4,999,900
std::string WithThousands(std::int64_t count)
{
    std::string digits = std::to_string(count);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// Every row after the header composed into `journal`, each refused one reported; once a row is
// refused, the rows after it are only checked. Returns how many were refused.
std::int64_t ComposeRows(CsvReader &reader, ImportJournal &journal, OutputStream &errors)
{
    RowComposer composer;
    std::int64_t refused = 0;
    TAddressRecord record;
    while (const CsvReader::Row *row = reader.Next()) {
        const std::string refusal = composer.Compose(*row, record);
        if (!refusal.empty()) {
            if (++refused <= MostReportedRefusals)
                errors.Write(RefusalReport(row->Line, refusal));
        } else if (refused == 0) {
            journal.Add(record);
        }
    }
    if (refused > MostReportedRefusals)
        errors.Write("… and " + WithThousands(refused - MostReportedRefusals) + " more rows refused\n");
    return refused;
}

// Appends the journal's records at the record count, as "Kiírás" appends one: the journal is
// committed first, so that an append stopped in any way is finished by the next command. Should
// a write or the sync fail, or a stop signal come, the file is cut back to its records as they
// were and the journal goes.
void Append(const std::string &path, ImportJournal &journal, OutputStream &errors)
{
    RecordFile file;
    file.Open(path);
    const AppendLock appending = file.LockAppends();  // no other append takes the same place
    if (!appending.Held())
        errors.Write("kovirda-data: warning: the file system of " + Visible(path) +
                     " takes no locks, so appends of other programs cannot be kept from "
                     "landing on the same place as this one\n");
    FinishInterruptedImport(file, path, errors);  // an earlier import's records come first
    const std::int32_t count = file.RecordCount();
    if (journal.Count() == 0)
        return;
    if (count + journal.Count() - 1 > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);  // the last one would start past a seek's reach
    const HeldStopSignals held;
    journal.Commit(count);
    file.Seek(count);
    try {
        journal.Replay([&](std::span<const TAddressRecord> records) {
            held.ThrowIfArrived();
            file.WriteRecords(records);
        });
        held.ThrowIfArrived();
        file.Sync();
    } catch (...) {
        try {
            file.CutAfter(count);
            journal.Remove();
        } catch (const std::exception &) {
            // The first failure is the one to report; a journal left is finished later.
        }
        throw;
    }
    try {
        journal.Remove();
    } catch (const std::exception &error) {
        // The records are on the disk: the next command finds them all there and removes it.
        errors.Write("kovirda-data: warning: " + WithFullStop(error.what()) + "\n");
    }
}

// The input with its first bytes read ahead, to see that a first row ends somewhere near.
class ReadAhead : public ByteSource {
public:
    ReadAhead(ByteSource &source, std::size_t bytes) : source_(source), held_(bytes, '\0')
    {
        std::size_t got = 0;
        while (got < bytes) {
            const std::size_t part = source_.Read(held_.data() + got, bytes - got);
            if (part == 0)
                break;
            got += part;
        }
        held_.resize(got);
    }
    [[nodiscard]] std::string_view Held() const { return held_; }
    std::size_t Read(char *into, std::size_t room) override
    {
        if (at_ == held_.size())
            return source_.Read(into, room);
        const std::size_t size = held_.copy(into, room, at_);
        at_ += size;
        return size;
    }

private:
    ByteSource &source_;
    std::string held_;
    std::size_t at_ = 0;
};

// The longest first row taken for a header: far longer than the header, and short enough that
// input with no line end in sight (a device, a binary file) is refused at once.
constexpr std::size_t LongestHeader = 64 * 1024;

}  // namespace

int Import(const ImportRequest &request, OutputStream &out, OutputStream &errors)
{
    InputFile file(request.Csv);
    ReadAhead input(file, LongestHeader + 1);
    if (input.Held().size() > LongestHeader && input.Held().find('\n') == std::string_view::npos) {
        errors.Write("line 1: not a header row\n");
        return 1;
    }
    CsvReader reader(input, request.Delimiter, RowComposer::FieldCount, RowComposer::KeptBytes);
    if (const std::string problem = HeaderProblem(reader.Next(), request.Delimiter);
        !problem.empty()) {
        errors.Write("line 1: " + problem + "\n");
        return 1;
    }

    ImportJournal journal(request.DataFile);
    if (ComposeRows(reader, journal, errors) > 0)
        return 1;

    Append(request.DataFile, journal, errors);
    try {
        out.Write(std::to_string(journal.Count()) + "\n");
        out.Flush();
    } catch (const std::exception &error) {
        // The records are in: failing to say how many must not read as a failed import.
        errors.Write("kovirda-data: warning: " + std::to_string(journal.Count()) +
                     " records were imported, but their count could not be written: " +
                     WithFullStop(error.what()) + "\n");
    }
    return 0;
}

}  // namespace kovirda::data
