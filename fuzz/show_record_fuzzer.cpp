// Any 212 bytes read from the data file must show as the stored text of each field, and nothing
// else: at most the field's capacity, no NUL, encoding back to exactly the stored bytes, and the
// salary as the decimal of its four bytes. Composing the shown record gives those texts and that
// salary again, and the bytes pass through the data file unchanged.

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "rules/cp1250.h"
#include "storage/address_record.h"
#include "storage/data_file.h"
#include "ui/Unit1.h"

namespace {

using kovirda::RecordSize;
using kovirda::TAddressRecord;

struct FuzzState {
    std::unique_ptr<QApplication> application;
    std::unique_ptr<Unit1::TForm1> form;
    std::filesystem::path folder;
    kovirda::RecordFile file;
};

FuzzState *state = nullptr;

std::string Escaped(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += (c >= 0x20 && c < 0x7F && c != '\\') ? std::string(1, c) : std::string(hex);
    }
    return out;
}

[[noreturn]] void Finding(const char *field, const std::string &what)
{
    std::fprintf(stderr, "FINDING in %s: %s\n", field, what.c_str());
    std::abort();
}

// What an edit must show for a text field: its bytes within min(length, capacity), up to the
// first zero byte. Taken from the raw input, not through the record's own accessors.
std::string_view ExpectedStored(const std::uint8_t *record, std::size_t offset, std::size_t capacity)
{
    const std::size_t length = record[offset] < capacity ? record[offset] : capacity;
    std::string_view area(reinterpret_cast<const char *>(record + offset + 1), length);
    return area.substr(0, area.find('\0'));
}

void CheckTextEdit(const char *name, const QLineEdit *edit, const std::uint8_t *record,
                   std::size_t offset, std::size_t capacity)
{
    const QString shown = edit->text();
    const std::string_view stored = ExpectedStored(record, offset, capacity);
    if (static_cast<std::size_t>(shown.size()) > capacity)
        Finding(name, "shows " + std::to_string(shown.size()) + " characters, capacity " +
                          std::to_string(capacity));
    if (shown.contains(QChar(u'\0')))
        Finding(name, "shows a NUL character");
    std::string encoded;
    for (const QChar c : shown)
        encoded += kovirda::UnicodeToCp1250(c.unicode());
    if (encoded != stored)
        Finding(name, "stored \"" + Escaped(stored) + "\" but the edit encodes back to \"" +
                          Escaped(encoded) + "\"");
}

void CleanUp()
{
    if (!state)
        return;
    state->form.reset();
    state->application.reset();
    std::error_code ignored;
    std::filesystem::remove_all(state->folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // QApplication keeps references to these for its whole life; libFuzzer's own arguments
    // must not be parsed (or edited) by Qt.
    static int argc = 1;
    static char name[] = "fuzz_show_record";
    static char *argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    state = new FuzzState;
    state->application = std::make_unique<QApplication>(argc, argv);
    state->form = std::make_unique<Unit1::TForm1>();
    Unit1::Form1 = state->form.get();
    Unit1::RecordBuffer = std::make_unique<TAddressRecord>();

    std::string folder = (std::filesystem::temp_directory_path() / "kovirda-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        Finding("setup", "cannot create a temporary folder");
    state->folder = folder;
    state->file.Open((state->folder / kovirda::DataFileName).string());
    std::atexit(CleanUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Shorter inputs are padded with zero bytes; bytes past one record are not used.
    std::uint8_t bytes[RecordSize] = {};
    std::memcpy(bytes, data, size < RecordSize ? size : RecordSize);

    std::memcpy(Unit1::RecordBuffer.get(), bytes, RecordSize);
    Unit1::TForm1 &form = *state->form;
    form.ShowRecord();

    CheckTextEdit("Edit1 (name)", form.Edit1, bytes, 0, 50);
    CheckTextEdit("Edit2 (city)", form.Edit2, bytes, 51, 80);
    CheckTextEdit("Edit3 (address)", form.Edit3, bytes, 132, 50);
    CheckTextEdit("Edit4 (phone)", form.Edit4, bytes, 183, 20);
    const auto salaryPattern = std::uint32_t{bytes[204]} | std::uint32_t{bytes[205]} << 8 |
                               std::uint32_t{bytes[206]} << 16 | std::uint32_t{bytes[207]} << 24;
    const std::string salary = std::to_string(static_cast<std::int32_t>(salaryPattern));
    if (form.Edit5->text().toStdString() != salary)
        Finding("Edit5 (salary)", "shows \"" + form.Edit5->text().toStdString() + "\", stored " +
                                       salary);
    if (std::memcmp(Unit1::RecordBuffer.get(), bytes, RecordSize) != 0)
        Finding("RecordBuffer", "showing the record changed the buffer");

    // "Új adat" on the record as shown composes the same texts and salary again. Without a name
    // or telephone it would only open a message box, which waits for a click.
    if (!form.Edit1->text().isEmpty() && !form.Edit4->text().isEmpty()) {
        if (!form.Button1Click())
            Finding("Button1Click", "refused a record with a name and a telephone");
        const TAddressRecord &composed = *Unit1::RecordBuffer;
        const std::pair<const char *, std::pair<std::string_view, std::string_view>> fields[] = {
            {"Name", {composed.Name.Text(), ExpectedStored(bytes, 0, 50)}},
            {"City", {composed.City.Text(), ExpectedStored(bytes, 51, 80)}},
            {"Address", {composed.Address.Text(), ExpectedStored(bytes, 132, 50)}},
            {"Phone", {composed.Phone.Text(), ExpectedStored(bytes, 183, 20)}},
        };
        for (const auto &[field, texts] : fields) {
            if (texts.first != texts.second)
                Finding(field, "shown \"" + Escaped(texts.second) + "\" composes back to \"" +
                                   Escaped(texts.first) + "\"");
        }
        if (composed.Salary.Get() != static_cast<std::int32_t>(salaryPattern))
            Finding("Salary", "shown " + salary + " composes back to " +
                                  std::to_string(composed.Salary.Get()));
    }

    // The same bytes written to the data file and read back.
    TAddressRecord written;
    std::memcpy(&written, bytes, RecordSize);
    TAddressRecord read;
    std::memset(&read, 0xA5, RecordSize);
    state->file.Seek(0);
    state->file.Write(written);
    state->file.Seek(0);
    state->file.Read(read);
    if (std::memcmp(&read, bytes, RecordSize) != 0)
        Finding("RecordFile", "the record read back differs from the one written");
    if (state->file.RecordCount() != 1)
        Finding("RecordFile", "one record rewritten in place gives " +
                                  std::to_string(state->file.RecordCount()) + " records");
    return 0;
}
