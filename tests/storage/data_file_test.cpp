#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "storage/data_file.h"
#include "system/io_error.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

class DataFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char *name = DataFileName) const { return (dir_ / name).string(); }

    void Create(const std::string &bytes) const { WriteBytes(PathOf(), bytes); }
    std::string Bytes() const { return ReadBytes(PathOf()); }

    RecordFile OpenFile() const
    {
        RecordFile file;
        file.Open(PathOf());
        return file;
    }

    TempDir dir_;
};

template <typename Operation>
int IoCodeOf(Operation operation)
{
    try {
        operation();
    } catch (const IoError &error) {
        return error.Code();
    }
    return 0;
}

const std::string Anna = RecordBytes("Anna", "Pécs", "Fő u. 1", "111", 1000);
const std::string Bela = RecordBytes("Béla", "Eger", "Kő u. 2", "222", -5);
const std::string Cili = RecordBytes("Cili", "Győr", "Tó u. 3", "333", 0);

}  // namespace

TEST_F(DataFileTest, OpenCreatesAMissingFileEmpty)
{
    RecordFile file = OpenFile();
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.RecordCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(PathOf()));
    EXPECT_EQ(std::filesystem::file_size(PathOf()), 0u);
}

TEST_F(DataFileTest, RecordCountDropsTrailingBytes)
{
    const std::pair<std::size_t, int> cases[] = {{0, 0},   {211, 0}, {212, 1},
                                                 {424, 2}, {425, 2}, {635, 2}};
    for (const auto &[size, count] : cases) {
        Create(std::string(size, 'q'));
        EXPECT_EQ(OpenFile().RecordCount(), count) << size << " bytes";
        EXPECT_EQ(Bytes().size(), size) << "opening changed the file";
    }
}

TEST_F(DataFileTest, AppendAtTheCountGrowsTheFileByOneRecord)
{
    Create(Anna + Bela);
    RecordFile file = OpenFile();
    file.Seek(file.RecordCount());
    file.Write(RecordOf(Cili));
    EXPECT_EQ(Bytes(), Anna + Bela + Cili);
    EXPECT_EQ(file.RecordCount(), 3);
}

TEST_F(DataFileTest, AppendOverwritesStrayTrailingBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string(211, 's'), Cili},                // a short file starts over at byte 0
        {Anna + Bela + "s", Anna + Bela + Cili},      // the stray byte of a 425-byte file
    };
    for (const auto &[before, after] : cases) {
        Create(before);
        RecordFile file = OpenFile();
        file.Seek(file.RecordCount());
        file.Write(RecordOf(Cili));
        EXPECT_EQ(Bytes(), after);
    }
}

TEST_F(DataFileTest, ReadsTheRecordAtTheSeekPosition)
{
    Create(Anna + Bela + Cili);
    RecordFile file = OpenFile();
    TAddressRecord record;
    file.Read(record);  // right after opening: record 0
    EXPECT_EQ(BytesOf(record), Anna);
    file.Read(record);  // each read moves past its record
    EXPECT_EQ(BytesOf(record), Bela);
    file.Seek(2);
    file.Read(record);
    EXPECT_EQ(BytesOf(record), Cili);
    file.Seek(1);
    file.Write(RecordOf(Anna));
    EXPECT_EQ(Bytes(), Anna + Anna + Cili);
}

TEST_F(DataFileTest, ReadPastTheEndFailsAndLeavesTheBufferAlone)
{
    Create(Anna + Bela.substr(0, 100));  // the second record is cut short
    RecordFile file = OpenFile();
    TAddressRecord record = RecordOf(Cili);
    for (const std::int32_t at : {1, 2}) {
        file.Seek(at);
        EXPECT_EQ(IoCodeOf([&] { file.Read(record); }), 100) << "record " << at;
        EXPECT_EQ(BytesOf(record), Cili);
    }
}

TEST_F(DataFileTest, SeekReachesRecordsBelowTheTwoGigabyteOffsetOnly)
{
    // A sparse file one record longer than the last reachable one.
    const std::int64_t records = std::int64_t{LastReachableRecord} + 2;
    Create("");
    ASSERT_EQ(::truncate(PathOf().c_str(), records * 212), 0);

    RecordFile file = OpenFile();
    EXPECT_EQ(file.RecordCount(), records);
    EXPECT_EQ(IoCodeOf([&] { file.Seek(-1); }), 131);
    EXPECT_EQ(IoCodeOf([&] { file.Seek(LastReachableRecord + 1); }), 131);
    EXPECT_EQ(IoCodeOf([&] { file.Seek(INT32_MAX); }), 131);

    file.Seek(LastReachableRecord);
    TAddressRecord record = RecordOf(Anna);
    file.Read(record);
    EXPECT_EQ(BytesOf(record), std::string(212, '\0'));
    file.Seek(LastReachableRecord);
    file.Write(RecordOf(Bela));
    file.Seek(LastReachableRecord);
    file.Read(record);
    EXPECT_EQ(BytesOf(record), Bela);
}

TEST_F(DataFileTest, OperationsOnAFileThatIsNotOpenFail103)
{
    RecordFile file;
    TAddressRecord record = RecordOf(Anna);
    EXPECT_EQ(IoCodeOf([&] { (void)file.RecordCount(); }), 103);
    EXPECT_EQ(IoCodeOf([&] { file.Seek(0); }), 103);
    EXPECT_EQ(IoCodeOf([&] { file.Read(record); }), 103);
    EXPECT_EQ(IoCodeOf([&] { file.Write(record); }), 103);
    EXPECT_EQ(IoCodeOf([&] { file.Close(); }), 103);

    RecordFile closed = OpenFile();
    closed.Close();
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(IoCodeOf([&] { closed.Close(); }), 103);
}

TEST_F(DataFileTest, OpenFailuresCarryTheirCodes)
{
    WriteBytes(dir_ / "plain", "x");
    std::filesystem::create_directory(dir_ / DataFileName);
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    const std::pair<std::string, int> cases[] = {
        {(dir_ / "missing" / DataFileName).string(), 2},  // folder gone
        {(dir_ / "plain" / DataFileName).string(), 3},    // a file where a folder should be
        {PathOf(), 5},                                    // a folder where the file should be
        {(dir_ / "pipe").string(), 1022},                 // a pipe: refused at once, never waited on
        {"/dev/null", 1022},                              // a device
    };
    for (const auto &[path, code] : cases) {
        RecordFile file;
        EXPECT_EQ(IoCodeOf([&] { file.Open(path); }), code) << path;
        EXPECT_FALSE(file.IsOpen());
        if (path.find("missing") == std::string::npos && path.find("plain") == std::string::npos) {
            EXPECT_EQ(IoCodeOf([&] { file.OpenReadOnly(path); }), code) << path << " (read only)";
            EXPECT_FALSE(file.IsOpen());
        }
    }
}

// A link to a file yet to be made: the file is made where it points, as private as any new one.
TEST_F(DataFileTest, ALinkToAMissingFileMakesThatFilePrivate)
{
    std::filesystem::create_directory(dir_ / "elsewhere");
    std::filesystem::create_symlink("elsewhere/records.dat", dir_ / DataFileName);
    const mode_t saved = ::umask(022);
    RecordFile file = OpenFile();
    ::umask(saved);
    file.Seek(0);
    file.Write(RecordOf(Anna));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "elsewhere" / "records.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes((dir_ / "elsewhere" / "records.dat").string()), Anna);
}

// An existing file that cannot be opened for reading and writing is reported, never emptied: not
// one that may only be read, nor one that may only be written (an open for writing alone that
// truncated would empty it).
TEST_F(DataFileTest, OpenNeverTruncatesAnExistingFile)
{
    // The child runs as an ordinary user when the tests run as root (root may write anything); the
    // folder lets it through to the file, so the file's own mode is what refuses it.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0711), 0);
    constexpr int CannotReachTheFile = 90;
    constexpr int CannotDropRoot = 91;
    for (const mode_t mode : {mode_t{0444}, mode_t{0222}}) {
        SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << mode);
        std::filesystem::remove(PathOf());  // the last round's mode may refuse a rewrite
        Create(Anna + Bela);
        ASSERT_EQ(::chmod(PathOf().c_str(), mode), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && ::setuid(65534) != 0)
                ::_exit(CannotDropRoot);
            struct stat st {};
            if (::stat(PathOf().c_str(), &st) != 0)
                ::_exit(CannotReachTheFile);
            RecordFile file;
            ::_exit(IoCodeOf([&] { file.Open(PathOf()); }));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), CannotReachTheFile) << "the child never met the file";
        ASSERT_NE(WEXITSTATUS(status), CannotDropRoot);
        EXPECT_EQ(WEXITSTATUS(status), 5);
        EXPECT_EQ(Bytes(), Anna + Bela);
    }
}

// A write the file system cuts short is "Disk full"; the fragment is not counted, and the next
// append overwrites it.
TEST_F(DataFileTest, DiskFullLeavesAnUncountedFragment)
{
    std::signal(SIGXFSZ, SIG_IGN);
    for (const rlim_t room : {rlim_t{0}, rlim_t{100}}) {
        Create(Anna + Bela);
        RecordFile file = OpenFile();
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = 2 * 212 + room;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        file.Seek(file.RecordCount());
        const int code = IoCodeOf([&] { file.Write(RecordOf(Cili)); });
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

        EXPECT_EQ(code, 101) << "room " << room;
        EXPECT_EQ(Bytes(), Anna + Bela + Cili.substr(0, room));
        EXPECT_EQ(file.RecordCount(), 2);
        file.Seek(file.RecordCount());
        file.Write(RecordOf(Anna));
        EXPECT_EQ(Bytes(), Anna + Bela + Anna);
    }
}

// A new file holds names, addresses and salaries: its owner's alone, whatever the umask. A file
// that is already there keeps the mode its owner gave it.
TEST_F(DataFileTest, ANewFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        std::filesystem::remove(PathOf());
        const mode_t saved = ::umask(umask);
        OpenFile();
        ::umask(saved);
        struct stat st {};
        ASSERT_EQ(::stat(PathOf().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << std::oct << umask;
    }

    Create(Anna);
    ASSERT_EQ(::chmod(PathOf().c_str(), 0664), 0);
    OpenFile();
    struct stat st {};
    ASSERT_EQ(::stat(PathOf().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(Bytes(), Anna);
}

// Another program can make the file larger than 4 GiB. Its records are counted from the whole
// size, so an append goes past the last reachable record and fails instead of landing on the
// record whose place the size's low 32 bits would name.
TEST_F(DataFileTest, AFileOverFourGigabytesIsCountedWholeAndNotAppendedInside)
{
    const std::int64_t size = (std::int64_t{1} << 32) + 3 * 212;  // low 32 bits: three records
    Create(Anna + Bela + Cili);
    ASSERT_EQ(::truncate(PathOf().c_str(), size), 0);

    RecordFile file = OpenFile();
    EXPECT_EQ(file.RecordCount(), size / 212);
    EXPECT_EQ(IoCodeOf([&] { file.Seek(file.RecordCount()); }), 131);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(PathOf())), size);
    std::string head(3 * 212, '\0');
    std::ifstream(PathOf(), std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, Anna + Bela + Cili);
}

TEST_F(DataFileTest, ReadOnlyOpenNeverCreatesAndNeverWrites)
{
    RecordFile missing;
    EXPECT_EQ(IoCodeOf([&] { missing.OpenReadOnly(PathOf()); }), 2);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(PathOf()));

    std::filesystem::create_directory(dir_ / "folder");
    RecordFile folder;
    EXPECT_EQ(IoCodeOf([&] { folder.OpenReadOnly((dir_ / "folder").string()); }), 5);
    EXPECT_FALSE(folder.IsOpen());

    Create(Anna + Bela);
    RecordFile file;
    file.OpenReadOnly(PathOf());
    TAddressRecord record;
    file.Read(record);
    EXPECT_EQ(BytesOf(record), Anna);
    file.Seek(0);
    EXPECT_EQ(IoCodeOf([&] { file.Write(RecordOf(Cili)); }), 1000 + EBADF);
    EXPECT_EQ(Bytes(), Anna + Bela);
}

TEST_F(DataFileTest, SizeCountsStrayBytesToo)
{
    Create(Anna + Bela + "xyz");
    EXPECT_EQ(OpenFile().Size(), 2 * 212 + 3);
}

TEST_F(DataFileTest, ReadRecordsTakesWholeRecordsUpToTheEnd)
{
    Create(Anna + Bela + Cili + "stray");
    RecordFile file;
    file.OpenReadOnly(PathOf());
    std::vector<TAddressRecord> batch(2);
    ASSERT_EQ(file.ReadRecords(batch), 2u);
    EXPECT_EQ(BytesOf(batch[0]) + BytesOf(batch[1]), Anna + Bela);
    ASSERT_EQ(file.ReadRecords(batch), 1u);  // the stray bytes make no record
    EXPECT_EQ(BytesOf(batch[0]), Cili);
    EXPECT_EQ(file.ReadRecords(batch), 0u);
    file.Seek(1);
    ASSERT_EQ(file.ReadRecords({batch.data(), 1}), 1u);
    EXPECT_EQ(BytesOf(batch[0]), Bela);
}

TEST_F(DataFileTest, WriteRecordsAppendsManyInOneGoOverStrayBytes)
{
    Create(Anna + "stray");
    RecordFile file = OpenFile();
    const std::vector<TAddressRecord> records = {RecordOf(Bela), RecordOf(Cili), RecordOf(Anna)};
    file.Seek(file.RecordCount());
    file.WriteRecords(records);
    EXPECT_EQ(Bytes(), Anna + Bela + Cili + Anna);
    file.WriteRecords({});  // nothing to write is no error
    file.WriteRecords({records.data(), 1});  // and the position moved past the three
    EXPECT_EQ(Bytes(), Anna + Bela + Cili + Anna + Bela);
}

TEST_F(DataFileTest, WriteRecordsRefusesRecordsPastTheReachOfASeekBeforeWriting)
{
    Create("");
    ASSERT_EQ(::truncate(PathOf().c_str(), std::int64_t{LastReachableRecord} * 212), 0);
    RecordFile file = OpenFile();
    file.Seek(LastReachableRecord);
    const std::vector<TAddressRecord> two = {RecordOf(Anna), RecordOf(Bela)};
    EXPECT_EQ(IoCodeOf([&] { file.WriteRecords(two); }), 131);
    EXPECT_EQ(file.Size(), std::int64_t{LastReachableRecord} * 212);
    file.WriteRecords({two.data(), 1});  // the last reachable record itself may be written
    EXPECT_EQ(file.Size(), (std::int64_t{LastReachableRecord} + 1) * 212);
}

TEST_F(DataFileTest, WriteRecordsThatRunOutOfRoomAreDiskFull)
{
    std::signal(SIGXFSZ, SIG_IGN);
    Create(Anna);
    RecordFile file = OpenFile();
    const std::vector<TAddressRecord> records(10, RecordOf(Bela));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 212 + 3 * 212 + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    file.Seek(1);
    const int code = IoCodeOf([&] { file.WriteRecords(records); });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(Bytes(), Anna + Bela + Bela + Bela + Bela.substr(0, 100));

    // What a failed append left is cut away, down to the records that were there.
    file.CutAfter(1);
    EXPECT_EQ(Bytes(), Anna);
}

// A record reported as not stored is not left behind: what the failed append wrote, half a
// record here, goes, and the append's own error is the one that goes on.
TEST_F(DataFileTest, AFailedAppendIsCutBackAndKeepsItsError)
{
    std::signal(SIGXFSZ, SIG_IGN);
    Create(Anna + Bela);
    RecordFile file = OpenFile();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 2 * 212 + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    file.Seek(2);
    const int code =
        IoCodeOf([&] { CutBackOnFailure(file, 2, [&] { file.Write(RecordOf(Cili)); }); });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(Bytes(), Anna + Bela);
}

TEST_F(DataFileTest, AnAppendThatSucceedsIsNotCutBack)
{
    Create(Anna);
    RecordFile file = OpenFile();
    file.Seek(1);
    CutBackOnFailure(file, 1, [&] {
        file.Write(RecordOf(Bela));
        file.Sync();
    });
    EXPECT_EQ(Bytes(), Anna + Bela);
}

// Cutting a file opened for reading fails as well; the user still reads why the append failed.
TEST_F(DataFileTest, ACutBackThatFailsDoesNotHideTheAppendsError)
{
    Create(Anna + Bela);
    RecordFile file;
    file.OpenReadOnly(PathOf());
    ASSERT_NE(IoCodeOf([&] { file.CutAfter(1); }), 0) << "the cut-back itself must fail here";
    const int code =
        IoCodeOf([&] { CutBackOnFailure(file, 1, [] { throw IoError(IoCode::DiskFull); }); });
    EXPECT_EQ(code, 101);
    EXPECT_EQ(Bytes(), Anna + Bela);
}

// A window's file is held against shortening, never against appends: a replace's try for the
// window's byte fails while the window has the file open, and succeeds once it is closed, while
// the append lock is taken beside the open window at once.
TEST_F(DataFileTest, AnOpenWindowKeepsShorteningOutButNotAppends)
{
    Create(Anna + Bela);
    RecordFile window = OpenFile();
    window.HoldOpenInWindow();

    RecordFile replace = OpenFile();
    {
        const std::optional<AppendLock> appending = replace.TryLockAppends();
        ASSERT_TRUE(appending.has_value()) << "an append waits for no window";
        EXPECT_TRUE(appending->Held());
    }
    EXPECT_FALSE(replace.KeepWindowsOut(3, std::chrono::milliseconds(10)));

    window.Close();
    EXPECT_TRUE(replace.KeepWindowsOut(1, std::chrono::milliseconds(0)));
    RecordFile late = OpenFile();
    // While the replace holds the byte, a window opening now waits for it: tried in a child,
    // which must still be waiting a moment later.
    const pid_t child = ::fork();
    if (child == 0) {
        replace.Close();  // the child's copy of it: the parent's close must let go of the byte
        late.HoldOpenInWindow();
        ::_exit(0);
    }
    ::usleep(200 * 1000);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the window did not wait for the replace";
    replace.Close();
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The journal's name follows a path through its links to the file itself, and a journal there
// means an import waits: nothing may be written.
TEST(DataFile, TheJournalLiesBesideTheFileItselfAndAWaitingOneRefusesWrites)
{
    TempDir dir;
    const std::filesystem::path real = std::filesystem::canonical(dir.Path());
    std::filesystem::create_directory(real / "data");
    std::filesystem::create_directory(real / "links");
    std::ofstream(real / "data" / "adatok.dat") << "";
    std::filesystem::create_symlink("../data/adatok.dat", real / "links" / "relative");
    RecordFile file;
    file.Open((real / "links" / "relative").string());
    EXPECT_EQ(file.JournalPath(), (real / "data" / ".adatok.dat.journal").string());
    EXPECT_NO_THROW(file.RefuseIfWritePending());
    std::ofstream(real / "data" / ".adatok.dat.journal") << "x";
    try {
        file.RefuseIfWritePending();
        ADD_FAILURE() << "a pending journal was not seen";
    } catch (const IoError &error) {
        EXPECT_EQ(error.Code(), IoCode::WritePending);
        EXPECT_STREQ(error.what(), "I/O error 1016");
    }
}

