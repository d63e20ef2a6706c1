// GameSettings: the settings block of the game data, read once at start-up.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qx {

class CStream;

struct GameSettingsBlock {
    bool FullScreen = false;
    bool Interpolate = false;
    bool NoBorder = false;
    bool ShowCursor = true;
    int32_t Scale = 100;
    bool Sizeable = false;
    bool StayOnTop = false;
    int32_t WindowColor = 0xFFFFFF;
    bool ChangeResolution = false;
    int32_t ColorDepth = 0;
    int32_t Resolution = 0;
    int32_t Frequency = 0;
    bool NoButtons = false;
    bool VSync = false;
    bool LetF4SwitchFullscreen = true;
    bool LetF1ShowInfo = true;
    bool LetEscEndGame = true;
    bool LetF5SaveF6Load = true;
    int32_t Priority = 0;
    bool FreezeOnLoseFocus = false;
    bool ShowProgressBar = true;
    std::unique_ptr<CBitmap32> BackBarImage;
    std::unique_ptr<CBitmap32> FrontBarImage;
    std::unique_ptr<CBitmap32> LoadingImage;
    bool LoadingImageTransparent = false;
    int32_t LoadingImageAlpha = 255;
    bool ScaleProgressBar = true;
    bool DisplayErrors = true;
    bool WriteErrors = false;
    bool AbortOnError = false;
    bool TreatUninitializedAsZero = false;
    std::vector<std::pair<std::string, std::string>> Constants; // name, value text

    // Resets every field, then reads the block; false when its version is not 600.
    bool Load(CStream &s);
    void Save(CStream &s) const;
};

} // namespace qx
