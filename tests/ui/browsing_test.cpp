#include <QLineEdit>
#include <QPushButton>
#include <unistd.h>

#include "tests/support/record_bytes.h"
#include "tests/ui/form_fixture.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

class BrowsingTest : public FormTest {
protected:
    static std::string Person(int i)
    {
        const std::string n = std::to_string(i);
        return RecordBytes("Name" + n, "City" + n, "Street " + n, "06-" + n, i * 100);
    }
    static std::array<QString, 5> ShownPerson(int i)
    {
        const QString n = QString::number(i);
        return {"Name" + n, "City" + n, "Street " + n, "06-" + n, QString::number(i * 100)};
    }
    static std::string People(int count)
    {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += Person(i);
        return bytes;
    }
};

const QString Last = QStringLiteral("Az utolsó adatot látod");
const QString First = QStringLiteral("Az első adatot látod");

enum Key { Next, Prev };

struct Step {
    Key key;
    int shown;  // the record on show afterwards; -1 for none
    QString message;
    std::int32_t index;
};

struct Walk {
    int records;
    std::vector<Step> steps;
};

}  // namespace

TEST_F(BrowsingTest, WalksToBothEndsWithTheirMessages)
{
    const Walk walks[] = {
        {3,
         {{Next, 1, "", 1}, {Next, 2, "", 2}, {Next, 2, Last, 2}, {Prev, 1, "", 1},
          {Prev, 0, "", 0}, {Prev, 0, First, 0}, {Next, 1, "", 1}}},
        {1, {{Next, 0, Last, 0}, {Prev, 0, First, 0}, {Next, 0, Last, 0}}},
        {0,
         {{Next, -1, Last, -1}, {Prev, -1, First, 0}, {Next, -1, Last, -1}, {Next, -1, Last, -1},
          {Prev, -1, First, 0}}},
    };
    for (const Walk &walk : walks) {
        SCOPED_TRACE(::testing::Message() << walk.records << " records");
        CreateDataFile(People(walk.records));
        Unit1::DataFile = RecordFile{};
        Start();
        int step = 0;
        for (const Step &s : walk.steps) {
            SCOPED_TRACE(::testing::Message() << "step " << ++step);
            const auto texts = PressTexts(s.key == Next ? Form().Button2 : Form().Button3);
            EXPECT_EQ(texts, s.message.isEmpty() ? std::vector<QString>{} : std::vector{s.message});
            EXPECT_EQ(Shown(), s.shown < 0 ? Fields("", "", "", "", "") : ShownPerson(s.shown));
            EXPECT_EQ(Unit1::CurrentIndex, s.index);
        }
        EXPECT_EQ(FileBytes(), People(walk.records));
    }
}

TEST_F(BrowsingTest, RecordsAppendedMeanwhileAreReachableAtOnce)
{
    CreateDataFile(People(2));
    Start();
    PressTexts(Form().Button2);
    ASSERT_EQ(Unit1::CurrentIndex, 1);

    // This program appends record 1 again; another program appends person 7 behind it.
    EXPECT_TRUE(Press(Form().Button4).empty());
    {
        std::string bytes = FileBytes() + Person(7);
        CreateDataFile(bytes);
    }
    EXPECT_TRUE(Press(Form().Button2).empty());
    EXPECT_EQ(Shown(), ShownPerson(1));
    EXPECT_EQ(Unit1::CurrentIndex, 2);
    EXPECT_TRUE(Press(Form().Button2).empty());
    EXPECT_EQ(Shown(), ShownPerson(7));
    EXPECT_EQ(Unit1::CurrentIndex, 3);
}

TEST_F(BrowsingTest, WithoutAnOpenFileTheIndexMovesBeforeTheError)
{
    std::filesystem::remove(dir_.Path());
    Start();
    const std::vector<QString> notOpen{"I/O error 103."};

    EXPECT_EQ(PressTexts(Form().Button2), notOpen);  // fails at the count
    EXPECT_EQ(Unit1::CurrentIndex, 1);
    EXPECT_EQ(PressTexts(Form().Button2), notOpen);
    EXPECT_EQ(Unit1::CurrentIndex, 2);
    EXPECT_EQ(PressTexts(Form().Button3), notOpen);  // fails at the seek
    EXPECT_EQ(Unit1::CurrentIndex, 1);
    EXPECT_EQ(PressTexts(Form().Button3), notOpen);
    EXPECT_EQ(Unit1::CurrentIndex, 0);
    EXPECT_EQ(PressTexts(Form().Button3), std::vector<QString>{First});  // never reaches the file
    EXPECT_EQ(Unit1::CurrentIndex, 0);
    EXPECT_EQ(Shown(), Fields("", "", "", "", ""));
}

// Another program cuts the file inside a record: the read fails, the edits stay on the record
// shown before, and the buffer is not left half-filled for a write to store. ("Előző" does not
// count the records first, so it is the command that meets the cut record.)
TEST_F(BrowsingTest, ARecordCutShortByAnotherProgramIsNotShown)
{
    CreateDataFile(People(3));
    Start();
    PressTexts(Form().Button2);
    PressTexts(Form().Button2);
    ASSERT_EQ(::truncate(DataPath().c_str(), 212 + 100), 0);

    EXPECT_EQ(PressTexts(Form().Button3), std::vector<QString>{"Read beyond end of file."});
    EXPECT_EQ(Shown(), ShownPerson(2));
    EXPECT_EQ(Unit1::CurrentIndex, 1);

    EXPECT_TRUE(Press(Form().Button4).empty());  // appends over the fragment
    EXPECT_EQ(FileBytes(), Person(0) + Person(2));
}
