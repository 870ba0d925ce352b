#include "platform/app_title.h"

namespace kovirda {

QString ApplicationTitle(const QString &executablePath)
{
    QString name = executablePath.sliced(executablePath.lastIndexOf(u'/') + 1);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character is kept as it is, even where it takes two UTF-16 units.
    const qsizetype first = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.first(first) + name.sliced(first).toLower();
}

}  // namespace kovirda
