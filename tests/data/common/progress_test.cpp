// The progress line as the terminal receives it: drawn with a carriage return and no line end,
// cleared with spaces, and cleared before other text goes to the same terminal.

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "data/common/output_stream.h"
#include "data/common/progress.h"
#include "tests/data/capture.h"

using kovirda::data::ClearProgressLine;
using kovirda::data::CountedSource;
using kovirda::data::InputFile;
using kovirda::data::OutputStream;
using kovirda::data::Progress;
using namespace std::chrono_literals;

namespace {

// A pipe standing in for the terminal: Progress draws on whatever it is given.
class Screen {
public:
    // The read end must not block, because Drawn reads until the pipe is empty while the write end
    // is still open. EXPECT is used since gtest's ASSERT macros cannot return from a constructor.
    Screen()
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        read_ = ends[0];
        write_ = ends[1];
    }
    ~Screen()
    {
        ::close(read_);
        ::close(write_);
    }
    [[nodiscard]] int Fd() const { return write_; }
    // Everything drawn so far.
    std::string Drawn() const
    {
        // Reading empties the pipe, so a second call returns only what was drawn after the first.
        // The tests rely on this to check each step by itself.
        std::string text;
        char piece[4096];
        ssize_t got;
        // On an empty pipe the read fails at once instead of waiting, and that ends the loop.
        while ((got = ::read(read_, piece, sizeof piece)) > 0)
            text.append(piece, static_cast<std::size_t>(got));
        return text;
    }

private:
    int read_ = -1, write_ = -1;
};

std::string Cleared(std::size_t width)
{
    // The spaces must cover the whole line, and the second carriage return brings the cursor back
    // to the first column for whatever comes next. Callers pass a byte count, which equals the
    // width on screen because the lines they draw are plain ASCII.
    return "\r" + std::string(width, ' ') + "\r";
}

TEST(Progress, DrawsInPlaceAndClearsWithSpaces)
{
    // The screen is declared before the progress, so it is destroyed after it and its descriptor
    // is still open when the progress ends.
    Screen screen;
    Progress progress(screen.Fd(), "export", 1'000'000, Progress::Unit::Records, 0ms);
    progress.Advance(412'000);
    const std::string line = "export: 412,000 of 1,000,000 records";
    EXPECT_EQ(screen.Drawn(), "\r" + line);
    progress.Clear();
    EXPECT_EQ(screen.Drawn(), Cleared(line.size()));
    progress.Clear();
    EXPECT_EQ(screen.Drawn(), "") << "a line already cleared is not cleared again";
}

TEST(Progress, SaysRecordsOrMegabytesRead)
{
    // One round of the table below: what is counted, how far it got, and the line that must
    // appear. A total of -1 stands for an unknown one.
    struct Case {
        const char *noun;
        std::int64_t total, done;
        Progress::Unit unit;
        std::string line;
    };
    // Megabytes are millions of bytes. The amount done is rounded down and the total up:
    // 31,999,999 bytes show as 31, while 1,234,000,001 show as 1,235. A small file therefore reads
    // "0 of 1 MB", never "of 0 MB".
    const Case cases[] = {
        {"check", 7, 3, Progress::Unit::Records, "check: 3 of 7 records"},
        {"export", 10'129'640, 10'129'640, Progress::Unit::Records, "export: 10,129,640 of 10,129,640 records"},
        {"import", 70'000'000, 31'999'999, Progress::Unit::Bytes, "import: 31 of 70 MB read"},
        {"import", 1'234'000'001, 1'000'000'000, Progress::Unit::Bytes, "import: 1,000 of 1,235 MB read"},
        {"import", 400'000, 200'000, Progress::Unit::Bytes, "import: 0 of 1 MB read"},
        // A file that grew while it was read: never more than all of it.
        {"import", 5'000'000, 6'000'000, Progress::Unit::Bytes, "import: 5 of 5 MB read"},
        // Rows whose total is not known: only how many.
        {"import", -1, 528'896, Progress::Unit::Rows, "import: 528,896 rows read"},
        {"import", -1, 1, Progress::Unit::Rows, "import: 1 row read"},
    };
    for (const Case &c : cases) {
        Screen screen;
        {
            // The inner scope ends the progress before the screen is read, so the expected text
            // also proves that its destructor clears the line.
            Progress progress(screen.Fd(), c.noun, c.total, c.unit, 0ms);
            progress.Advance(c.done);
        }
        EXPECT_EQ(screen.Drawn(), "\r" + c.line + Cleared(c.line.size())) << c.line;
    }
}

TEST(Progress, NothingUntilTheDelayHasPassed)
{
    Screen screen;
    {
        // The thousand steps add up to the full 1,000,000, so even reaching the total draws
        // nothing within the hour's delay. Clearing a line that was never drawn must send nothing
        // either.
        Progress progress(screen.Fd(), "export", 1'000'000, Progress::Unit::Records, 1h);
        for (int i = 0; i < 1000; ++i)
            progress.Advance(1000);
        progress.Clear();
    }
    EXPECT_EQ(screen.Drawn(), "");
}

TEST(Progress, CountsTheBytesReadThroughIt)
{
    Screen screen;
    Progress progress(screen.Fd(), "import", 3'000'000, Progress::Unit::Bytes, 0ms);
    // The source holds 2,500,000 bytes but hands over at most 2,000,000 in one read.
    kovirda::testing::PiecewiseSource text(std::string(2'500'000, 'x'), 2'000'000);
    CountedSource counted(text, progress);
    std::string into(3'000'000, '\0');
    // Three million bytes are asked for and two million arrive. The progress must count what
    // arrived, hence "2 of 3 MB".
    EXPECT_EQ(counted.Read(into.data(), into.size()), 2'000'000u);
    EXPECT_EQ(screen.Drawn(), "\rimport: 2 of 3 MB read");
}

// Reads what the terminal's other end has been sent until `size` bytes are in, or nothing more
// comes.
std::string ReadFromTerminal(int master, std::size_t size)
{
    std::string text;
    char piece[4096];
    while (text.size() < size) {
        // The wait is limited to ten seconds, so output that falls short fails the comparison
        // instead of hanging the test.
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 10'000) != 1)
            break;
        const ssize_t got = ::read(master, piece, sizeof piece);
        if (got <= 0)
            break;
        text.append(piece, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(Progress, TextWrittenToTheTerminalStartsOnACleanLine)
{
    int master = -1, terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    termios raw{};
    // The current settings are read first because cfmakeraw changes only some of the flags and
    // leaves the rest as they were.
    ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
    ::cfmakeraw(&raw);  // the bytes as written, no CR added before LF
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);

    const std::string line = "import: 31 of 70 MB read";
    const std::string report = "line 3: A név és a telefonszám mezőket megkell adni\n";
    {
        // The progress is still alive while the report is written to the same descriptor. The
        // stream is declared later and so is destroyed first.
        Progress progress(terminal, "import", 70'000'000, Progress::Unit::Bytes, 0ms);
        progress.Advance(31'000'000);
        OutputStream errors(terminal, "standard error");
        errors.Write(report);
        errors.Flush();
    }
    // The line is drawn, wiped, and only then followed by the report. Without the wipe, the end of
    // a longer progress line would stay visible behind a shorter text.
    const std::string expected = "\r" + line + Cleared(line.size()) + report;
    EXPECT_EQ(ReadFromTerminal(master, expected.size()), expected);
    ::close(terminal);
    ::close(master);
}

TEST(Progress, TextWrittenElsewhereLeavesTheLine)
{
    Screen screen;
    kovirda::testing::CapturedOutput file;
    Progress progress(screen.Fd(), "export", 10, Progress::Unit::Records, 0ms);
    // The stream below writes to another descriptor, so the drawn line must stay as it is, with no
    // clearing sequence.
    progress.Advance(5);
    const std::string line = "export: 5 of 10 records";
    file.Stream().Write("Név,Város\r\n");
    file.Stream().Flush();
    EXPECT_EQ(screen.Drawn(), "\r" + line);
    // The call takes no argument, yet it clears the line of the progress that is alive here: the
    // current line is known beyond the object that drew it.
    ClearProgressLine();
    EXPECT_EQ(screen.Drawn(), Cleared(line.size()));
    EXPECT_EQ(file.Text(), "Név,Város\r\n");
}

TEST(InputFile, SizeIsKnownOnlyForARegularFile)
{
    // This must be a writable array, since mkstemp replaces the X's in place with the name it
    // chose.
    char path[] = "/tmp/kovirda-progress-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "12345", 5), 5);
    ::close(fd);
    EXPECT_EQ(InputFile(path).Size(), 5);
    ::unlink(path);

    // -1 is also the total with which a progress shows only a running count, as the row cases
    // above do.
    EXPECT_EQ(InputFile("-").Size(), -1) << "standard input";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The pipe is opened through a path like an ordinary file, so the answer must come from what
    // was opened, not from how it was named.
    EXPECT_EQ(InputFile("/dev/fd/" + std::to_string(ends[0])).Size(), -1) << "a pipe";
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
