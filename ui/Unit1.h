#pragma once
// The program's one window, its commands, and the state the commands share.

#include <QMainWindow>
#include <cstdint>
#include <memory>

#include "storage/address_record.h"
#include "storage/data_file.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace Unit1 {

// A main window (for its window role to screen readers) with no menu, tool or status bar.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;

    // Runs once, just before the window first appears: opens the data file, shows record 0.
    void FormShow();
    // "Új adat": composes RecordBuffer from the edits. False when the user was told that the
    // name and telephone are required, and nothing changed.
    bool Button1Click();
    void Button4Click();  // "Kiírás": appends RecordBuffer
    void Button6Click();  // "Kilépés": closes the file, then the window
    void Button2Click();  // "Következő"
    void Button3Click();  // "Előző"
    void Button7Click();  // "Módosítás": composes, then overwrites record CurrentIndex

    void ShowRecord();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BindCommands();
    void FitOuterSize();

    bool formShown_ = false;
    bool outerSizeFitted_ = false;
};

// Shared by every command for the whole run.
extern kovirda::RecordFile DataFile;
extern std::unique_ptr<kovirda::TAddressRecord> RecordBuffer;
extern std::int32_t CurrentIndex;

extern TForm1 *Form1;

}  // namespace Unit1
