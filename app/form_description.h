// A form's look as data: a table of controls in twips, the way a form designer stores it.
// The tables live beside each form (main_window/, about_window/); Form builds the widgets.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace forms {

// 1440 twips to the inch, 15 to a pixel at 96 dpi; Qt's device-independent pixels carry the rest
// of the scaling. Rounds half up, so 250 twips become 17 px and a rule at 16 px stays visible.
constexpr int twipsToPixels(int twips) {
    // Floor of (twips + 7.5) / 15, written for negative places too (controls above the top edge).
    const int doubled = 2 * twips + 15;
    return doubled >= 0 ? doubled / 30 : -((-doubled + 29) / 30);
}

// The height of the title bar a form draws itself where the desktop draws none.
constexpr int captionStripHeight = 300;

struct Rgb {
    int red, green, blue;
};

struct Font {
    std::string_view face; // "@Face": the vertical-writing form of Face (labels only)
    double points;
    int weight;  // 400 regular, 700 bold
    int charset; // 0 Western, 238 Central European; Unicode text needs no character set here
};

enum class Kind {
    Label,   // text; raises Click
    TextBox, // multi-line plain text with a vertical scroll bar; raises Change
    Line,    // place is X1, Y1, X2, Y2
    Shape,   // a filled rectangle
    Image,   // a picture shown at its own size; caption is its resource path
};

enum class Align { Left, Centre };

// Left, Top, Width, Height from the top-left corner of the client area; for a line X1, Y1, X2, Y2.
struct Place {
    int left, top, width, height;
};

struct ControlSpec {
    std::string_view name;
    Kind kind;
    Place place;
    std::string_view caption = {};      // UTF-8
    std::optional<Rgb> foreground = {}; // text or line colour; none: the platform's
    std::optional<Rgb> background = {}; // opaque background or fill; none: transparent
    std::optional<Rgb> border = {};     // shapes only; none: the platform's line colour
    std::optional<Font> font = {};      // none: the platform's default font
    Align align = Align::Left;
    bool wordWrap = false;
    // Keys, for labels that answer Click: Alt and this letter press the label; Return (default)
    // or Escape (cancel) press it from anywhere in its window.
    char accessKey = 0;
    bool isDefault = false;
    bool isCancel = false;
    // What a screen reader says for the control; no name: its caption, blanks run together.
    std::string_view accessibleName = {};
    std::string_view accessibleDescription = {};
};

struct MenuItemSpec {
    std::string_view name;
    std::string_view caption;
    std::string_view shortcut = {}; // "Ctrl+S": runs the item's Click; shown beside its caption
};

// A menu that is never shown in a menu bar, only as a pop-up.
struct MenuSpec {
    std::string_view name;
    std::string_view caption;
    std::span<const MenuItemSpec> items;
    // The label that opens it, if it stands in a strip of labels that works as a menu bar from
    // the keyboard: F10 opens the first such menu, Left and Right go to the one beside it, and
    // the pop-up opened by a key drops from its label.
    std::string_view label = {};
};

enum class Border {
    FixedToolWindow, // a title bar with the caption and no buttons; not resizable
    None,            // no title bar and no frame
};

enum class Position {
    CentreScreen, // the window with its frame
    // Centred on the screen together with the start-up form: the top-left corner where that
    // form's client area is when it is centred. A frame that does not grow with the program's
    // scale would otherwise move a frameless window against that form from one scale to another.
    OverStartUpForm,
};

struct FormSpec {
    std::string_view name;
    std::string_view caption;
    Rgb background;
    Border border;
    bool showInTaskbar;
    int clientWidth, clientHeight; // twips
    Position position = Position::CentreScreen;
    std::string_view icon = {}; // resource path; none: the platform's
    // Listed from the top of the stacking order down.
    std::span<const ControlSpec> controls = {};
    std::span<const MenuSpec> menus = {};
};

} // namespace forms
