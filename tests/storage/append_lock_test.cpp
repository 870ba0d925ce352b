// Two appenders of ours on one file: each takes the append lock, counts, writes and syncs, so
// neither can take the other's place. Readers and writers that do not ask for the lock go on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "storage/data_file.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

void Append(RecordFile &file, const std::string &bytes)
{
    const AppendLock appending = file.LockAppends();
    file.Seek(file.RecordCount());
    file.Write(RecordOf(bytes));
    file.Sync();
}

// Runs `work` in a child process with a data file of its own opening; returns its exit status.
template <typename Work>
pid_t InChild(const std::string &path, Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 0;
        try {
            RecordFile file;
            file.Open(path);
            work(file);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    return child;
}

int ExitStatus(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

const std::string Anna = RecordBytes("Anna", "Pécs", "Fő u. 1", "111", 1000);
const std::string Bela = RecordBytes("Béla", "Eger", "Kő u. 2", "222", -5);
const std::string Cili = RecordBytes("Cili", "Győr", "Tó u. 3", "333", 0);

}  // namespace

// While one append holds the lock between its count and its write, a second one waits, then
// lands after it; a write that asks for no lock (as "Módosítás") goes ahead meanwhile.
TEST(AppendLock, ASecondAppendWaitsForTheFirstAndOtherWritersDoNot)
{
    TempDir dir;
    const std::string path = (dir / DataFileName).string();
    WriteBytes(path, Anna);
    RecordFile file;
    file.Open(path);

    std::int32_t count = 0;
    pid_t appender = 0;
    pid_t modifier = 0;
    {
        const AppendLock appending = file.LockAppends();
        count = file.RecordCount();
        appender = InChild(path, [](RecordFile &other) { Append(other, Cili); });
        modifier = InChild(path, [](RecordFile &other) {
            other.Seek(0);
            other.Write(RecordOf(Bela));
            other.Sync();
        });
        EXPECT_EQ(ExitStatus(modifier), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ReadBytes(path), Bela) << "the second append did not wait";
        file.Seek(count);
        file.Write(RecordOf(Anna));
        file.Sync();
    }
    EXPECT_EQ(ExitStatus(appender), 0);
    EXPECT_EQ(ReadBytes(path), Bela + Anna + Cili);
}

// Many appends from two processes at once: every record lands exactly once.
TEST(AppendLock, TwoProcessesAppendingAtOnceLoseNothing)
{
    TempDir dir;
    const std::string path = (dir / DataFileName).string();
    constexpr int Each = 300;
    const auto appendMany = [](char who) {
        return [who](RecordFile &file) {
            for (int i = 0; i < Each; ++i)
                Append(file, RecordBytes(std::string(1, who) + std::to_string(i), "", "", "1", i));
        };
    };
    RecordFile creator;
    creator.Open(path);
    const pid_t first = InChild(path, appendMany('a'));
    const pid_t second = InChild(path, appendMany('b'));
    ASSERT_EQ(ExitStatus(first), 0);
    ASSERT_EQ(ExitStatus(second), 0);

    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 2 * Each * Rec);
    std::set<std::string> names;
    for (std::size_t at = 0; at < bytes.size(); at += Rec)
        names.insert(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at])));
    EXPECT_EQ(names.size(), 2u * Each);
}

// Without waiting: nothing while another open file holds the lock, the lock once it is free.
TEST(AppendLock, TryingTakesTheLockOnlyWhenItIsFree)
{
    TempDir dir;
    const std::string path = (dir / DataFileName).string();
    RecordFile holder, other;
    holder.Open(path);
    other.Open(path);
    {
        const AppendLock held = holder.LockAppends();
        EXPECT_TRUE(held.Held());
        EXPECT_FALSE(other.TryLockAppends().has_value());
    }
    const std::optional<AppendLock> taken = other.TryLockAppends();
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->Held());
    EXPECT_FALSE(holder.TryLockAppends().has_value());
}
