#include "ui/form_layout.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <limits>
#include <string_view>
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

void Place(QWidget &control, const ControlRow &row, QSize size)
{
    control.setObjectName(QString::fromLatin1(row.name));
    control.setGeometry(QRect(QPoint(row.left, row.top), size));
}

QLabel *CreateLabel(const ControlRow &row, QWidget *canvas)
{
    auto *label = new QLabel(QString::fromUtf8(row.caption), canvas);
    label->setTextFormat(Qt::PlainText);
    Place(*label, row, label->sizeHint());  // a label fits its caption
    return label;
}

QLineEdit *CreateEdit(const ControlRow &row, QWidget *canvas)
{
    auto *edit = new QLineEdit(canvas);
    // The largest limit QLineEdit takes, not its default 32,767: storing cuts a text to its
    // field, and a salary's leading zeros or the whole text its error quotes must arrive uncut.
    edit->setMaxLength(std::numeric_limits<int>::max());
    Place(*edit, row, QSize(row.width, row.height));
    return edit;
}

QPushButton *CreateButton(const ControlRow &row, QWidget *canvas)
{
    auto *button = new QPushButton(QString::fromUtf8(row.caption), canvas);
    button->setAutoDefault(false);
    button->setDefault(false);
    // A button grows rather than cut its caption.
    Place(*button, row, QSize(row.width, row.height).expandedTo(CaptionRoom(*button)));
    return button;
}

// The row of the table with that name; the table's size when there is none.
constexpr std::size_t RowNamed(std::string_view name)
{
    for (std::size_t i = 0; i < Controls.size(); ++i)
        if (name == Controls[i].name)
            return i;
    return Controls.size();
}

constexpr bool EveryBuddyIsALabelsEdit()
{
    for (const ControlRow &row : Controls) {
        if (!row.buddy)
            continue;
        const std::size_t buddy = RowNamed(row.buddy);
        if (row.kind != ControlKind::Label || buddy == Controls.size() ||
            Controls[buddy].kind != ControlKind::Edit)
            return false;
    }
    return true;
}
// Checked as the program is compiled, so that setting the buddies needs no look-up that could fail.
static_assert(EveryBuddyIsALabelsEdit(), "a buddy is given only to a label, and names an edit");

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

FormControls CreateControls(QWidget *canvas)
{
    FormControls made{};
    std::array<QWidget *, Controls.size()> byRow{};
    std::size_t labels = 0, edits = 0, buttons = 0;
    QRect covered;
    std::vector<std::pair<int, QWidget *>> focusChain;
    for (std::size_t i = 0; i < Controls.size(); ++i) {
        const ControlRow &row = Controls[i];
        QWidget *control = nullptr;
        switch (row.kind) {
        case ControlKind::Label:
            control = made.labels[labels++] = CreateLabel(row, canvas);
            break;
        case ControlKind::Edit:
            control = made.edits[edits++] = CreateEdit(row, canvas);
            break;
        case ControlKind::Button:
            control = made.buttons[buttons++] = CreateButton(row, canvas);
            break;
        }
        byRow[i] = control;
        covered |= control->geometry();
        if (row.tabOrder >= 0)
            focusChain.emplace_back(row.tabOrder, control);
        else
            control->setFocusPolicy(Qt::NoFocus);
    }
    for (std::size_t i = 0; i < Controls.size(); ++i) {
        if (Controls[i].buddy)
            static_cast<QLabel *>(byRow[i])->setBuddy(byRow[RowNamed(Controls[i].buddy)]);
    }
    std::sort(focusChain.begin(), focusChain.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < focusChain.size(); ++i)
        QWidget::setTabOrder(focusChain[i - 1].second, focusChain[i].second);
    made.covered = {covered.right() + 1, covered.bottom() + 1};
    return made;
}

}  // namespace Unit1
