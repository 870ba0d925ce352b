#include "ui/form_layout.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <limits>
#include <vector>

namespace Unit1 {
namespace {

// The room a button's caption needs: the text itself, then the margin and the frame on both sides
// that the style puts around a push button's label. Not the button's size hint, which adds the
// style's minimum button width (80 pixels in Fusion) whatever the caption.
QSize CaptionRoom(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QStyle *style = button.style();
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    const QFontMetrics metrics = button.fontMetrics();
    const int around = margin + 2 * frame;
    return {metrics.horizontalAdvance(button.text()) + around, metrics.height() + around};
}

QWidget *CreateControl(const ControlRow &row, QWidget *canvas)
{
    const QString caption = QString::fromUtf8(row.caption);
    QWidget *control = nullptr;
    QSize size(row.width, row.height);
    switch (row.kind) {
    case ControlKind::Label: {
        auto *label = new QLabel(caption, canvas);
        label->setTextFormat(Qt::PlainText);
        size = label->sizeHint();  // a label fits its caption
        control = label;
        break;
    }
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(canvas);
        // The largest limit QLineEdit takes, not its default 32,767: storing cuts a text to its
        // field, and a salary's leading zeros or the whole text its error quotes must arrive uncut.
        edit->setMaxLength(std::numeric_limits<int>::max());
        control = edit;
        break;
    }
    case ControlKind::Button: {
        auto *button = new QPushButton(caption, canvas);
        button->setAutoDefault(false);
        button->setDefault(false);
        size = size.expandedTo(CaptionRoom(*button));  // grows rather than cut its caption
        control = button;
        break;
    }
    }
    control->setObjectName(QString::fromLatin1(row.name));
    control->setGeometry(QRect(QPoint(row.left, row.top), size));
    return control;
}

}  // namespace

QFont FormFont()
{
    const QString designed = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(designed)
                     ? QFont(designed)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(FontPixelSize);
    return font;
}

QSize CreateControls(QWidget *canvas)
{
    QRect covered;
    std::vector<std::pair<int, QWidget *>> focusChain;
    for (const ControlRow &row : Controls) {
        QWidget *control = CreateControl(row, canvas);
        covered |= control->geometry();
        if (row.tabOrder >= 0)
            focusChain.emplace_back(row.tabOrder, control);
        else
            control->setFocusPolicy(Qt::NoFocus);
    }
    for (const ControlRow &row : Controls) {
        if (row.buddy) {
            auto *label = canvas->findChild<QLabel *>(QString::fromLatin1(row.name));
            label->setBuddy(canvas->findChild<QWidget *>(QString::fromLatin1(row.buddy)));
        }
    }
    std::sort(focusChain.begin(), focusChain.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < focusChain.size(); ++i)
        QWidget::setTabOrder(focusChain[i - 1].second, focusChain[i].second);
    return {covered.right() + 1, covered.bottom() + 1};
}

}  // namespace Unit1
