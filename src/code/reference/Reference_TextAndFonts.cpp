// Reference of the built-in functions: text and fonts.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Describes font management, text settings, measuring and drawing in a constant table. The drawing
// names are built from suffixes, and the argument lists follow the same order: _ext adds sep and w
// after the string, _transformed adds xscale, yscale and angle, and _color adds four corner
// colours and alpha. The longest form, draw_text_ext_transformed_color, thus has 3 + 2 + 3 + 5 =
// 13 arguments. The descriptions combine in the same way, so a wording change to one variant
// should be carried through the rest. The replace entries repeat the arguments of the matching add
// entries with the font index in front.
const ReferenceTable
    table("Text and fonts", ReferenceKind::Function,
          {
              {"font_exists", "ind", "1 when the font exists, else 0."},
              {"font_get_name", "ind", "The name of the font."},
              {"font_name", "ind", "The name of the font."},
              {"font_get_fontname", "ind", "Fontname, or the empty string."},
              {"font_get_size", "ind", "The size of the font."},
              {"font_get_bold", "ind", "The bold of the font."},
              {"font_get_italic", "ind", "The italic of the font."},
              {"font_get_first", "ind", "The first of the font."},
              {"font_get_last", "ind", "The last of the font."},
              {"font_add", "name, size, bold, italic, first, last",
               "A new font from a system font; returns its index."},
              {"font_add_sprite", "spr, first, prop, sep",
               "A new font whose glyphs are the frames of a sprite; returns its index."},
              {"font_replace", "ind, name, size, bold, italic, first, last",
               "Replaces the font with a system font."},
              {"font_replace_sprite", "ind, spr, first, prop, sep",
               "Replaces the font with one made from a sprite's frames."},
              {"font_delete", "ind", "Deletes the font."},
              {"draw_set_font", "font", "Sets the font for drawing text."},
              {"draw_set_halign", "halign", "Sets the horizontal alignment of text."},
              {"draw_set_valign", "valign", "Sets the vertical alignment of text."},
              {"string_width", "string", "The width of the string in the current font."},
              {"string_height", "string", "The height of the string in the current font."},
              {"string_width_ext", "string, sep, w",
               "The width of the string wrapped at w with line separation sep."},
              {"string_height_ext", "string, sep, w",
               "The height of the string wrapped at w with line separation sep."},
              {"draw_text", "x, y, string", "Draws a string at (x, y)."},
              {"draw_text_ext", "x, y, string, sep, w",
               "Draws a string at (x, y) with line separation sep and wrapping width w."},
              {"draw_text_transformed", "x, y, string, xscale, yscale, angle",
               "Draws a string at (x, y), scaled and rotated."},
              {"draw_text_ext_transformed", "x, y, string, sep, w, xscale, yscale, angle",
               "Draws a string at (x, y) with line separation sep and wrapping width w, scaled and rotated."},
              {"draw_text_color", "x, y, string, c1, c2, c3, c4, alpha",
               "Draws a string at (x, y), with a colour gradient over its four corners and an alpha."},
              {"draw_text_ext_color", "x, y, string, sep, w, c1, c2, c3, c4, alpha",
               "Draws a string at (x, y) with line separation sep and wrapping width w, with a colour "
               "gradient over its four corners and an alpha."},
              {"draw_text_transformed_color", "x, y, string, xscale, yscale, angle, c1, c2, c3, c4, alpha",
               "Draws a string at (x, y), scaled and rotated, with a colour gradient over its four corners "
               "and an alpha."},
              {"draw_text_ext_transformed_color",
               "x, y, string, sep, w, xscale, yscale, angle, c1, c2, c3, c4, alpha",
               "Draws a string at (x, y) with line separation sep and wrapping width w, scaled and rotated, "
               "with a colour gradient over its four corners and an alpha."},
          });

} // namespace
} // namespace qx
