// A data file that another program has made larger than 4 GiB: the window counts its records
// from its whole size, so it neither appends over a stored record nor browses past the last
// record a seek can reach.

#include <QLineEdit>
#include <QPushButton>
#include <fcntl.h>
#include <unistd.h>

#include "storage/data_file.h"
#include "tests/support/record_bytes.h"
#include "tests/ui/form_fixture.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

// The size's low 32 bits make three records: an append counted from them would land on the
// third record.
constexpr std::int64_t FileSize = (std::int64_t{1} << 32) + 3 * 212;

const std::string Anna = RecordBytes("Anna", "Pécs", "Fő u. 1", "111", 1000);
const std::string Bela = RecordBytes("Béla", "Eger", "Kő u. 2", "222", -5);
const std::string Cili = RecordBytes("Cili", "Győr", "Tó u. 3", "333", 0);
const std::string Last = RecordBytes("Utolsó", "Vác", "", "999", 7);

class LargeFileTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        CreateDataFile(Anna + Bela + Cili);
        ASSERT_EQ(::truncate(DataPath().c_str(), FileSize - 212), 0);
        Put(FileSize - 212, Last);
    }

    void Put(std::int64_t at, const std::string &bytes) const
    {
        const int fd = ::open(DataPath().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    // The bytes at `at`, read without going through the program.
    std::string BytesAt(std::int64_t at, std::size_t count) const
    {
        std::string bytes(count, '\0');
        const int fd = ::open(DataPath().c_str(), O_RDONLY);
        const ssize_t got = ::pread(fd, bytes.data(), count, at);
        ::close(fd);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

    std::int64_t Size() const { return static_cast<std::int64_t>(std::filesystem::file_size(DataPath())); }
};

}  // namespace

TEST_F(LargeFileTest, AppendFailsPastTheReachAndChangesNothing)
{
    Start();
    Type(Fields("Dani", "Pápa", "", "444", "1"));
    Press(Form().Button1);
    EXPECT_EQ(PressTexts(Form().Button4), std::vector<QString>{"I/O error 131."});
    EXPECT_EQ(Size(), FileSize);
    EXPECT_EQ(BytesAt(0, 3 * 212), Anna + Bela + Cili);
    EXPECT_EQ(BytesAt(FileSize - 212, 212), Last);
}

TEST_F(LargeFileTest, BrowsingStopsAtTheLastReachableRecord)
{
    Start();
    Unit1::CurrentIndex = LastReachableRecord - 1;
    EXPECT_TRUE(PressTexts(Form().Button2).empty());  // the last reachable record: empty bytes
    EXPECT_EQ(Shown(), Fields("", "", "", "", "0"));
    EXPECT_EQ(PressTexts(Form().Button2), std::vector<QString>{"I/O error 131."});
    EXPECT_EQ(Shown(), Fields("", "", "", "", "0"));
    EXPECT_EQ(Size(), FileSize);
}
