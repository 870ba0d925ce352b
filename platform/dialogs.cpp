#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/app_title.h"
#include "rules/error_text.h"

namespace kovirda {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString &text)
{
    // No parent: the box is centred on the screen rather than on the window.
    QMessageBox box(icon, ApplicationBoxTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // user text must never be read as markup
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

QString ApplicationBoxTitle()
{
    static const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    return title;
}

void ShowMessage(const QString &text)
{
    ShowBox(QMessageBox::NoIcon, text);
}

void ShowErrorBox(const QString &text)
{
    ShowBox(QMessageBox::Critical, QString::fromStdString(WithFullStop(text.toStdString())));
}

}  // namespace kovirda
