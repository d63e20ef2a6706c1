// The built-in particle shapes: fourteen grey images, 64 x 64 and centred on (32, 32), whose
// brightness becomes the alpha of a white sprite that particles tint with their colour.
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Particle_Main.h"
#include "graphics/Sprite_Class.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace qx {

namespace {

constexpr int32_t Side = 64, ShapeCount = 14;
constexpr double Centre = 32;

// A fixed pseudo-random value in [0, 1) for a lattice point; the shapes must not draw from the
// game's random generator, whose draws are part of a run.
double Hash(int32_t x, int32_t y, uint32_t salt) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Smooth value noise with cells of the given size.
double Noise(double x, double y, double cell, uint32_t salt) {
    const double fx = x / cell, fy = y / cell;
    const int32_t ix = int32_t(std::floor(fx)), iy = int32_t(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Hash(ix, iy, salt), b = Hash(ix + 1, iy, salt), c = Hash(ix, iy + 1, salt),
                 d = Hash(ix + 1, iy + 1, salt);
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

double Falloff(double r, double radius) {
    return std::clamp(1 - r / radius, 0.0, 1.0);
}

// Brightness 0..1 of a shape at (x, y), relative to the centre.
double Brightness(int32_t shape, double x, double y) {
    const double r = std::sqrt(x * x + y * y);
    switch (shape) {
    case 0: // pixel: the one pixel at the centre
        return (x >= 0 && x < 1 && y >= 0 && y < 1) ? 1 : 0;
    case 1: // disk
        return r <= 12 ? 1 : 0;
    case 2: // square
        return std::fabs(x) <= 12 && std::fabs(y) <= 12 ? 1 : 0;
    case 3: // line: a thin horizontal bar whose ends fade
        return std::fabs(y) <= 1.5 ? std::clamp((30 - std::fabs(x)) / 8, 0.0, 1.0) : 0;
    case 4: { // star: five points
        const double a = std::atan2(-y, x) - M_PI / 2;
        const double edge = 11 + 19 * std::pow(std::fabs(std::cos(2.5 * a)), 4);
        return r <= edge ? 1 : 0;
    }
    case 5: // circle: a thin outline
        return std::fabs(r - 28) <= 1.5 ? 1 : 0;
    case 6: // ring: a soft band
        return std::exp(-(r - 22) * (r - 22) / 18);
    case 7: // sphere: bright in the middle, fading to the edge
        return std::sqrt(Falloff(r, 30));
    case 8: { // flare: a hot centre with a soft glow
        const double glow = std::pow(Falloff(r, 31), 3);
        return std::min(1.0, r <= 3 ? 1 : glow * 1.2);
    }
    case 9: { // spark: four thin rays
        const double h = std::exp(-y * y / 2) * Falloff(std::fabs(x), 31);
        const double v = std::exp(-x * x / 2) * Falloff(std::fabs(y), 31);
        return std::min(1.0, std::max(h, v) + std::pow(Falloff(r, 8), 2));
    }
    case 10: { // explosion: a ragged, bright blob
        const double n = Noise(x + 32, y + 32, 8, 10) * 0.6 + Noise(x + 32, y + 32, 4, 11) * 0.4;
        return std::clamp(Falloff(r, 30) * (0.5 + n) * 1.4, 0.0, 1.0);
    }
    case 11: { // cloud: large and soft
        const double n = Noise(x + 32, y + 32, 16, 20) * 0.7 + Noise(x + 32, y + 32, 8, 21) * 0.3;
        return std::clamp(std::pow(Falloff(r, 31), 0.8) * (0.4 + n), 0.0, 1.0);
    }
    case 12: { // smoke: small soft puffs
        const double n = Noise(x + 32, y + 32, 6, 30) * 0.6 + Noise(x + 32, y + 32, 3, 31) * 0.4;
        return std::clamp(std::pow(Falloff(r, 24), 1.5) * (0.3 + n), 0.0, 1.0);
    }
    case 13: { // snow: a flake of six arms with side branches
        double best = 0;
        for (int k = 0; k < 6; ++k) {
            const double a = k * M_PI / 3, c = std::cos(a), s = std::sin(a);
            const double along = x * c + y * s, across = -x * s + y * c;
            if (along < 0 || along > 28) continue;
            double v = std::fabs(across) <= 1.5 ? 1 : 0;
            // branches at two thirds of the arm, leaning outwards
            const double b = along - 16;
            if (b >= 0 && b <= 8 && std::fabs(std::fabs(across) - b) <= 1.2) v = 1;
            best = std::max(best, v);
        }
        return std::max(best, r <= 3 ? 1.0 : 0.0);
    }
    default: // the base image
        return 1;
    }
}

std::array<std::unique_ptr<CSprite>, ShapeCount> &ShapeSprites() {
    static std::array<std::unique_ptr<CSprite>, ShapeCount> sprites;
    return sprites;
}

} // namespace

std::vector<uint8_t> ShapeImage(int32_t shape) {
    std::vector<uint8_t> grey(size_t(Side) * Side);
    // Shapes with hard edges are sampled 4 x 4 times a pixel, so their edges are smooth.
    const bool hard = shape != 0 && (shape <= 5 || shape == 13);
    const int n = hard ? 4 : 1;
    for (int32_t py = 0; py < Side; ++py)
        for (int32_t px = 0; px < Side; ++px) {
            double sum = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double x = px + (hard ? (i + 0.5) / n : 0) - Centre;
                    const double y = py + (hard ? (j + 0.5) / n : 0) - Centre;
                    sum += Brightness(shape, x, y);
                }
            grey[size_t(py) * Side + px] = uint8_t(std::lround(std::clamp(sum / (n * n), 0.0, 1.0) * 255));
        }
    return grey;
}

void BuildShapeSprites() {
    static bool built = false;
    if (built) return;
    built = true;
    CBitmap32 base(Side, Side);
    std::fill(base.pixels.begin(), base.pixels.end(), uint8_t(255));
    for (int32_t k = 0; k < ShapeCount; ++k) {
        auto sprite = std::make_unique<CSprite>();
        sprite->CreateFromBitmap(base, false, false, false, false, false, 32, 32);
        const std::vector<uint8_t> grey = ShapeImage(k);
        CBitmap32 alpha(Side, Side);
        for (size_t i = 0; i < grey.size(); ++i) {
            uint8_t *p = &alpha.pixels[i * 4];
            p[0] = p[1] = p[2] = grey[i];
            p[3] = 255;
        }
        if (!sprite->images.empty()) SetAlphaFrom(sprite->images[0], alpha);
        sprite->CreateTextures();
        ShapeSprites()[size_t(k)] = std::move(sprite);
    }
}

CSprite *ShapeSprite(int32_t shape) {
    if (shape < 0 || shape >= ShapeCount) return nullptr;
    return ShapeSprites()[size_t(shape)].get();
}

void CreateShapeTextures() {
    if (!Device()) return;
    for (auto &s : ShapeSprites())
        if (s && s->textures.empty()) s->CreateTextures();
}

void FreeShapeTextures() {
    for (auto &s : ShapeSprites())
        if (s) s->FreeTextures();
}

} // namespace qx
