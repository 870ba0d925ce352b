// The yardstick for the program's start-up: a plain Qt window with the same controls at the same
// places, with the same captions, caption of the window and font, and no file work at all.
// It takes the places and captions from the program's own control table, but none of its code;
// like the program's, its controls grow to fit their captions.

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "ui/form_layout.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QString::fromLatin1(Unit1::FormCaption));
    // The font the program ends up with where "MS Sans Serif" is missing: the system's at 11 px.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(Unit1::FontPixelSize);
    window.setFont(font);

    QLineEdit *firstEdit = nullptr;
    for (const Unit1::ControlRow &row : Unit1::Controls) {
        const QString caption = QString::fromUtf8(row.caption);
        QWidget *control = nullptr;
        QSize size(row.width, row.height);
        switch (row.kind) {
        case Unit1::ControlKind::Label: {
            auto *label = new QLabel(caption, &window);
            label->setTextFormat(Qt::PlainText);
            size = label->sizeHint();  // as in the program: no caption is cut
            control = label;
            break;
        }
        case Unit1::ControlKind::Edit:
            control = new QLineEdit(&window);
            if (!firstEdit)
                firstEdit = static_cast<QLineEdit *>(control);
            break;
        case Unit1::ControlKind::Button: {
            auto *button = new QPushButton(caption, &window);
            button->setAutoDefault(false);  // at its designed size, where every caption fits
            control = button;
            break;
        }
        }
        control->setGeometry(QRect(QPoint(row.left, row.top), size));
    }

    window.resize(Unit1::FormClientWidth, Unit1::FormClientHeight);
    window.move(Unit1::FormLeft, Unit1::FormTop);
    firstEdit->setFocus();
    window.show();
    return QApplication::exec();
}
