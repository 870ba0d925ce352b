#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <fstream>
#include <sys/resource.h>

#include "tests/support/record_bytes.h"
#include "tests/ui/form_fixture.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

class EntryTest : public FormTest {
protected:
    // Replaces what `edit` holds with `text`, pasted as a user pastes it.
    static void Paste(QLineEdit *edit, const QString &text)
    {
        QApplication::clipboard()->setText(text);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
};

const QString Required = QStringLiteral("A név és a telefonszám mezőket megkell adni");

// Fills every text area to the brim, so a test can see which bytes a shorter text leaves alone.
const std::string Full =
    RecordBytes(std::string(50, 'N'), std::string(80, 'C'), std::string(50, 'A'),
                std::string(20, 'P'), 77, 0, 'f');
const std::string Anna = RecordBytes("Anna", "P\xE9" "cs", "F\xF5 u. 1", "111", 1000);
const std::string Bela = RecordBytes("B\xE9la", "Eger", "K\xF5 u. 2", "222", -5);
const std::string Cili = RecordBytes("Cili", "Gy\xF5r", "T\xF3 u. 3", "333", 0);

}  // namespace

TEST_F(EntryTest, ComposedRecordIsAppendedAsTyped)
{
    Start();
    Type(Fields("Al", "", "", "5", ""));
    EXPECT_TRUE(Press(Form().Button1).empty());
    EXPECT_TRUE(FileBytes().empty()) << "composing alone writes nothing";
    EXPECT_TRUE(Press(Form().Button4).empty());

    std::string expected(Rec, '\0');  // the buffer starts as zero bytes
    PutText(expected, NameField, "Al");
    PutText(expected, PhoneField, "5");
    expected[FilledAt] = 1;
    EXPECT_EQ(FileBytes(), expected);
    EXPECT_EQ(Shown(), Fields("Al", "", "", "5", ""));
    EXPECT_EQ(Unit1::CurrentIndex, 0);
}

TEST_F(EntryTest, TextsAreCutToTheirFieldsAndKeepTheBytesBeyond)
{
    CreateDataFile(Full);
    Start();
    Type({QString(60, 'n'), "Vác", "", QString(25, '9'), "$FF"});
    Press(Form().Button1);
    Press(Form().Button4);

    std::string expected = Full;
    PutText(expected, NameField, std::string(50, 'n'));
    PutText(expected, CityField, "V\xE1" "c");
    PutText(expected, AddressField, "");
    PutText(expected, PhoneField, std::string(20, '9'));
    PutSalary(expected, 255);
    expected[FilledAt] = 1;
    const std::string stored = RecordAt(FileBytes(), 1);
    EXPECT_EQ(stored, expected);
    // Past "Vác" the city's area still holds the record read before.
    EXPECT_EQ(stored.substr(CityField.lengthAt + 4, 77), std::string(77, 'C'));
}

TEST_F(EntryTest, HungarianLettersAreStoredInTheirCodePageAndShownBack)
{
    CreateDataFile(Anna);
    Start();
    Type({"ŐŰÁÉ őűáé", "Győr", "Kő 中 utca", "+36 1", "-1"});
    Press(Form().Button1);
    Press(Form().Button4);

    const std::string stored = RecordAt(FileBytes(), 1);
    EXPECT_EQ(stored.substr(0, 10), "\x09\xD5\xDB\xC1\xC9 \xF5\xFB\xE1\xE9");
    EXPECT_EQ(stored.substr(AddressField.lengthAt, 10), "\x09K\xF5 ? utca");

    PressTexts(Form().Button2);
    EXPECT_EQ(Shown(), Fields("ŐŰÁÉ őűáé", "Győr", "Kő ? utca", "+36 1", "-1"));
}

TEST_F(EntryTest, NameAndTelephoneAreRequiredButBlanksWillDo)
{
    CreateDataFile(Anna);
    Start();
    for (const auto &fields : {Fields("", "x", "y", "1", "2"), Fields("Zoe", "x", "y", "", "2")}) {
        Type(fields);
        EXPECT_EQ(PressTexts(Form().Button1), std::vector<QString>{Required});
    }
    Press(Form().Button4);  // the buffer still holds the record read
    EXPECT_EQ(FileBytes(), Anna + Anna);

    Type(Fields("   ", "", "", " ", ""));
    EXPECT_TRUE(Press(Form().Button1).empty());
    Press(Form().Button4);
    std::string blanks = Anna;
    PutText(blanks, NameField, "   ");
    PutText(blanks, CityField, "");
    PutText(blanks, AddressField, "");
    PutText(blanks, PhoneField, " ");
    PutSalary(blanks, 0);
    EXPECT_EQ(RecordAt(FileBytes(), 2), blanks);
}

// Before anything was taken or shown, the record to write out is all zeros, whatever the edits hold.
TEST_F(EntryTest, WriteOutRightAfterStartOnAnEmptyFileStoresAZeroRecord)
{
    Start();
    Type(Fields("Anna", "Pécs", "", "1", "5"));
    EXPECT_TRUE(Press(Form().Button4).empty());
    EXPECT_EQ(FileBytes(), std::string(Rec, '\0'));
}

TEST_F(EntryTest, WriteOutStoresTheBufferNotTheEdits)
{
    CreateDataFile(Anna + Bela);
    Start();
    PressTexts(Form().Button2);
    Type(Fields("typed", "but", "never", "composed", "1"));
    Press(Form().Button4);
    Press(Form().Button4);
    EXPECT_EQ(FileBytes(), Anna + Bela + Bela + Bela);
    EXPECT_EQ(Shown(), Fields("typed", "but", "never", "composed", "1"));
    EXPECT_EQ(Unit1::CurrentIndex, 1);
}

TEST_F(EntryTest, ModifyOverwritesTheRecordOnShowInPlace)
{
    CreateDataFile(Anna + Bela + Cili);
    Start();
    PressTexts(Form().Button2);
    Type(Fields("Béla Jr", "Eger", "Kő u. 2", "222", "12"));
    EXPECT_TRUE(Press(Form().Button7).empty());

    std::string changed = Bela;
    PutText(changed, NameField, "B\xE9la Jr");
    PutSalary(changed, 12);
    EXPECT_EQ(FileBytes(), Anna + changed + Cili);
    EXPECT_EQ(Unit1::CurrentIndex, 1);
    EXPECT_EQ(Shown(), Fields("Béla Jr", "Eger", "Kő u. 2", "222", "12"));
}

TEST_F(EntryTest, ModifyOnAnEmptyFileWritesTheFirstRecord)
{
    Start();
    Type(Fields("Anna", "", "", "1", "5"));
    EXPECT_TRUE(Press(Form().Button7).empty());
    std::string expected(Rec, '\0');
    PutText(expected, NameField, "Anna");
    PutText(expected, PhoneField, "1");
    PutSalary(expected, 5);
    expected[FilledAt] = 1;
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(EntryTest, ModifyAfterPassingTheEndOfAnEmptyFileWritesNothing)
{
    Start();
    PressTexts(Form().Button2);
    ASSERT_EQ(Unit1::CurrentIndex, -1);
    Type(Fields("Anna", "", "", "1", ""));
    EXPECT_EQ(PressTexts(Form().Button7), std::vector<QString>{"I/O error 131."});
    EXPECT_EQ(FileBytes(), "");
}

// A bad salary stops the composition before any field changes, so neither command can store one
// person's texts with another's salary.
TEST_F(EntryTest, BadSalaryChangesNothing)
{
    CreateDataFile(Anna + Bela);
    Start();
    Type(Fields("Cili", "Győr", "", "333", "abc"));
    const std::vector<Box> boxes = Press(Form().Button7);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'abc' is not a valid integer value.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(FileBytes(), Anna + Bela);

    Type(Fields("Cili", "Győr", "", "333", "12 "));
    EXPECT_EQ(PressTexts(Form().Button1),
              std::vector<QString>{"'12 ' is not a valid integer value."});
    Press(Form().Button4);
    EXPECT_EQ(FileBytes(), Anna + Bela + Anna);
    EXPECT_EQ(Shown(), Fields("Cili", "Győr", "", "333", "12 "));
}

// A refused composition ends "Módosítás": the buffer holds a record composed earlier, which must
// not land on the record on show.
TEST_F(EntryTest, ModifyRefusedForAMissingNameWritesNothing)
{
    CreateDataFile(Anna + Bela);
    Start();
    Type(Fields("Cili", "", "", "333", ""));
    Press(Form().Button1);
    Type(Fields("", "", "", "333", ""));
    EXPECT_EQ(PressTexts(Form().Button7), std::vector<QString>{Required});
    EXPECT_EQ(FileBytes(), Anna + Bela);
}

// A record that would not fit is reported as not stored, and the half of it that did fit is cut
// away again, so the next Kiírás stores it once.
TEST_F(EntryTest, DiskFullLeavesTheFileAsItWas)
{
    CreateDataFile(Anna + Bela);
    Start();
    Type(Fields("Cili", "Győr", "Tó u. 3", "333", "0"));
    Press(Form().Button1);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 2 * Rec + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::vector<QString> texts = PressTexts(Form().Button4);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(texts, std::vector<QString>{"Disk full."});
    EXPECT_EQ(FileBytes(), Anna + Bela);

    EXPECT_TRUE(Press(Form().Button4).empty());
    EXPECT_EQ(FileBytes().size(), 3 * Rec);
    PressTexts(Form().Button2);
    PressTexts(Form().Button2);
    EXPECT_EQ(Shown(), Fields("Cili", "Győr", "Tó u. 3", "333", "0"));
}

// Text from some keyboards and documents arrives decomposed: a letter, then its accent.
TEST_F(EntryTest, AccentsTypedInTwoPartsAreStoredAsTheLettersTheyMake)
{
    CreateDataFile(Anna);
    Start();
    Type({u"Be\u0301la"_qs, u"Go\u030Bd"_qs, u"ok \U0001F44D\U0001F3FD"_qs, "1", ""});
    Press(Form().Button1);
    Press(Form().Button4);

    const std::string stored = RecordAt(FileBytes(), 1);
    EXPECT_EQ(stored.substr(NameField.lengthAt, 5), "\x04" "B\xE9la");
    EXPECT_EQ(stored.substr(CityField.lengthAt, 4), "\x03" "G\xF5" "d");
    EXPECT_EQ(stored.substr(AddressField.lengthAt, 5), "\x04" "ok ?");
    PressTexts(Form().Button2);  // the new record, read back from the file
    EXPECT_EQ(Shown(), Fields("Béla", "Gőd", "ok ?", "1", "0"));
}

// An edit holds a text of any length: storing cuts the texts to their fields, and the salary is read
// from the whole of its text, so leading zeros past QLineEdit's default limit of 32,767 characters
// still count.
TEST_F(EntryTest, TextsLongerThanAnEditsDefaultLimitAreTakenWhole)
{
    Start();
    const QString name = QStringLiteral("Kovács Éva ") + QString(40000 - 11, u'é');
    const QString phone = QStringLiteral("+36 ") + QString(40000 - 4, u'7');
    const QString salary = QString(40000, u'0') + QStringLiteral("12");
    const std::pair<QLineEdit *, QString> pasted[] = {
        {Form().Edit1, name}, {Form().Edit4, phone}, {Form().Edit5, salary}};
    for (const auto &[edit, text] : pasted) {
        Paste(edit, text);
        EXPECT_EQ(edit->text().size(), text.size()) << edit->objectName().toStdString();
        EXPECT_TRUE(edit->text() == text) << edit->objectName().toStdString();
    }
    EXPECT_TRUE(Press(Form().Button1).empty());
    EXPECT_TRUE(Press(Form().Button4).empty());

    EXPECT_EQ(FileBytes(), RecordBytes("Kov\xE1" "cs \xC9va " + std::string(39, '\xE9'), "", "",
                                       "+36 " + std::string(16, '7'), 12));
}

// A salary pasted with control characters in it is quoted as typed: a message box shows text,
// it runs nothing.
TEST_F(EntryTest, ControlCharactersInABadSalaryAreQuotedAsTyped)
{
    Start();
    for (const QString salary : {QStringLiteral("\t5"), QStringLiteral("\x1b]0;x\a5")}) {
        Paste(Form().Edit1, QStringLiteral("Anna"));
        Paste(Form().Edit4, QStringLiteral("1"));
        Paste(Form().Edit5, salary);
        const std::vector<Box> boxes = Press(Form().Button1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "'" + salary + "' is not a valid integer value.");
    }
}

// The error quotes the salary's whole text. Cut at 32,767 characters, this one would be all zeros
// and taken as 0.
TEST_F(EntryTest, AnInvalidSalaryOfAnyLengthIsQuotedWhole)
{
    CreateDataFile(Anna);
    Start();
    const QString salary = QString(39999, u'0') + QStringLiteral("x");
    Paste(Form().Edit5, salary);
    const std::vector<Box> boxes = Press(Form().Button1);
    ASSERT_EQ(boxes.size(), 1u);
    const QString quoted = "'" + salary + "' is not a valid integer value.";
    EXPECT_EQ(boxes[0].text.size(), quoted.size());
    EXPECT_TRUE(boxes[0].text == quoted);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);

    Press(Form().Button4);  // the buffer still holds the record read
    EXPECT_EQ(FileBytes(), Anna + Anna);
}

// An interrupted import's journal beside the file: Kiírás and Módosítás write nothing and say
// I/O error 1016, since the import's records go where they would write; once it is gone they
// write as ever.
TEST_F(EntryTest, APendingImportJournalStopsWritingUntilItIsGone)
{
    struct Case {
        const char *what;
        QPushButton *Unit1::TForm1::*button;
    };
    for (const Case &c : {Case{"Kiírás", &Unit1::TForm1::Button4}, Case{"Módosítás", &Unit1::TForm1::Button7}}) {
        SCOPED_TRACE(c.what);
        CreateDataFile(Anna);
        Start();
        const std::filesystem::path journal = DataPath().parent_path() / ".adatok.dat.journal";
        { std::ofstream(journal) << "journal"; }
        Type(Fields("Cili", "Győr", "Tó u. 3", "333", "0"));
        Press(Form().Button1);
        EXPECT_EQ(PressTexts(Form().*c.button), std::vector<QString>{"I/O error 1016."});
        EXPECT_EQ(FileBytes(), Anna);
        std::filesystem::remove(journal);
        EXPECT_TRUE(Press(Form().*c.button).empty());
        EXPECT_EQ(FileBytes(), c.button == &Unit1::TForm1::Button4 ? Anna + Cili : Cili);
        Press(Form().Button6);
    }
}
