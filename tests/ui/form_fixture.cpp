/*
 * Drives the real window for the tests, giving each one a temporary working folder and reset
 * program globals. Modal boxes are recorded and answered by a timer, so a click that opens one
 * still returns. Start and Press empty the catcher before they act and take its contents
 * afterwards, so each returns only the boxes of its own step. Start has to come before anything
 * that uses the form.
 */
#include "tests/ui/form_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <unistd.h>

#include "storage/data_file.h"

namespace kovirda::testing {

BoxCatcher::BoxCatcher()
{
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        boxes_.push_back({box->windowTitle(), box->text(), box->icon(),
                          static_cast<int>(box->buttons().size()),
                          ok && box->defaultButton() == ok && box->escapeButton() == ok});
        // Ends the box's event loop as a press of OK would; the details are copied first, while
        // the box is still up.
        box->done(QMessageBox::Ok);
    });
    timer_.start();
}

std::vector<Box> BoxCatcher::Take()
{
    return std::exchange(boxes_, {});
}

void FormTest::SetUp()
{
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    // These globals outlive a form, so without the reset a test would start with the file, buffer
    // and index of the one before.
    Unit1::DataFile = RecordFile{};
    Unit1::RecordBuffer.reset();
    Unit1::CurrentIndex = 0;
}

void FormTest::TearDown()
{
    // The window goes before the file it works on, and the working directory moves back before
    // dir_ is destroyed.
    form_.reset();
    Unit1::DataFile = RecordFile{};
    std::filesystem::current_path(previousDir_);
}

std::vector<Box> FormTest::Start()
{
    boxes_.Take();
    // On a second Start the new form is constructed before the assignment destroys the old one.
    form_ = std::make_unique<Unit1::TForm1>();
    form_->show();
    return boxes_.Take();
}

std::vector<Box> FormTest::Press(QPushButton *button)
{
    boxes_.Take();
    button->click();
    return boxes_.Take();
}

std::vector<QString> FormTest::PressTexts(QPushButton *button)
{
    std::vector<QString> texts;
    for (const Box &box : Press(button))
        texts.push_back(box.text);
    return texts;
}

void FormTest::Type(const std::array<QString, 5> &texts)
{
    QLineEdit *edits[] = {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4, form_->Edit5};
    for (std::size_t i = 0; i < texts.size(); ++i)
        edits[i]->setText(texts[i]);
}

std::array<QString, 5> FormTest::Shown() const
{
    return {form_->Edit1->text(), form_->Edit2->text(), form_->Edit3->text(),
            form_->Edit4->text(), form_->Edit5->text()};
}

std::filesystem::path FormTest::DataPath() const
{
    return dir_.Path() / DataFileName;
}

void FormTest::CreateDataFile(const std::string &bytes) const
{
    WriteBytes(DataPath(), bytes);
}

std::string FormTest::FileBytes() const
{
    return ReadBytes(DataPath());
}

std::array<QString, 5> Fields(const char *name, const char *city, const char *address,
                              const char *phone, const char *salary)
{
    return {QString::fromUtf8(name), QString::fromUtf8(city), QString::fromUtf8(address),
            QString::fromUtf8(phone), QString::fromUtf8(salary)};
}

}  // namespace kovirda::testing
