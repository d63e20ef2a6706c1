// The font table (the game's fonts, by number) and the default font.
#pragma once
#include "graphics/Font_Class.h"

#include <cstdint>
#include <memory>

namespace qx {

// The font in a slot, or nullptr when it does not exist.
CFont *FontGet(int32_t id);
bool FontExists(int32_t id);
// Appends a font named "__newfont" followed by its index; returns the index.
int32_t FontAdd(std::unique_ptr<CFont> font);
// Frees the font in an existing slot and empties the slot and its name; false when it does not exist.
bool FontDelete(int32_t id);

// The font text falls back to: "Arial", 12 points, characters 32 to 127, made on first use and kept.
CFont &DefaultFont();

// The texture of an atlas font, made now when it has none yet (fonts of the game data, or fonts
// made before the device existed); -1 when the font has none.
int32_t FontTexture(CFont &font);
// Textures of every font of the table (the graphics preparation), and their release together with
// the default font's (before the device goes).
void CreateFontTextures();
void FreeFontTextures();

} // namespace qx
