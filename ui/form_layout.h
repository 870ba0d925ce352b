#pragma once
// The window's description: where every control stands, its caption and its place in the tab order.

#include <QFont>
#include <QSize>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>

#include "rules/field_captions.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Unit1 {

enum class ControlKind { Label, Edit, Button };

struct ControlRow {
    const char *name;
    ControlKind kind;
    int left, top, width, height;
    int tabOrder;  // -1: takes no focus
    const char *caption;  // UTF-8
    const char *buddy;    // for labels: the edit they name
};

inline constexpr int FormLeft = 192;
inline constexpr int FormTop = 107;
inline constexpr int FormOuterWidth = 544;
inline constexpr int FormOuterHeight = 375;
inline constexpr int FormClientWidth = 536;
inline constexpr int FormClientHeight = 341;
inline constexpr const char *FormCaption = "Kovirda";
inline constexpr int FontPixelSize = 11;

inline constexpr std::array<ControlRow, 17> Controls = {{
    {"Label1", ControlKind::Label, 24, 16, 20, 13, -1, kovirda::FieldCaptions[0].data(), "Edit1"},
    {"Label2", ControlKind::Label, 24, 56, 27, 13, -1, kovirda::FieldCaptions[1].data(), "Edit2"},
    {"Label3", ControlKind::Label, 24, 96, 96, 13, -1, kovirda::FieldCaptions[2].data(), "Edit3"},
    {"Label4", ControlKind::Label, 24, 136, 36, 13, -1, kovirda::FieldCaptions[3].data(), "Edit4"},
    {"Label5", ControlKind::Label, 24, 176, 33, 13, -1, kovirda::FieldCaptions[4].data(), "Edit5"},
    {"Edit1", ControlKind::Edit, 56, 32, 121, 21, 0, "", nullptr},
    {"Edit2", ControlKind::Edit, 56, 72, 121, 21, 1, "", nullptr},
    {"Edit3", ControlKind::Edit, 56, 112, 121, 21, 2, "", nullptr},
    {"Edit4", ControlKind::Edit, 56, 152, 121, 21, 3, "", nullptr},
    {"Edit5", ControlKind::Edit, 56, 192, 121, 21, 4, "", nullptr},
    {"Button1", ControlKind::Button, 216, 32, 75, 25, 5, "Új adat", nullptr},
    {"Button2", ControlKind::Button, 216, 72, 75, 25, 6, "Következő", nullptr},
    {"Button3", ControlKind::Button, 216, 112, 75, 25, 7, "Előző", nullptr},
    {"Button4", ControlKind::Button, 216, 152, 75, 25, 8, "Kiírás", nullptr},
    {"Button5", ControlKind::Button, 216, 192, 75, 25, 9, "Törlés", nullptr},
    {"Button6", ControlKind::Button, 216, 272, 75, 25, 10, "Kilépés", nullptr},
    {"Button7", ControlKind::Button, 216, 232, 75, 25, 11, "Módosítás", nullptr},
}};

[[nodiscard]] constexpr std::size_t CountOf(ControlKind kind)
{
    return static_cast<std::size_t>(std::ranges::count(Controls, kind, &ControlRow::kind));
}

// The controls CreateControls made: those of each kind in the table's order.
struct FormControls {
    std::array<QLabel *, CountOf(ControlKind::Label)> labels;
    std::array<QLineEdit *, CountOf(ControlKind::Edit)> edits;
    std::array<QPushButton *, CountOf(ControlKind::Button)> buttons;
    QSize covered;  // the area they cover, measured from the canvas's corner
};

// Creates the controls of the table on `canvas`, each named after its row, in the table's order,
// sized so that no caption is cut, and chained in the tab order. Captions are measured in the
// canvas's font, so the canvas should have the window's font already.
FormControls CreateControls(QWidget *canvas);

// The window's font: 8-point (11-pixel) "MS Sans Serif" where the system has it, otherwise the
// system's sans-serif at that size.
[[nodiscard]] QFont FormFont();

}  // namespace Unit1
