// Dialog templates as tables: each control's id, kind, text and rectangle in dialog units, in
// template order (which is also the tab order). Turned into widgets by QtDialog.
#pragma once

#include <string>
#include <vector>

inline constexpr int IDC_STATIC = -1;

enum class ControlKind {
    Bitmap,       // static picture; text is the image's resource path
    GroupBox,
    Static,       // static text, wrapped at its right edge
    Edit,         // one-line edit field with border and horizontal scrolling
    PushButton,
    MenuButton,   // push button that drops down a menu (SetButtonMenu)
    ImageButton,  // borderless button showing only its icon (minimise, close)
    IconButton,   // borderless button showing only an icon (the info buttons)
    RadioButton,  // starts its own group: the page keeps radio buttons exclusive itself
    CheckBox,
    ProgressBar,
    ListView,
    ReportView,   // rows in columns with a header (QtFileList drives it)
};

struct ControlTemplate {
    int id;            // IDC_STATIC for a control that nothing addresses
    ControlKind kind;
    std::string text;  // caption, or the resource path of a Bitmap
    int x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
    int id;
    int cx, cy;            // dialog units
    bool visible;          // shown on creation
    std::vector<ControlTemplate> controls;
};

// Dialog units to pixels with the base units of the dialog font at 96 DPI (6 x 13 pixels),
// rounded to the nearest pixel as the system's conversion does.
inline constexpr int DialogUnitsToPixelsX(int x) { return (x * 6 + 2) / 4; }
inline constexpr int DialogUnitsToPixelsY(int y) { return (y * 13 + 4) / 8; }
