#pragma once
// The modal boxes of the program: a plain message, and the error box of the error display.
// Both bear the application title, have a single OK button and stay until it is pressed.

#include <QString>

namespace kovirda {

// The title of every box, taken from the running program's file name.
[[nodiscard]] QString ApplicationBoxTitle();

void ShowMessage(const QString &text);
// Shows an error's text with the error icon, after the full-stop rule.
void ShowErrorBox(const QString &text);

}  // namespace kovirda
