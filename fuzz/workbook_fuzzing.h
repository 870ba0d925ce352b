#pragma once
// What the .xlsx and .ods targets share: the input split into the texts of a workbook's parts,
// zipped into a file, and read to its end by the import's reader, once row by row and once as the
// import takes it (SheetSource, RowComposer). A refusal must be a runtime_error that begins with
// the file's name; a row read must hold a value or hidden text, lie inside the sheet, come in the order of the
// sheets, and keep no text longer than the reader was told. Read once, as the import reads an
// .xlsx sheet, and again where a merged area hides a cell, the rows and refusal must be those of
// a reader that looks through each sheet for its merged areas first.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/import/row_composer.h"
#include "data/sheets/sheet_row.h"
#include "data/sheets/sheet_source.h"
#include "storage/address_record.h"
#include "tests/support/workbook_zip.h"

namespace kovirda::fuzzing {

[[noreturn]] inline void Finding(const std::string &what)
{
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

// The input cut at its NUL bytes, which no XML part may hold, into the texts of the parts
// `names` gives in order; an empty text leaves its part out, as parts past the input's pieces.
inline testing::WorkbookParts PartsOf(const std::uint8_t *data, std::size_t size,
                                      const std::vector<std::string> &names)
{
    testing::WorkbookParts parts;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    for (const std::string &name : names) {
        if (start > input.size())
            break;
        const std::size_t end = std::min(input.find('\0', start), input.size());
        if (end > start)
            parts.emplace_back(name, std::string(input.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

// The workbook's file, in a folder of its own under $TMPDIR, removed as the process ends.
inline const std::string &WorkbookPath(const std::string &name)
{
    static const struct Folder {
        std::filesystem::path Path;
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-workbook-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                std::abort();
            Path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } folder;
    static const std::string path = (folder.Path / name).string();
    return path;
}

using OpenFunction = std::unique_ptr<data::SheetReader> (*)(const std::string &, std::size_t);

// A reader's refusal must name the file; any other exception ends the run as a finding.
template <typename Read>
void Refusable(const std::string &path, Read read)
{
    try {
        read();
    } catch (const std::runtime_error &error) {
        if (std::string_view(error.what()).rfind(path + ": ", 0) != 0)
            Finding(std::string("a refusal that does not begin with the file's name: ") + error.what());
    }
}

// A reader's rows in words, each row's sheet, line, width, cells and hidden cells, then its
// refusal, if any. With `readOnce`, the reader may read again, and the words are those after the
// last time it did, which must be once at most; it must be settled after its last row.
inline std::string ReaderRows(const std::string &path, OpenFunction open, bool readOnce)
{
    std::string read;
    try {
        const std::unique_ptr<data::SheetReader> reader = open(path, 64);
        if (readOnce)
            reader->MayReadAgain();
        for (bool again = false;;) {
            const data::SheetRow *row = nullptr;
            try {
                row = reader->Next();
            } catch (const data::ReadAgain &) {
                if (again)
                    Finding("a reader read again twice");
                again = true;
                read.clear();
                continue;
            }
            if (!row)
                break;
            read += std::to_string(row->Sheet) + "." + std::to_string(row->Line) + "/" + std::to_string(row->Width) +
                    "x" + std::to_string(row->Repeated) + ":";
            for (const data::SheetCell &cell : row->Cells)
                read += std::to_string(static_cast<int>(cell.Kind)) + cell.Text + (cell.Cut ? "+" : "") + ",";
            for (const bool hidden : row->Hidden)
                read += hidden ? "h" : "-";
            read += "\n";
        }
        if (!reader->Settled())
            Finding("a reader that ended is not settled");
    } catch (const std::runtime_error &error) {
        read += std::string("refused: ") + error.what();
    }
    return read;
}

// The rows the import takes in words, as ReaderRows says them.
inline std::string SourceRows(const std::string &path, OpenFunction open, bool readOnce)
{
    std::string read;
    try {
        data::SheetSource source(open(path, data::RowComposer::KeptBytes));
        if (readOnce)
            source.MayReadAgain();
        for (;;) {
            const data::SourceRow *row = nullptr;
            try {
                row = source.Next();
            } catch (const data::ReadAgain &) {
                read.clear();
                continue;
            }
            if (!row)
                break;
            read += std::string(row->Sheet) + "." + std::to_string(row->Line) + ":";
            for (const std::string_view text : row->Texts)
                read += std::string(text) + ",";
            read += row->Refusal + "|" + row->LeftOut + "|";
            for (const std::string &change : row->Changes)
                read += change + ";";
            read += "\n";
        }
    } catch (const std::runtime_error &error) {
        read += std::string("refused: ") + error.what();
    }
    return read;
}

// Writes `parts` as the workbook and reads it as described above; `inOrder`: whether the format
// keeps a sheet's rows in the order of their lines (.ods counts them; .xlsx states them).
inline void ReadWorkbook(const testing::WorkbookParts &parts, const std::string &name, OpenFunction open,
                         bool inOrder)
{
    constexpr std::size_t Kept = 64;  // small, so that texts are cut
    const std::string &path = WorkbookPath(name);
    std::filesystem::remove(path);
    if (!parts.empty() && !testing::WriteWorkbook(path, parts))
        Finding("libzip could not write the workbook");

    Refusable(path, [&] {
        const std::unique_ptr<data::SheetReader> reader = open(path, Kept);
        std::size_t sheet = 0;
        std::int64_t line = 0;
        while (const data::SheetRow *row = reader->Next()) {
            if (row->Sheet < std::max<std::size_t>(sheet, 1))
                Finding("sheet " + std::to_string(row->Sheet) + " after sheet " + std::to_string(sheet));
            if (row->Sheet != sheet)
                line = 0;
            sheet = row->Sheet;
            if (row->Line < 1 || row->Line > data::MostRows || (inOrder && row->Line <= line))
                Finding("line " + std::to_string(row->Line) + " after line " + std::to_string(line));
            line = row->Line;
            if (!row->Found() || row->Width > static_cast<std::size_t>(data::MostColumns))
                Finding("a row " + std::to_string(row->Width) + " cells wide");
            for (const data::SheetCell &cell : row->Cells) {
                if (cell.Kind == data::CellKind::Text && cell.Text.size() > Kept)
                    Finding("a text of " + std::to_string(cell.Text.size()) + " bytes kept");
            }
        }
        if (reader->Next() != nullptr)
            Finding("a reader that ended gave another row");
        (void)reader->ManySheets();
        (void)reader->FirstSheetName();
    });

    Refusable(path, [&] {
        data::SheetSource source(open(path, data::RowComposer::KeptBytes));
        data::RowComposer composer;
        while (const data::SourceRow *row = source.Next()) {
            TAddressRecord record{};
            (void)composer.Compose(*row, record);
        }
        (void)source.ManySheets();
    });

    // Read once, as the import reads: what the rows are at last, and the refusal, must be what
    // a reader that looks through each sheet for its merged areas first gives.
    if (ReaderRows(path, open, true) != ReaderRows(path, open, false))
        Finding("a workbook read once gave other rows than read with a look ahead:\n" + ReaderRows(path, open, true) +
                "\n---\n" + ReaderRows(path, open, false));
    if (SourceRows(path, open, true) != SourceRows(path, open, false))
        Finding("a workbook's rows for the import read once differ from those read with a look ahead:\n" +
                SourceRows(path, open, true) + "\n---\n" + SourceRows(path, open, false));
}

}  // namespace kovirda::fuzzing
