/*
 * Checks the window as it comes up and what its controls do before any record is composed: opening
 * or creating the data file, showing the first record, layout, fonts, focus, keys and message
 * boxes. The tests that need stored records write the file first, call Start, then compare the
 * edits, the program's globals, the boxes and the bytes on disk. Tests that start the window
 * repeatedly replace Unit1::DataFile before each Start, since the fixture resets it only once per
 * test.
 */
#include <QAccessible>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "platform/app_title.h"
#include "tests/support/captions.h"
#include "tests/support/record_bytes.h"
#include "tests/ui/form_fixture.h"
#include "ui/form_layout.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

class StartupTest : public FormTest {};

// The texts are given as stored, in code page 1250, where E9 is é and F5 is ő. The city's literal
// is split because c is a hex digit and would be read as part of the escape.
const std::string Anna = RecordBytes("Kiss Anna", "P\xE9" "cs", "F\xF5 utca 1.", "06301234", -1500);
const std::string Bela = RecordBytes("Nagy B\xE9la", "Eger", "", "1", 0);

}  // namespace

TEST_F(StartupTest, FirstStartCreatesAnEmptyFileAndShowsEmptyEdits)
{
    EXPECT_TRUE(Start().empty());
    EXPECT_TRUE(std::filesystem::exists(DataPath()));
    EXPECT_EQ(FileBytes(), "");
    // The salary is empty too, not "0": nothing was read, whereas a stored record with salary 0
    // shows "0".
    EXPECT_EQ(Shown(), Fields("", "", "", "", ""));
    EXPECT_EQ(Unit1::CurrentIndex, 0);
    EXPECT_TRUE(Form().isVisible());
}

TEST_F(StartupTest, ShowsTheFirstRecordAndLeavesTheFileAsItWas)
{
    CreateDataFile(Anna + Bela + Bela);
    EXPECT_TRUE(Start().empty());
    EXPECT_EQ(Shown(), Fields("Kiss Anna", "Pécs", "Fő utca 1.", "06301234", "-1500"));
    EXPECT_EQ(Unit1::CurrentIndex, 0);
    EXPECT_EQ(FileBytes(), Anna + Bela + Bela);
}

TEST_F(StartupTest, ShowsStoredTextsAsTheEditsCanHoldThem)
{
    std::string zeroInName = RecordBytes("Bo", "", "", "", 0);
    // Five bytes replace five, so the record keeps its size. The count is passed because the
    // literal would otherwise end at its zero byte. With the length byte set to 5, the name is
    // stored as five bytes but shows only "Ab".
    zeroInName.replace(1, 5, std::string("Ab\0cd", 5));
    zeroInName[0] = 5;
    // Each length byte claims more than its field holds: 255 for 50, 200 for 80, 51 for 50 and 21
    // for 20. As the bytes around the texts are 'w' as well, reading past a field would show as
    // extra letters; the edits must stop at 50, 80, 50 and 20.
    std::string overlong(Rec, 'w');
    overlong[NameField.lengthAt] = static_cast<char>(255);
    overlong[CityField.lengthAt] = static_cast<char>(200);
    overlong[AddressField.lengthAt] = 51;
    overlong[PhoneField.lengthAt] = 21;
    PutSalary(overlong, INT32_MIN);

    const std::pair<std::string, std::array<QString, 5>> cases[] = {
        {RecordBytes("", "X", "", "", 0), Fields("", "X", "", "", "0")},
        {zeroInName, Fields("Ab", "", "", "", "0")},
        {overlong, {QString(50, 'w'), QString(80, 'w'), QString(50, 'w'), QString(20, 'w'),
                    QStringLiteral("-2147483648")}},
        {RecordBytes("\xD5\xDB\xC1\xC9\xF5\xFB\xE1\xE9", "\x81\x83\x88\x90\x98", "", "", 2147483647),
         {QStringLiteral("ŐŰÁÉőűáé"), QString::fromUcs4(U"\u0081\u0083\u0088\u0090\u0098", 5),
          QString(), QString(), QStringLiteral("2147483647")}},
    };
    for (const auto &[record, shown] : cases) {
        CreateDataFile(record);
        // Drops the file the previous pass opened, so that Start opens the one just written.
        Unit1::DataFile = RecordFile{};
        Start();
        EXPECT_EQ(Shown(), shown);
        EXPECT_EQ(FileBytes(), record);
    }
}

TEST_F(StartupTest, AFileShorterThanARecordShowsNothingAndIsKept)
{
    // The two ends of the range of partial records: a single byte, and one byte less than the 212
    // of a whole record.
    for (const std::size_t size : {std::size_t{1}, std::size_t{211}}) {
        const std::string bytes(size, 'k');
        CreateDataFile(bytes);
        Unit1::DataFile = RecordFile{};
        EXPECT_TRUE(Start().empty());
        EXPECT_EQ(Shown(), Fields("", "", "", "", ""));
        EXPECT_EQ(FileBytes(), bytes);
    }
}

// Where the file can be neither opened nor created, the window still comes up; every command that
// needs the file says so, and only the close box ends the program.
TEST_F(StartupTest, WorkingFolderRemovedBeforeStart)
{
    // remove() deletes a folder only when it is empty, which this one still is, since the data
    // file is first created by Start. The process keeps the removed folder as its working
    // directory, where no file can be created.
    std::filesystem::remove(dir_.Path());
    const std::vector<Box> boxes = Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File not found.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Shown(), Fields("", "", "", "", ""));
    EXPECT_EQ(Unit1::CurrentIndex, 0);
    // The buffer exists even though the open failed, so the commands pressed below get as far as
    // the file and report error 103.
    EXPECT_NE(Unit1::RecordBuffer, nullptr);

    EXPECT_EQ(PressTexts(Form().Button6), std::vector<QString>{"I/O error 103."});
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(PressTexts(Form().Button4), std::vector<QString>{"I/O error 103."});

    EXPECT_TRUE(Form().close());
    EXPECT_FALSE(Form().isVisible());
}

TEST_F(StartupTest, ADataFileThatIsAFolderIsAccessDenied)
{
    // The name is taken by something that exists but cannot be opened as a data file, so the
    // message differs from the one for a missing folder. The folder must also survive the attempt.
    std::filesystem::create_directory(DataPath());
    const std::vector<Box> boxes = Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File access denied.");
    EXPECT_TRUE(std::filesystem::is_directory(DataPath()));
}

TEST_F(StartupTest, ExitClosesTheFileAndTheWindow)
{
    CreateDataFile(Anna);
    Start();
    EXPECT_TRUE(Press(Form().Button6).empty());
    // Exit hides the window without destroying it: form_ still owns the object, so it can be asked
    // here.
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(Unit1::DataFile.IsOpen());
    EXPECT_EQ(FileBytes(), Anna);
}

TEST_F(StartupTest, DeleteButtonDoesNothing)
{
    CreateDataFile(Anna + Bela);
    Start();
    // The typed texts differ from the first record, so a button that reloaded or cleared the edits
    // would be noticed as well as one that touched the file.
    Type(Fields("x", "y", "z", "1", "2"));
    EXPECT_TRUE(Press(Form().Button5).empty());
    EXPECT_EQ(Shown(), Fields("x", "y", "z", "1", "2"));
    EXPECT_EQ(FileBytes(), Anna + Bela);
    EXPECT_EQ(Unit1::CurrentIndex, 0);
}

TEST_F(StartupTest, ControlsStandWhereTheyWereDesignedInTheirTabOrder)
{
    Start();
    // Not every column is compared for every control: captions are for labels and buttons, and
    // width and height for edits and buttons. A label only has to be wide enough for its text.
    struct Expected {
        QWidget *control;
        int left, top, width, height;
        const char *caption;
    };
    Unit1::TForm1 &f = Form();
    const Expected table[] = {
        {f.Label1, 24, 16, 20, 13, "Név"},        {f.Label2, 24, 56, 27, 13, "Város"},
        {f.Label3, 24, 96, 96, 13, "Utca,hsz,emelet,ajtó"},
        {f.Label4, 24, 136, 36, 13, "Telefon"},   {f.Label5, 24, 176, 33, 13, "Fizetés"},
        {f.Edit1, 56, 32, 121, 21, ""},           {f.Edit2, 56, 72, 121, 21, ""},
        {f.Edit3, 56, 112, 121, 21, ""},          {f.Edit4, 56, 152, 121, 21, ""},
        {f.Edit5, 56, 192, 121, 21, ""},
        {f.Button1, 216, 32, 75, 25, "Új adat"},  {f.Button2, 216, 72, 75, 25, "Következő"},
        {f.Button3, 216, 112, 75, 25, "Előző"},   {f.Button4, 216, 152, 75, 25, "Kiírás"},
        {f.Button5, 216, 192, 75, 25, "Törlés"},  {f.Button6, 216, 272, 75, 25, "Kilépés"},
        {f.Button7, 216, 232, 75, 25, "Módosítás"},
    };
    for (const Expected &e : table) {
        const QString name = e.control->objectName();
        EXPECT_EQ(e.control->pos(), QPoint(e.left, e.top)) << name.toStdString();
        if (auto *label = qobject_cast<QLabel *>(e.control)) {
            EXPECT_EQ(label->text(), QString::fromUtf8(e.caption));
            EXPECT_GE(label->width(), label->sizeHint().width()) << "caption cut";
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        } else if (auto *button = qobject_cast<QPushButton *>(e.control)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(e.caption));
            EXPECT_TRUE(CaptionIsWhole(*button));
            // A default or auto-default button could be pressed by Enter while an edit has the
            // focus.
            EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name.toStdString();
        }
        if (!qobject_cast<QLabel *>(e.control)) {
            EXPECT_EQ(e.control->size(), QSize(e.width, e.height)) << name.toStdString();
        }
    }

    const QWidget *order[] = {f.Edit1,   f.Edit2,   f.Edit3,   f.Edit4,   f.Edit5,   f.Button1,
                              f.Button2, f.Button3, f.Button4, f.Button5, f.Button6, f.Button7,
                              f.Edit1};  // and round again, with no stop in between
    // From each control the walk follows the focus chain past widgets that are hidden or take no
    // focus, and the first one left must be the next in the list. A container that accepted focus
    // would end the walk early and fail. The 13 entries make 12 steps, the last leading from
    // Button7 back to Edit1.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        const QWidget *next = order[i - 1]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !next->isVisible())
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i]) << "after " << order[i - 1]->objectName().toStdString();
    }

    EXPECT_EQ(f.windowTitle(), "Kovirda");
    EXPECT_EQ(f.pos(), QPoint(192, 107));
    EXPECT_EQ(f.font().pixelSize(), 11);
}

// In a font too large for the designed 75 by 25, every button grows until its caption fits.
TEST_F(StartupTest, ButtonsGrowToCaptionsTheirSizeCannotHold)
{
    // The controls are built on a bare widget, with no form and no data file. The font is set
    // before CreateControls, so that it is in force when the buttons are sized.
    QWidget canvas;
    QFont large = Unit1::FormFont();
    large.setPixelSize(40);
    canvas.setFont(large);
    Unit1::CreateControls(&canvas);
    const QList<QPushButton *> buttons = canvas.findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 7);
    for (const QPushButton *button : buttons) {
        EXPECT_TRUE(CaptionIsWhole(*button));
        EXPECT_GT(button->width(), 75) << button->objectName().toStdString();
        EXPECT_GT(button->height(), 25) << button->objectName().toStdString();
    }
}

// The window's own font decides a button's size, not the desktop's: even a large desktop font
// leaves the buttons at their designed 75 by 25.
TEST_F(StartupTest, ButtonsAreMeasuredInTheWindowsFont)
{
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPixelSize(40);
    QApplication::setFont(large);
    Start();
    // The application font is shared by the whole process, so it is put back before any check; the
    // large one is in force only while the window is built and shown.
    QApplication::setFont(desktop);
    const QPushButton *buttons[] = {Form().Button1, Form().Button2, Form().Button3, Form().Button4,
                                    Form().Button5, Form().Button6, Form().Button7};
    for (const QPushButton *button : buttons) {
        EXPECT_EQ(button->size(), QSize(75, 25)) << button->objectName().toStdString();
        EXPECT_TRUE(CaptionIsWhole(*button));
    }
}

TEST_F(StartupTest, KeyboardFocusStartsInTheNameEdit)
{
    Start();
    Form().activateWindow();
    // QApplication::focusWidget() gives null while no window of the application is active, so
    // activation is requested and awaited before the focus is checked.
    QApplication::setActiveWindow(&Form());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form()));
    EXPECT_EQ(QApplication::focusWidget(), Form().Edit1);
}

TEST_F(StartupTest, EachEditIsNamedByItsLabel)
{
    Start();
    const std::pair<QLineEdit *, const char *> edits[] = {
        {Form().Edit1, "Név"},     {Form().Edit2, "Város"},   {Form().Edit3, "Utca,hsz,emelet,ajtó"},
        {Form().Edit4, "Telefon"}, {Form().Edit5, "Fizetés"},
    };
    for (const auto &[edit, name] : edits) {
        // Qt keeps and owns this interface, so the test must not delete it. Its name is what a
        // screen reader announces for the edit.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(name));
    }
}

TEST_F(StartupTest, ASmallWindowScrollsToItsControls)
{
    Start();
    // The controls reach to 291 by 297, the right and bottom ends of Button6 (216 + 75 and 272 +
    // 25), so 150 by 120 needs both scroll bars, while 536 by 341 further down has room for them.
    Form().resize(150, 120);
    // Lets pending layout and resize events run, since the scroll bars are shown or hidden in
    // response to them.
    QApplication::processEvents();
    auto *scroller = Form().findChild<QScrollArea *>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_EQ(Form().Button6->pos(), QPoint(216, 272));  // controls keep their places

    Form().resize(536, 341);
    QApplication::processEvents();
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
}

// Enter and the space bar press the focused button; Enter in an edit and Esc press nothing. Each
// key goes where the keyboard sends it, to whatever has the focus in the active window, so a key
// that pressed another button than the focused one shows that button's message.
TEST_F(StartupTest, KeysPressOnlyTheFocusedButton)
{
    Start();  // an empty file: "Következő" and "Előző" each answer with their own message
    const QString atLast = QStringLiteral("Az utolsó adatot látod");
    const QString atFirst = QStringLiteral("Az első adatot látod");
    Unit1::TForm1 &f = Form();
    const struct {
        QWidget *focused;
        Qt::Key key;
        std::vector<QString> messages;
    } presses[] = {
        {f.Button3, Qt::Key_Return, {atFirst}}, {f.Button3, Qt::Key_Enter, {atFirst}},
        {f.Button3, Qt::Key_Space, {atFirst}},  {f.Button2, Qt::Key_Return, {atLast}},
        {f.Button2, Qt::Key_Enter, {atLast}},   {f.Button2, Qt::Key_Space, {atLast}},
        {f.Button3, Qt::Key_Escape, {}},        {f.Edit1, Qt::Key_Return, {}},
        {f.Edit5, Qt::Key_Enter, {}},           {f.Edit1, Qt::Key_Escape, {}},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.focused->objectName().toStdString() + ", " +
                     QKeySequence(press.key).toString().toStdString());
        // A box that was up took the activation; the window gets it back before each key.
        f.activateWindow();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        press.focused->setFocus(Qt::TabFocusReason);
        QWidget *const focus = QApplication::focusWidget();
        // An assertion, not an expectation: the key below is sent to this widget, which must not
        // be null.
        ASSERT_EQ(focus, press.focused);

        // The key does not go through Press, so the catcher is emptied by hand; otherwise boxes
        // from an earlier step could be counted for this key.
        boxes_.Take();
        QTest::keyClick(focus, press.key);
        std::vector<QString> shown;
        for (const Box &box : boxes_.Take())
            shown.push_back(box.text);
        EXPECT_EQ(shown, press.messages);
    }
    // Button6 closes the window and Button4 appends a record without showing a box, so the message
    // lists could not reveal a stray press of either. The window still being up and the file still
    // being empty rule both out.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(FileBytes(), "");
}

TEST_F(StartupTest, BoxesCarryTheProgramTitleAndOneOkButton)
{
    Start();
    const std::vector<Box> message = Press(Form().Button3);  // before the first record
    // Name and telephone are filled in so that the bad salary, not a missing field, is what the
    // next press reports. That gives an error box to set beside the plain message from Button3.
    Type(Fields("Anna", "", "", "1", "abc"));
    const std::vector<Box> error = Press(Form().Button1);
    ASSERT_EQ(message.size(), 1u);
    ASSERT_EQ(error.size(), 1u);

    // The boxes take their title from the name of the running executable, here the test binary,
    // unlike the window, whose title is "Kovirda" even in these tests.
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    EXPECT_EQ(title, "kovirda_ui_tests");
    for (const Box &box : {message[0], error[0]}) {
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.buttonCount, 1);
        EXPECT_TRUE(box.okIsDefaultAndEscape);
    }
    EXPECT_EQ(message[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(error[0].icon, QMessageBox::Critical);
}
