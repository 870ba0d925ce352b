// Any bytes as a data file: `check` and `export` must read it to its end without a fault, and
// what they write must say what the file holds. Check counts its whole records and ends with its
// count of findings; the CSV export, read back by the import's own reader, is a header and one
// row of five fields a record; JSON Lines is one line a record, numbered in order.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "data/check.h"
#include "data/csv/csv_reader.h"
#include "data/export.h"
#include "data/common/output_stream.h"
#include "storage/address_record.h"
#include "tests/data/capture.h"

namespace {

[[noreturn]] void Finding(const std::string &what)
{
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

// What `write(out)` wrote.
template <typename Write>
std::string Written(Write write)
{
    const int fd = ::memfd_create("output", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    {
        kovirda::data::OutputStream out(fd, "output");
        write(out);
        out.Flush();
    }
    std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        std::abort();
    ::close(fd);
    return text;
}

const std::string &DataFile()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz-data-file-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/adatok.dat";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 20 * kovirda::RecordSize)
        return 0;
    {
        std::FILE *file = std::fopen(DataFile().c_str(), "wb");
        if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
            std::abort();
    }
    const std::size_t records = size / kovirda::RecordSize;

    const std::string report = Written([](auto &out) { (void)kovirda::data::Check(DataFile(), out); });
    if (!report.starts_with(std::to_string(records) + (records == 1 ? " record\n" : " records\n")) ||
        !(report.ends_with("no findings\n") || report.ends_with(" findings\n") || report.ends_with(" finding\n")))
        Finding("check wrote: " + report);

    kovirda::data::ExportRequest csvRequest;
    csvRequest.DataFile = DataFile();
    // Warnings (rows an import would refuse) go to their own stream, as on a terminal.
    const std::string csv = Written([&](auto &out) {
        (void)Written([&](auto &errors) { kovirda::data::Export(csvRequest, out, errors); });
    });
    kovirda::testing::PiecewiseSource source(csv, 4096);
    kovirda::data::CsvReader reader(source, ',', 6, 1000);
    std::size_t rows = 0;
    while (const kovirda::data::CsvReader::Row *row = reader.Next()) {
        if (row->Problem != kovirda::data::CsvProblem::None || row->FieldCount != 5)
            Finding("export row " + std::to_string(rows) + " does not read back as five fields");
        ++rows;
    }
    if (rows != records + 1)
        Finding("export wrote " + std::to_string(rows) + " rows for " + std::to_string(records) + " records");

    kovirda::data::ExportRequest jsonl = csvRequest;
    jsonl.Format = kovirda::data::FileFormat::JsonLines;
    const std::string lines = Written([&](auto &out) {
        (void)Written([&](auto &errors) { kovirda::data::Export(jsonl, out, errors); });
    });
    std::size_t line = 0;
    for (std::size_t at = 0; at < lines.size(); ++line) {
        const std::string start = "{\"index\":" + std::to_string(line) + ",\"name\":\"";
        const std::size_t end = lines.find('\n', at);
        if (lines.compare(at, start.size(), start) != 0 || end == std::string::npos)
            Finding("JSON line " + std::to_string(line) + " is not as numbered");
        for (std::size_t i = at; i < end; ++i) {
            if (static_cast<unsigned char>(lines[i]) < 0x20)
                Finding("JSON line " + std::to_string(line) + " holds a raw control character");
        }
        at = end + 1;
    }
    if (line != records)
        Finding("JSON Lines wrote " + std::to_string(line) + " lines for " + std::to_string(records) + " records");
    return 0;
}
