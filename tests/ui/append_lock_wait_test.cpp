// The window's commands and another program's append: Kiírás and Módosítás wait for it while the
// window goes on painting, and give up after a few seconds rather than hang.
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "system/io_error.h"
#include "tests/support/record_bytes.h"
#include "tests/ui/form_fixture.h"
#include "ui/append_lock_wait.h"

using namespace kovirda;
using namespace kovirda::testing;
using Unit1::WaitForAppendLock;
using namespace std::chrono_literals;

namespace {

const std::string Anna = RecordBytes("Anna", "P\xE9" "cs", "F\xF5 u. 1", "111", 1000);
const std::string Bela = RecordBytes("B\xE9la", "Eger", "K\xF5 u. 2", "222", -5);

// Another open of the data file holding the append lock, as the data tool's import does.
class OtherAppend {
public:
    explicit OtherAppend(const std::filesystem::path &path)
        : file_(Opened(path)), lock_(file_.TryLockAppends())
    {
        if (!lock_ || !lock_->Held())
            throw std::runtime_error("the other append could not take the lock");
    }
    void Finish() { lock_.reset(); }
    // Whether the lock is free for this open file; takes it for a moment to find out.
    bool CouldLock() { return file_.TryLockAppends().has_value(); }

private:
    static RecordFile Opened(const std::filesystem::path &path)
    {
        RecordFile file;
        file.Open(path.string());
        return file;
    }

    RecordFile file_;
    std::optional<AppendLock> lock_;
};

class AppendLockWaitTest : public FormTest {
protected:
    // A window on Anna + Bela with Anna on show and Cili's fields taken by "Új adat".
    void StartWithCiliComposed()
    {
        CreateDataFile(Anna + Bela);
        Start();
        Type(Fields("Cili", "", "", "333", "7"));
        ASSERT_TRUE(Press(Form().Button1).empty());
    }

    // The window closed and its file let go, for the next case.
    void Close()
    {
        form_.reset();
        Unit1::DataFile = RecordFile{};
    }
};

struct Command {
    const char *name;
    QPushButton *Unit1::TForm1::*button;
    // The file once the command has gone through, for a file of Anna + Bela with Anna on show
    // and the fields typed as below.
    std::string after;
};

std::string Typed()
{
    std::string record = Anna;
    PutText(record, NameField, "Cili");
    PutText(record, CityField, "");
    PutText(record, AddressField, "");
    PutText(record, PhoneField, "333");
    PutSalary(record, 7);
    return record;
}

const Command Commands[] = {
    {"Kiírás", &Unit1::TForm1::Button4, Anna + Bela + Typed()},
    {"Módosítás", &Unit1::TForm1::Button7, Typed() + Bela},
};

}  // namespace

TEST(AppendLockWait, GivesUpWithTheBusyLocksErrorWhileAnotherFileHoldsIt)
{
    TempDir dir;
    WriteBytes(dir / DataFileName, Anna);
    OtherAppend other(dir / DataFileName);
    RecordFile file;
    file.Open((dir / DataFileName).string());
    try {
        const AppendLock lock = WaitForAppendLock(file, 200ms);
        FAIL() << "took the lock another file holds";
    } catch (const IoError &error) {
        EXPECT_EQ(error.Code(), 1011);
        EXPECT_STREQ(error.what(), "I/O error 1011");
    }
}

// The other append ends while the window waits: the events it goes on handling include the one
// that ends it here, and the lock is then the window's.
TEST(AppendLockWait, TakesTheLockOnceTheOtherAppendEnds)
{
    TempDir dir;
    WriteBytes(dir / DataFileName, Anna);
    OtherAppend other(dir / DataFileName);
    RecordFile file;
    file.Open((dir / DataFileName).string());
    QTimer::singleShot(300ms, [&] { other.Finish(); });
    const AppendLock lock = WaitForAppendLock(file);
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(other.CouldLock());
}

// Each case waits the window's whole patience, about five seconds.
TEST_F(AppendLockWaitTest, ACommandGivesUpOnAnAppendThatHoldsTheFileAndWritesNothing)
{
    for (const Command &command : Commands) {
        SCOPED_TRACE(command.name);
        StartWithCiliComposed();

        OtherAppend other(DataPath());
        const std::vector<Box> boxes = Press(Form().*command.button);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "I/O error 1011.");
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(FileBytes(), Anna + Bela);

        // Once the other append is done, the same press goes through, once.
        other.Finish();
        EXPECT_TRUE(Press(Form().*command.button).empty());
        EXPECT_EQ(FileBytes(), command.after);
        Close();
    }
}

TEST_F(AppendLockWaitTest, ACommandGoesThroughWhenTheOtherAppendEndsMeanwhile)
{
    for (const Command &command : Commands) {
        SCOPED_TRACE(command.name);
        StartWithCiliComposed();

        OtherAppend other(DataPath());
        QTimer::singleShot(300ms, [&] { other.Finish(); });
        EXPECT_TRUE(Press(Form().*command.button).empty());
        EXPECT_EQ(FileBytes(), command.after);
        EXPECT_TRUE(other.CouldLock()) << "the command let go of the lock";
        Close();
    }
}
