// What the main window looks like, in twips, as its form designer would store it.
#include "main_form.h"

namespace {

using namespace forms;

constexpr Font labelFont{.face = "Arial", .points = 9.75, .weight = 400, .charset = 0};
constexpr Rgb labelText{224, 224, 224};
constexpr Rgb darkGrey{64, 64, 64};

// clang-format off
// From the top of the stacking order down. "File" and "Edit" open their menus from the keyboard
// as a menu bar's titles do (Alt+F, Alt+E, F10); New and Exit throw unsaved text away without a
// question, so no slip of the fingers reaches them. The text area is a window of its own and lies over
// every label and line; the blue rule runs over the state labels' lower edge.
constexpr ControlSpec controls[] = {
    {.name = "Text1", .kind = Kind::TextBox, .place = {0, 250, 5775, 3125},
     .foreground = Rgb{128, 128, 128}, .background = Rgb{255, 255, 255},
     .accessibleName = "Document text"},
    {.name = "Label3", .kind = Kind::Label, .place = {1320, 0, 615, 255}, .caption = "About",
     .foreground = labelText, .font = labelFont, .accessKey = 'A'},
    {.name = "Label2", .kind = Kind::Label, .place = {720, 0, 375, 255}, .caption = "Edit",
     .foreground = labelText, .font = labelFont, .accessKey = 'E'},
    {.name = "Line1", .kind = Kind::Line, .place = {0, 240, 5760, 240},
     .foreground = Rgb{0, 0, 255}},
    {.name = "Label1", .kind = Kind::Label, .place = {120, 0, 375, 255}, .caption = "File",
     .foreground = labelText, .font = labelFont, .accessKey = 'F'},
    {.name = "Filename", .kind = Kind::Label, .place = {4440, 0, 855, 255},
     .background = darkGrey, .accessibleName = "Save path"},
    {.name = "Status", .kind = Kind::Label, .place = {3360, 0, 855, 255},
     .background = darkGrey, .accessibleName = "Save status"},
};

constexpr MenuItemSpec fileItems[] = {
    {"mnuFileNew", "New"},
    {"mnuFileOpen", "Open", "Ctrl+O"},
    {"mnuFileSave", "Save", "Ctrl+S"},
    {"mnuSaveAs", "Save As", "Ctrl+Shift+S"},
    {"mnuFileExit", "Exit"},
};

constexpr MenuItemSpec editItems[] = {
    {"mnuEditCut", "Cut"},
    {"mnuEditCopy", "Copy"},
    {"mnuEditPaste", "Paste"},
    {"mnuEditDelete", "Delete"},
};

constexpr MenuSpec menus[] = {
    {"mnuFile", "File", fileItems, "Label1"},
    {"mnuEdit", "Edit", editItems, "Label2"},
};
// clang-format on

} // namespace

const forms::FormSpec MainForm::description{
    .name = "Main",
    .caption = "  NiMO",
    .background = darkGrey,
    .border = Border::FixedToolWindow,
    .showInTaskbar = true,
    .clientWidth = 5775,
    .clientHeight = 3375,
    .icon = ":/icons/nimo.png",
    .controls = controls,
    .menus = menus,
};
