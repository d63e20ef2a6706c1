// Limits on sizes and counts that come from a game or a file. Each is checked before memory is taken
// for it, so a wrong value in game code or a damaged file is refused with an error instead of
// exhausting the memory (docs/limits.md lists them).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qx {

// The largest block of game data: a compressed block inflates to at most this, so the builder
// refuses a game whose main block or any file it carries would be larger.
constexpr size_t MaxBlockBytes = size_t(1) << 30;

// The longest string the language builds: operators and string functions refuse longer results.
constexpr size_t MaxStringLength = size_t(1) << 28;
inline bool StringLengthAllowed(double length) {
    return length <= double(MaxStringLength);
}

// Images made at run time or decoded from files: each side at most 16384 pixels and at most
// 8192 x 8192 pixels in all (256 MB of 32-bit pixels), the largest texture the device takes.
constexpr int64_t MaxImageSide = 16384;
constexpr int64_t MaxImagePixels = int64_t(8192) * 8192;
inline bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= MaxImageSide && height <= MaxImageSide &&
           width * height <= MaxImagePixels;
}

// Script calls that the bytecode engine runs in frames of its own, nested at once: deeper, a call
// fails as recursion too deep (calls that go through the tree evaluator are bounded by the stack).
constexpr size_t MaxScriptCallDepth = 10000;

// Font sizes in points.
constexpr int32_t MaxFontPoints = 500;
inline bool FontSizeAllowed(double points) {
    return std::isfinite(points) && points >= 1 && points <= MaxFontPoints;
}

// Instance and tile ids given by a project or a game file: at most this, so that the ids of the
// instances and tiles made while the game runs, counting up from the highest, stay in range.
constexpr int32_t MaxGivenId = 1000000000;

// Variable names: every name a game compiles or looks up by text stays known for the whole run (its
// id is kept in compiled code and in every store), so their number and their total length are
// bounded; code that would add more is refused.
constexpr int32_t MaxVariableNames = int32_t(1) << 20;
constexpr size_t MaxVariableNameBytes = size_t(1) << 26;

} // namespace qx
