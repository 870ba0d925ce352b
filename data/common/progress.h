#pragma once
// A line on the terminal telling how far a long command has come, "export: 412,000 of 1,000,000
// records", "import: 31 of 70 MB read" or, where the end is not known, "import: 5,000 rows read".
// It appears once the command has run for a while, changes in place (a carriage return, no line
// end) a few times a second at most, and is cleared when the command ends, or for a moment
// whenever other text is written to a terminal (see ClearProgressLine); a stop signal that ends
// the program blanks it first (BlankOnStop). It never goes anywhere but the terminal on standard
// error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/common/input_stream.h"

namespace kovirda::data {

class Progress {
public:
    enum class Unit { Records, Bytes, Rows };

    // Shows nothing.
    Progress() = default;
    // Draws on `fd`, a terminal, once `delay` has passed; `noun` names the command ("export").
    Progress(int fd, std::string noun, std::int64_t total, Unit unit, std::chrono::milliseconds delay);
    // On standard error after a second when it is a terminal and the total is known (not
    // negative); otherwise nothing.
    static Progress OnStandardError(std::string noun, std::int64_t total, Unit unit);
    // Rows counted, their total unknown, on standard error after a second when it is a terminal.
    static Progress RowsOnStandardError(std::string noun);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    ~Progress();

    // Cheap enough for every batch of records or every read: the clock is asked only every few
    // calls.
    void Advance(std::int64_t done)
    {
        done_ += done;
        if (fd_ >= 0 && --untilLook_ == 0)
            Look();
    }
    // Takes the line away; a later Advance may draw it again.
    void Clear() noexcept;
    // True when it draws (on a terminal).
    [[nodiscard]] bool Shows() const { return fd_ >= 0; }

    // How many calls pass between looks at the clock.
    static constexpr int CallsPerLook = 8;
    static constexpr std::chrono::milliseconds Interval{250};

private:
    void Look();
    [[nodiscard]] std::string Line() const;

    int fd_ = -1;
    std::string noun_;
    std::int64_t total_ = 0, done_ = 0;  // a negative total is not known
    Unit unit_ = Unit::Records;
    int untilLook_ = 1;  // the first call looks
    std::chrono::steady_clock::time_point next_;
    std::size_t shownWidth_ = 0;
};

// Clears the progress line on show, if any: called before text goes out to a terminal, so that
// it starts at the beginning of a line that holds nothing else.
void ClearProgressLine() noexcept;

// How this copy of the code clears the progress line: the program's own way, which the spreadsheet
// module is given through its entry and takes with ShareProgressLine, so that it clears the line
// the program shows rather than keep a line of its own.
using ClearProgressLineFunction = void() noexcept;
[[nodiscard]] ClearProgressLineFunction *ProgressLineClearer() noexcept;
void ShareProgressLine(ClearProgressLineFunction *clear) noexcept;

// The bytes read from `source`, counted into `progress`.
class CountedSource : public ByteSource {
public:
    CountedSource(ByteSource &source, Progress &progress) : source_(source), progress_(progress) {}
    std::size_t Read(char *into, std::size_t room) override
    {
        const std::size_t got = source_.Read(into, room);
        progress_.Advance(static_cast<std::int64_t>(got));
        return got;
    }

private:
    ByteSource &source_;
    Progress &progress_;
};

}  // namespace kovirda::data
