// At any screen scale the window shows every caption whole and no control covers another.
// Qt fixes the scale once per process (QT_SCALE_FACTOR), so CTest runs this program once per scale.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "tests/support/captions.h"
#include "tests/support/temp_dir.h"
#include "ui/Unit1.h"

namespace {

class WindowAtScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window opens "adatok.dat" where it runs: give it an empty folder of its own.
        previousFolder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder_.Path().string())));
        Unit1::DataFile = kovirda::RecordFile{};
        form_ = std::make_unique<Unit1::TForm1>();
        form_->show();
        QApplication::processEvents();
        ASSERT_TRUE(form_->isVisible());
    }

    void TearDown() override
    {
        form_.reset();
        Unit1::DataFile = kovirda::RecordFile{};
        QDir::setCurrent(previousFolder_);
    }

    [[nodiscard]] std::vector<QWidget *> Captioned() const
    {
        const Unit1::TForm1 &f = *form_;
        return {f.Label1, f.Label2, f.Label3, f.Label4, f.Label5, f.Button1, f.Button2,
                f.Button3, f.Button4, f.Button5, f.Button6, f.Button7};
    }

    [[nodiscard]] std::vector<QWidget *> AllControls() const
    {
        std::vector<QWidget *> all = Captioned();
        const Unit1::TForm1 &f = *form_;
        all.insert(all.end(), {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit5});
        return all;
    }

    // Where a control stands, in the window's coordinates, whatever it sits on.
    [[nodiscard]] QRect PlaceInWindow(const QWidget *control) const
    {
        return {control->mapTo(form_.get(), QPoint(0, 0)), control->size()};
    }

    kovirda::testing::TempDir folder_;
    QString previousFolder_;
    std::unique_ptr<Unit1::TForm1> form_;
};

QString Caption(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        return button->text();
    return control->objectName();
}

TEST_F(WindowAtScale, RunsAtTheScaleAskedFor)
{
    // Guards the other tests: at a wrong scale they would prove nothing about that scale.
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    const double expected = asked.isEmpty() ? 1.0 : asked.toDouble();
    EXPECT_DOUBLE_EQ(form_->devicePixelRatioF(), expected);
}

TEST_F(WindowAtScale, EveryCaptionIsWhole)
{
    for (const QWidget *control : Captioned()) {
        SCOPED_TRACE(Caption(control).toStdString());
        ASSERT_FALSE(Caption(control).isEmpty());
        EXPECT_TRUE(control->isVisible());
        if (const auto *button = qobject_cast<const QPushButton *>(control)) {
            EXPECT_TRUE(kovirda::testing::CaptionIsWhole(*button));
        } else {
            EXPECT_GE(control->width(), control->sizeHint().width());
            EXPECT_GE(control->height(), control->sizeHint().height());
        }
    }
}

TEST_F(WindowAtScale, NoControlOverlapsAnother)
{
    const std::vector<QWidget *> controls = AllControls();
    ASSERT_EQ(controls.size(), 17u);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = PlaceInWindow(controls[i]);
            const QRect b = PlaceInWindow(controls[j]);
            EXPECT_FALSE(a.intersects(b))
                << Caption(controls[i]).toStdString() << " and "
                << Caption(controls[j]).toStdString() << " overlap";
        }
    }
}

TEST_F(WindowAtScale, EveryControlLiesWithinWhatItSitsOn)
{
    // A control reaching past its parent's edge would be cut however the window is scrolled.
    for (const QWidget *control : AllControls()) {
        SCOPED_TRACE(Caption(control).toStdString());
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
