#include "ui/Unit1.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWindow>

#include "platform/dialogs.h"
#include "platform/error_display.h"
#include "rules/compose.h"
#include "ui/append_lock_wait.h"
#include "ui/form_layout.h"
#include "ui/shown_text.h"

using namespace kovirda;

namespace Unit1 {

RecordFile DataFile;
std::unique_ptr<TAddressRecord> RecordBuffer;
std::int32_t CurrentIndex = 0;
TForm1 *Form1 = nullptr;

namespace {

const QString AtLastRecord = QStringLiteral("Az utolsó adatot látod");
const QString AtFirstRecord = QStringLiteral("Az első adatot látod");

}  // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromLatin1(FormCaption));
    setFont(FormFont());

    // The controls keep their places; a window smaller than they need gets scroll bars.
    auto *scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);  // the tab order holds the controls only
    scroller->setWidgetResizable(true);
    auto *canvas = new QWidget(this);  // in the window's font before its captions are measured
    const FormControls controls = CreateControls(canvas);
    canvas->setMinimumSize(controls.covered);
    scroller->setWidget(canvas);
    setCentralWidget(scroller);

    // The table lists the controls of each kind in the order of their numbers.
    Label1 = controls.labels[0];
    Label2 = controls.labels[1];
    Label3 = controls.labels[2];
    Label4 = controls.labels[3];
    Label5 = controls.labels[4];
    Edit1 = controls.edits[0];
    Edit2 = controls.edits[1];
    Edit3 = controls.edits[2];
    Edit4 = controls.edits[3];
    Edit5 = controls.edits[4];
    Button1 = controls.buttons[0];
    Button2 = controls.buttons[1];
    Button3 = controls.buttons[2];
    Button4 = controls.buttons[3];
    Button5 = controls.buttons[4];
    Button6 = controls.buttons[5];
    Button7 = controls.buttons[6];

    BindCommands();
    resize(FormClientWidth, FormClientHeight);
    move(FormLeft, FormTop);
    Edit1->setFocus();
}

void TForm1::BindCommands()
{
    const auto bind = [this](QPushButton *button, auto command) {
        connect(button, &QPushButton::clicked, this, [this, command] {
            RunCommand([this, command] { (this->*command)(); });
        });
        button->installEventFilter(this);
    };
    bind(Button1, &TForm1::Button1Click);
    bind(Button2, &TForm1::Button2Click);
    bind(Button3, &TForm1::Button3Click);
    bind(Button4, &TForm1::Button4Click);
    Button5->installEventFilter(this);  // "Törlés" has no command
    bind(Button6, &TForm1::Button6Click);
    bind(Button7, &TForm1::Button7Click);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Enter presses the button that has the focus, as the space bar does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!formShown_) {
        formShown_ = true;
        RunCommand([this] { FormShow(); });
    }
    QMainWindow::showEvent(event);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    FitOuterSize();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FitOuterSize();
}

// Once a window manager has framed the window, the frame and all measure the designed size.
void TForm1::FitOuterSize()
{
    if (outerSizeFitted_ || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    outerSizeFitted_ = true;
    resize(FormOuterWidth - frame.left() - frame.right(),
           FormOuterHeight - frame.top() - frame.bottom());
}

void TForm1::FormShow()
{
    RecordBuffer = std::make_unique<TAddressRecord>();
    DataFile.Open(DataFileName);
    DataFile.HoldOpenInWindow();  // a replace never makes the file shorter than the window shows
    if (DataFile.RecordCount() > 0) {
        DataFile.Read(*RecordBuffer);
        ShowRecord();
    }
    CurrentIndex = 0;
}

void TForm1::ShowRecord()
{
    Edit1->setText(ShownText(RecordBuffer->Name.Text()));
    Edit2->setText(ShownText(RecordBuffer->City.Text()));
    Edit3->setText(ShownText(RecordBuffer->Address.Text()));
    Edit4->setText(ShownText(RecordBuffer->Phone.Text()));
    Edit5->setText(QString::number(RecordBuffer->Salary.Get()));
}

bool TForm1::Button1Click()
{
    const std::string texts[] = {Edit1->text().toStdString(), Edit2->text().toStdString(),
                                 Edit3->text().toStdString(), Edit4->text().toStdString(),
                                 Edit5->text().toStdString()};
    const EnteredRecord entered{texts[0], texts[1], texts[2], texts[3], texts[4]};
    if (Compose(entered, *RecordBuffer) == ComposeOutcome::NameOrPhoneMissing) {
        ShowMessage(QString::fromUtf8(NameAndPhoneRequired));
        return false;
    }
    return true;
}

void TForm1::Button4Click()
{
    // No other append takes the same place, and none is waited for long.
    const AppendLock appending = WaitForAppendLock(DataFile);
    // An interrupted import's records go at the record count: nothing is written before them.
    DataFile.RefuseIfWritePending();
    const std::int32_t count = DataFile.RecordCount();
    DataFile.Seek(count);
    // "Not stored" must be true, so that pressing Kiírás again stores the record once.
    CutBackOnFailure(DataFile, count, [] {
        DataFile.Write(*RecordBuffer);
        DataFile.Sync();
    });
}

void TForm1::Button6Click()
{
    DataFile.Close();
    close();
}

void TForm1::Button2Click()
{
    ++CurrentIndex;
    const std::int32_t count = DataFile.RecordCount();
    if (count - 1 < CurrentIndex) {
        ShowMessage(AtLastRecord);
        CurrentIndex = DataFile.RecordCount() - 1;
        return;
    }
    DataFile.Seek(CurrentIndex);
    DataFile.Read(*RecordBuffer);
    ShowRecord();
}

void TForm1::Button3Click()
{
    --CurrentIndex;
    if (CurrentIndex < 0) {
        ShowMessage(AtFirstRecord);
        CurrentIndex = 0;
        return;
    }
    DataFile.Seek(CurrentIndex);
    DataFile.Read(*RecordBuffer);
    ShowRecord();
}

void TForm1::Button7Click()
{
    // A refused composition ends the command: the buffer may hold another, unwritten record.
    if (!Button1Click())
        return;
    DataFile.Seek(CurrentIndex);
    // Never into another program's append, which may yet be cut back.
    const AppendLock appending = WaitForAppendLock(DataFile);
    // The interrupted import's recovery would take a record changed now for another's.
    DataFile.RefuseIfWritePending();
    DataFile.Write(*RecordBuffer);
    DataFile.Sync();
}

}  // namespace Unit1
