#pragma once
// Whether a button shows its caption whole, judged the way the style draws it: the caption's text
// must fit the contents rectangle the style lays the label into.

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

namespace kovirda::testing {

inline ::testing::AssertionResult CaptionIsWhole(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QFontMetrics metrics = button.fontMetrics();
    const int width = metrics.horizontalAdvance(button.text());
    const int height = metrics.height();
    if (width <= contents.width() && height <= contents.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << button.text().toStdString() << "\" needs " << width << 'x' << height
           << " but the button " << button.width() << 'x' << button.height() << " leaves "
           << contents.width() << 'x' << contents.height();
}

}  // namespace kovirda::testing
