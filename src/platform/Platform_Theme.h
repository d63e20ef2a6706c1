// The one look of the player's own windows: font, sizes, colours, focus ring and spacing. Message
// boxes, menus, error boxes, choosers, the information window's scroll bar and the debug window all
// take their defaults from here. Colours are 0xRRGGBB.
#pragma once
#include <cstdint>

namespace qx::theme {

inline constexpr const char *FontName = "Liberation Sans";
inline constexpr int FontPoints = 10; // at 96 pixels per inch, the desktop's usual text size

inline constexpr uint32_t Window = 0x2E3440;       // window face
inline constexpr uint32_t WindowBorder = 0x5E6A82; // one-pixel rim of borderless windows
inline constexpr uint32_t Text = 0xFFFFFF;
inline constexpr uint32_t TextDim = 0xA8B0C0;    // hints, disabled items
inline constexpr uint32_t Field = 0x3C3C3C;      // text fields (the game's default input colour)
inline constexpr uint32_t Button = 0x4C566A;     // button face at rest
inline constexpr uint32_t ButtonHot = 0x5E6B85;  // under the mouse
inline constexpr uint32_t ButtonDown = 0x3B4252; // pressed
inline constexpr uint32_t Accent = 0x5E9BEA;     // focus ring, selection, highlighted menu item
inline constexpr uint32_t AccentText = 0xFFFFFF; // text on the accent
inline constexpr uint32_t Separator = 0x4C566A;
inline constexpr uint32_t ScrollTrack = 0x3B4252, ScrollThumb = 0x7A869E;

inline constexpr int FocusRing = 2;         // width of the focus ring, drawn just outside a control
inline constexpr int ButtonPadX = 16;       // between a button's caption and its sides
inline constexpr int ButtonPadY = 6;        // above and below a button's caption
inline constexpr int ButtonMinWidth = 88;   // the narrowest button
inline constexpr int FieldPadX = 6;         // between a text field's edge and its text
inline constexpr int FieldPadY = 5;         // above and below a text field's line
inline constexpr int MenuPadX = 20;         // left and right of a menu item's text
inline constexpr int MenuPadY = 4;          // above and below a menu item's text
inline constexpr int Spacing = 8;           // between neighbouring controls
inline constexpr int MessageMinWidth = 320; // message boxes grow with their text up to MessageMaxWidth
inline constexpr int MessageMaxWidth = 560;

} // namespace qx::theme
