#pragma once
// Runs the real window in a fresh folder of its own, presses its buttons, and answers every box
// it opens, keeping what the box said.

#include <QMessageBox>
#include <QSize>
#include <QString>
#include <QTimer>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/Unit1.h"

// Failures show texts as text, not as runs of UTF-16 units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
}

namespace kovirda::testing {

struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    int buttonCount;
    bool okIsDefaultAndEscape;
};

// While a box is up the window waits in the box's own event loop; the timer fires there.
class BoxCatcher {
public:
    BoxCatcher();
    std::vector<Box> Take();

private:
    QTimer timer_;
    std::vector<Box> boxes_;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the window, which opens the data file; returns the boxes shown meanwhile.
    std::vector<Box> Start();
    std::vector<Box> Press(QPushButton *button);
    // Only the texts of the boxes that one press showed.
    std::vector<QString> PressTexts(QPushButton *button);

    void Type(const std::array<QString, 5> &texts);
    [[nodiscard]] std::array<QString, 5> Shown() const;

    void CreateDataFile(const std::string &bytes) const;
    [[nodiscard]] std::string FileBytes() const;
    [[nodiscard]] std::filesystem::path DataPath() const;

    Unit1::TForm1 &Form() { return *form_; }

    TempDir dir_;
    std::filesystem::path previousDir_;
    BoxCatcher boxes_;
    std::unique_ptr<Unit1::TForm1> form_;
};

// What the five edits show for a record built with RecordBytes.
std::array<QString, 5> Fields(const char *name, const char *city, const char *address,
                              const char *phone, const char *salary);

}  // namespace kovirda::testing
