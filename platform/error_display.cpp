/*
 * Turns the exception being handled into the text of a modal error box.
 */
#include "platform/error_display.h"

#include <exception>

#include "platform/dialogs.h"

namespace kovirda {

void ShowCurrentError() noexcept
{
    try {
        // With no exception being handled, this would call std::terminate.
        throw;
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
}

}  // namespace kovirda
