#pragma once
// The title every message and error box bears: taken from the running program's file name.

#include <QString>

namespace kovirda {

// The file name without its folder, cut at its first full stop, with every character after the
// first in lower case: "/opt/bin/PROGRAM.EXE" gives "Program".
[[nodiscard]] QString ApplicationTitle(const QString &executablePath);

}  // namespace kovirda
