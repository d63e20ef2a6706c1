// The texture table: textures made from images and alpha maps, and the textured quads drawn with them.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <cstdint>
#include <vector>

namespace qx {

struct RTexture {
    uint32_t handle = 0; // the device's texture
    int32_t width = 0, height = 0;
    int32_t tex_width = 0, tex_height = 0;
    bool used = false;
};
std::vector<RTexture> &Textures();
// Forgets every slot without releasing anything (the device that held them is gone or new).
void ClearTextureTable();

int32_t TextureCreate(int32_t w, int32_t h, bool render_target);
int32_t TextureFromBitmap(const CBitmap32 *bitmap);
int32_t TextureFromAlpha(int32_t w, int32_t h, const uint8_t *alpha);
bool TextureFill(int32_t id, const uint8_t *bgra);
void TextureFree(int32_t id);
bool TextureExists(int32_t id);
double TextureWidthRatio(int32_t id);
double TextureHeightRatio(int32_t id);
// 0xAARRGGBB of a script colour with an alpha from 0 to 1.
uint32_t VertexColour(int32_t colour, double alpha);

void TextureDrawSimple(int32_t id, double x, double y);
void TextureDrawExt(int32_t id, double xorig, double yorig, double x, double y, double xscale, double yscale,
                    double angle, int32_t colour, double alpha);
void TextureDrawPart(int32_t id, double left, double top, double w, double h, double x, double y,
                     double xscale, double yscale, double angle, int32_t colour, double alpha);
void TextureDrawGeneral(int32_t id, double left, double top, double w, double h, double x, double y,
                        double xscale, double yscale, double angle, int32_t c1, int32_t c2, int32_t c3,
                        int32_t c4, double alpha);
void TextureDrawTiled(int32_t id, double xorig, double yorig, double x, double y, double xscale,
                      double yscale, bool htiled, bool vtiled, double area_left, double area_top,
                      double area_width, double area_height, int32_t colour, double alpha);

// The columns (or rows) a tiled drawing uses: the first position and how many follow every step.
void TiledRange(int32_t pos, int32_t step, bool tiled, double area_start, double area_size, int32_t &first,
                int32_t &count);

} // namespace qx
