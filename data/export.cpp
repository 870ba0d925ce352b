#include "data/common/message_line.h"
#include "data/export.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/csv/csv_writer.h"
#include "data/common/data_file_place.h"
#include "data/common/each_record.h"
#include "data/jsonl_writer.h"
#include "data/common/output_file.h"
#include "data/common/place_error.h"
#include "data/common/progress.h"
#include "data/common/temporary_file.h"
#include "data/common/translation.h"
#include "data/sheets/sheet_layout.h"
#include "rules/record_text.h"
#include "data/sheets/workbook_module.h"
#include "data/vcard/vcard_writer.h"
#include "storage/data_file.h"
#include "system/file_system.h"
#include "system/system_call.h"

namespace kovirda::data {
namespace {

bool AllZero(const TAddressRecord &record)
{
    static constexpr TAddressRecord Zero{};
    return std::memcmp(&record, &Zero, sizeof record) == 0;
}

// Every record a card, but those of zero bytes: no contact, only the record "Kiírás" stores
// from empty edits. How many were left out is said once, at the end.
void WriteCards(const ExportRequest &request, RecordFile &file, std::int64_t count, OutputStream &out,
                OutputStream &errors, Progress &progress)
{
    VcardWriter writer(out, request.WithSalary, request.Version);
    std::int64_t leftOut = 0, first = 0;
    ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
        if (!AllZero(record))
            return writer.WriteRecord(record);
        if (leftOut++ == 0)
            first = index + 1;
    });
    if (leftOut > 0) {
        progress.Clear();
        Tell(errors, Format(Plural("warning: %lld record of zero bytes only, record %lld, left out",
                                   "warning: %lld records of zero bytes only, the first record %lld, left out",
                                   PluralCount(leftOut)),
                            leftOut, first));
    }
}

// The records whose rows an import refuses, for lack of a name or a telephone as the window shows
// them (the all-zero record "Kiírás" stores from empty edits among them): named in a warning,
// since a replace with the file as exported keeps them, but an edited copy may not.
class RowsNotComingBack {
public:
    static constexpr std::size_t Named = 10;

    void See(std::int64_t index, const TAddressRecord &record)
    {
        if (!ShownPart(record.Name.Text()).empty() && !ShownPart(record.Phone.Text()).empty())
            return;
        if (indexes_.size() < Named)
            indexes_.push_back(index);
        ++count_;
    }

    // The warning, the rows numbered as the file shows them: the header is row 1, and a
    // workbook's sheet starts again at row 2.
    void Warn(OutputStream &errors, bool sheets, Progress &progress) const
    {
        if (count_ == 0)
            return;
        std::string rows;
        for (const std::int64_t index : indexes_) {
            const std::int64_t row = (sheets ? index % RecordsPerSheet : index) + 2;
            rows += (rows.empty() ? "" : ", ") + WithThousands(row);
        }
        if (count_ > static_cast<std::int64_t>(Named))
            rows += Format(Plural(" and %lld more", " and %lld more", PluralCount(count_ - Named)),
                           static_cast<long long>(count_ - static_cast<std::int64_t>(Named)));
        progress.Clear();
        errors.Write("kovirda-data: " +
                     Format(Plural("warning: row %s has no name or no telephone: an import refuses it, a replace "
                                   "with the file as exported keeps its record",
                                   "warning: rows %s have no name or no telephone: an import refuses them, a "
                                   "replace with the file as exported keeps their records",
                                   PluralCount(count_)),
                            rows) +
                     "\n");
    }

private:
    std::vector<std::int64_t> indexes_;
    std::int64_t count_ = 0;
};

void WriteRows(const ExportRequest &request, RecordFile &file, std::int64_t count, OutputStream &out,
               OutputStream &errors, Progress &progress)
{
    if (request.Format == FileFormat::Vcard) {
        WriteCards(request, file, count, out, errors, progress);
    } else if (request.Format == FileFormat::Csv) {
        CsvWriter writer(out, {request.Delimiter, request.Encoding, request.ByteOrderMark});
        writer.WriteHeader();
        RowsNotComingBack notBack;
        ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
            writer.WriteRecord(record);
            notBack.See(index, record);
        });
        notBack.Warn(errors, false, progress);
    } else {
        JsonLinesWriter writer(out);
        ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
            writer.WriteRecord(index, record);
        });
    }
}

void WriteFile(const ExportRequest &request, RecordFile &file, std::int64_t count, OutputStream &errors,
               Progress &progress)
{
    OutputFile output(request.Output);
    if (IsSpreadsheet(request.Format)) {
        // A workbook's writer goes back over what it wrote (a zip's headers), which FAT through
        // FUSE answers by refusing every write after: the workbook is made in the temporary
        // folder (libzip replaces the file at the name it is given: that one needs a name), then
        // copied into place in one pass.
        const auto scratch = AtPlace(TemporaryPlace(), [] {
            return std::make_unique<NewFile>(TemporaryFolder(), "kovirda-data-workbook", 0600, false);
        });
        {
            const auto writer = Workbooks().NewWriter(request.Format, scratch->Reachable(), request.Output);
            WriteSheets(file, count, *writer, progress);
        }
        // Read again for the warning: the writer lives in the workbook module, and writing a
        // sheet takes far longer than reading the records once more.
        RowsNotComingBack notBack;
        file.Seek(0);
        ForEachRecord(file, count, [&](std::int64_t index, const TAddressRecord &record) { notBack.See(index, record); });
        notBack.Warn(errors, true, progress);
        const Descriptor made = AtPlace(TemporaryPlace(), [&] { return OpenToRead(scratch->Reachable()); });
        std::string buffer(256 * 1024, '\0');
        for (;;) {
            const std::size_t got =
                AtPlace(TemporaryPlace(), [&] { return ReadUpTo(made.Get(), buffer.data(), buffer.size()); });
            if (got == 0)
                break;
            AtPlace(request.Output, [&] { WriteAll(output.Fd(), buffer.data(), got); });
        }
    } else {
        OutputStream out(output.Fd(), request.Output);
        WriteRows(request, file, count, out, errors, progress);
        out.Flush();
    }
    output.Commit();
}

void ExportRecords(const ExportRequest &request, OutputStream &out, OutputStream &errors)
{
    RecordFile file;
    file.OpenReadOnly(request.DataFile);
    std::int64_t count = file.Size() / std::int64_t{RecordSize};
    if (request.Records >= 0)
        count = std::min(count, request.Records);
    Progress progress = Progress::OnStandardError("export", count, Progress::Unit::Records);
    if (request.Output.empty())
        WriteRows(request, file, count, out, errors, progress);
    else
        WriteFile(request, file, count, errors, progress);
}

}  // namespace

void Export(const ExportRequest &request, OutputStream &out, OutputStream &errors)
{
    // The outputs' errors already name them: every I/O error left is the data file's.
    OnDataFile(request.DataFile, [&] { ExportRecords(request, out, errors); });
}

}  // namespace kovirda::data
