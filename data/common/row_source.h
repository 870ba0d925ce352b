#pragma once
// Where the import's rows come from, whatever the format: each source (CSV, a workbook) reads its
// input a row at a time and hands it over as five UTF-8 texts, or says why the row cannot be read.
// The import composes, refuses, warns and counts the same way for every source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovirda::data {

struct SourceRow {
    std::int64_t Line = 0;  // the row's line (CSV) or row number in its sheet, the first being 1
    // The worksheet's name, where the input has sheets; reports name it only when there are
    // several (RowSource::ManySheets).
    std::string_view Sheet;
    // Name, city, address, phone, salary, as the user sees them.
    std::array<std::string_view, 5> Texts;
    std::array<bool, 5> Cut{};  // the text was longer than a source keeps
    // The text is a value the input held as a number (a sheet's number cell), in plain decimal:
    // no decimal point stands for one that a program wrote for a whole number.
    std::array<bool, 5> Number{};
    // Why the row cannot be read at all (a CSV quoting problem, a wrong count of fields, a cell
    // holding a date): the refusal the user reads. Empty when the texts can be composed.
    std::string Refusal;
    // What the user should know of the row once it is taken.
    std::vector<std::string> Notes;
    // What taking the row changed of what the input shows ("Telefon was a number in the sheet",
    // text hidden under a merged cell left out): warned of as notes are, refused under --strict.
    std::vector<std::string> Changes;
    // Part of the input that is not imported at all, named in a line of its own (a worksheet
    // whose first row is not the header): a warning, a refusal under --strict. A row that says
    // so carries nothing else; its Line is 0 when the text names the place itself.
    std::string LeftOut;

    void Clear(std::int64_t line)
    {
        Line = line;
        Texts = {};
        Cut = {};
        Number = {};
        Refusal.clear();
        Notes.clear();
        Changes.clear();
        LeftOut.clear();
    }
};

// Raised by Next of a source that its consumer let read again (RowSource::MayReadAgain) when it
// has learnt, further on, that rows it handed over were not right: the source is back before its
// first row, and everything taken from it so far is to be dropped and its rows taken again. It
// is raised once at most, before any error the source raises.
struct ReadAgain {};

class RowSource {
public:
    virtual ~RowSource() = default;
    // The next row, valid until the next call; nullptr after the last. I/O errors and an input
    // that is not of its format raise.
    virtual const SourceRow *Next() = 0;
    // Tells the source that its consumer can take ReadAgain, so that it may hand rows over before
    // it knows they are right: a worksheet of an .xlsx file lists its merged areas after its rows,
    // and is then read once rather than looked through for them first. Called before the first Next.
    virtual void MayReadAgain() {}
    // Whether the rows handed over so far are final: Next raises ReadAgain no more. The consumer
    // holds back what it would tell of them until then.
    [[nodiscard]] virtual bool Settled() { return true; }
    // True when the input has more than one worksheet, so that a row's place names its sheet.
    // May read ahead to find out; asked only when a row is reported.
    virtual bool ManySheets() { return false; }
    // A line about the whole input, told after the warnings once every row is read ("left out of
    // the cards: EMAIL, PHOTO"); empty when there is nothing to say.
    virtual std::string ClosingNote() { return {}; }
    // Whether --encoding applies to it (CSV); a vCard says its character set itself.
    [[nodiscard]] virtual bool TakesEncoding() const { return true; }
    // True when the source shows on the terminal how far it has read (the bytes of a file of
    // known size), so that the import does not count its rows on the same line.
    [[nodiscard]] virtual bool ShowsProgress() const { return false; }
};

}  // namespace kovirda::data
