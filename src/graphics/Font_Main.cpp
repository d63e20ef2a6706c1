// The font table over the game's resource list, and the default font.
#include "graphics/Font_Main.h"

#include "graphics/Graphics_D3D.h"
#include "runner/Runner_Data.h"

#include <string>

namespace qx {

namespace {
std::unique_ptr<CFont> &DefaultSlot() {
    static std::unique_ptr<CFont> font;
    return font;
}
} // namespace

CFont *FontGet(int32_t id) {
    return Game().fonts.Get(id);
}

bool FontExists(int32_t id) {
    return Game().fonts.Exists(id);
}

int32_t FontAdd(std::unique_ptr<CFont> font) {
    ResourceList<CFont> &list = Game().fonts;
    return list.Add("__newfont" + std::to_string(list.Count()), std::move(font));
}

bool FontDelete(int32_t id) {
    ResourceList<CFont> &list = Game().fonts;
    CFont *f = list.Get(id);
    if (!f) return false;
    f->FreeTexture();
    list.Remove(id);
    return true;
}

CFont &DefaultFont() {
    std::unique_ptr<CFont> &font = DefaultSlot();
    if (!font) {
        font = std::make_unique<CFont>();
        font->CreateFromSystemFont("Arial", 12, false, false, 32, 127);
    }
    return *font;
}

int32_t FontTexture(CFont &font) {
    const int32_t id = font.Texture();
    if (id >= 0 || font.name.empty() || font.sprite >= 0) return id;
    // A texture that failed on this device is not tried again at every draw.
    if (font.texture_failed && font.texture_id < 0) return -1;
    if (!Device()) return -1;
    font.texture_id = -1; // a slot that now holds another texture is not freed
    font.CreateTexture();
    return font.Texture();
}

void CreateFontTextures() {
    Game().fonts.ForEach([](int32_t, CFont &f) { f.CreateTexture(); });
}

void FreeFontTextures() {
    Game().fonts.ForEach([](int32_t, CFont &f) { f.FreeTexture(); });
    if (DefaultSlot()) DefaultSlot()->FreeTexture();
}

} // namespace qx
