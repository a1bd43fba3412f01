// What the About window looks like, in twips, as its form designer would store it.
#include "about_form.h"

namespace {

using namespace forms;

constexpr Rgb white{255, 255, 255};
constexpr Rgb navy{0, 0, 128};

// Wrapped inside its label, the blanks push the credit onto a line of its own.
constexpr std::string_view description =
    "Online Text Editor Component for Vantorel"
    "                                                                  " // 66 blanks
    "nimo.example.org 2026 ";

// From the top of the stacking order down. The three white rectangles cover the picture's
// margins, so that only its middle shows; "OK" sits in a frame of lines that is open at the
// bottom, its uprights running past the window's bottom edge. Return, Escape and Space press "OK".
// clang-format off
constexpr ControlSpec controls[] = {
    {.name = "Label4", .kind = Kind::Label, .place = {3120, 360, 2295, 1095},
     .caption = description, .background = white, .wordWrap = true},
    {.name = "Label3", .kind = Kind::Label, .place = {2385, 300, 495, 975}, .caption = "MO",
     .foreground = navy, .background = white,
     .font = Font{.face = "@Arial Unicode MS", .points = 14.25, .weight = 400, .charset = 238}},
    {.name = "Label2", .kind = Kind::Label, .place = {2040, 360, 495, 855}, .caption = "Ni",
     .background = white,
     .font = Font{.face = "Times New Roman", .points = 14.25, .weight = 400, .charset = 238}},
    {.name = "Line3", .kind = Kind::Line, .place = {3480, 2640, 3480, 3480}},
    {.name = "Label1", .kind = Kind::Label, .place = {3480, 2840, 2055, 495}, .caption = "OK",
     .foreground = Rgb{64, 64, 64},
     .font = Font{.face = "Arial", .points = 12, .weight = 700, .charset = 0},
     .align = Align::Centre, .isDefault = true, .isCancel = true},
    {.name = "Line4", .kind = Kind::Line, .place = {5520, 2640, 3480, 2640}},
    {.name = "Line2", .kind = Kind::Line, .place = {0, 120, 0, 3200}},
    {.name = "Line1", .kind = Kind::Line, .place = {5505, 2655, 5505, 3475}},
    {.name = "Shape1", .kind = Kind::Shape, .place = {0, 0, 5775, 135}, .background = navy},
    {.name = "Shape4", .kind = Kind::Shape, .place = {0, -240, 2055, 615},
     .background = white, .border = white},
    {.name = "Shape3", .kind = Kind::Shape, .place = {1440, -120, 375, 2295},
     .background = white, .border = white},
    {.name = "Shape2", .kind = Kind::Shape, .place = {120, 1680, 2295, 255},
     .background = white, .border = white},
    {.name = "Image1", .kind = Kind::Image, .place = {120, -360, 1650, 2130},
     .caption = ":/about/portrait.jpg", .accessibleName = "Portrait",
     .accessibleDescription = "A portrait photograph"},
};
// clang-format on

} // namespace

const forms::FormSpec AboutForm::description{
    .name = "About",
    .caption = "About This Program",
    .background = white,
    .border = Border::None,
    .showInTaskbar = false,
    .clientWidth = 5775,
    .clientHeight = 3090,
    // Centred on the screen; under a desktop's usual title bar it covers the main window's label
    // strip, and it keeps that place at every scale.
    .position = Position::OverStartUpForm,
    .controls = controls,
};
