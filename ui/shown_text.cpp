#include "ui/shown_text.h"

#include "rules/cp1250.h"
#include "rules/record_text.h"

namespace Unit1 {

QString ShownText(std::string_view stored)
{
    stored = kovirda::ShownPart(stored);
    QString text;
    text.reserve(static_cast<qsizetype>(stored.size()));
    // Every character of the code page lies in the Basic Multilingual Plane: one unit each.
    for (const char byte : stored)
        text += QChar(static_cast<char16_t>(kovirda::Cp1250ToUnicode(static_cast<unsigned char>(byte))));
    return text;
}

}  // namespace Unit1
