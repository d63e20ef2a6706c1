// Reading and writing the settings block.
#include "runner/Option_Main.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
// Turns the settings block into a flat run of values on a stream and back. Nothing in the data
// tags a field, so Load and Save must handle the same fields in the same order and with the same
// types: one added or moved on one side alone shifts every value after it. Both use this version
// number, which Save writes first and Load checks first.
constexpr int32_t SettingsVersion = 600;
}

bool GameSettingsBlock::Load(CStream &s) {
    *this = GameSettingsBlock();
    // The reset comes before this check, so on a mismatch the block holds its defaults, with
    // earlier pictures and constants gone.
    if (s.ReadInt() != SettingsVersion) return false;
    FullScreen = s.ReadBool();
    Interpolate = s.ReadBool();
    NoBorder = s.ReadBool();
    ShowCursor = s.ReadBool();
    Scale = s.ReadInt();
    Sizeable = s.ReadBool();
    StayOnTop = s.ReadBool();
    WindowColor = s.ReadInt();
    ChangeResolution = s.ReadBool();
    ColorDepth = s.ReadInt();
    Resolution = s.ReadInt();
    Frequency = s.ReadInt();
    NoButtons = s.ReadBool();
    VSync = s.ReadBool();
    LetF4SwitchFullscreen = s.ReadBool();
    LetF1ShowInfo = s.ReadBool();
    LetEscEndGame = s.ReadBool();
    LetF5SaveF6Load = s.ReadBool();
    Priority = s.ReadInt();
    FreezeOnLoseFocus = s.ReadBool();
    ShowProgressBar = s.ReadBool();
    // The flag just read decides whether two bitmaps follow. When it is false, the loading image
    // comes next and both bar pointers stay null from the reset.
    if (ShowProgressBar) {
        BackBarImage = s.ReadBitmap();
        FrontBarImage = s.ReadBitmap();
    }
    LoadingImage = s.ReadBitmap();
    LoadingImageTransparent = s.ReadBool();
    LoadingImageAlpha = s.ReadInt();
    ScaleProgressBar = s.ReadBool();
    DisplayErrors = s.ReadBool();
    WriteErrors = s.ReadBool();
    AbortOnError = s.ReadBool();
    TreatUninitializedAsZero = s.ReadBool();
    int32_t n = s.ReadInt();
    for (int32_t i = 0; i < n; ++i) {
        // Two separate statements fix the reading order; as arguments of one call, the reads could
        // run in either order and swap name and value.
        std::string name = s.ReadString();
        std::string value = s.ReadString();
        Constants.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

void GameSettingsBlock::Save(CStream &s) const {
    s.WriteInt(SettingsVersion);
    s.WriteBool(FullScreen);
    s.WriteBool(Interpolate);
    s.WriteBool(NoBorder);
    s.WriteBool(ShowCursor);
    s.WriteInt(Scale);
    s.WriteBool(Sizeable);
    s.WriteBool(StayOnTop);
    s.WriteInt(WindowColor);
    s.WriteBool(ChangeResolution);
    s.WriteInt(ColorDepth);
    s.WriteInt(Resolution);
    s.WriteInt(Frequency);
    s.WriteBool(NoButtons);
    s.WriteBool(VSync);
    s.WriteBool(LetF4SwitchFullscreen);
    s.WriteBool(LetF1ShowInfo);
    s.WriteBool(LetEscEndGame);
    s.WriteBool(LetF5SaveF6Load);
    s.WriteInt(Priority);
    s.WriteBool(FreezeOnLoseFocus);
    s.WriteBool(ShowProgressBar);
    // Must match the condition in Load: bar pictures held while the flag is false are not written.
    if (ShowProgressBar) {
        s.WriteBitmap(BackBarImage.get());
        s.WriteBitmap(FrontBarImage.get());
    }
    s.WriteBitmap(LoadingImage.get());
    s.WriteBool(LoadingImageTransparent);
    s.WriteInt(LoadingImageAlpha);
    s.WriteBool(ScaleProgressBar);
    s.WriteBool(DisplayErrors);
    s.WriteBool(WriteErrors);
    s.WriteBool(AbortOnError);
    s.WriteBool(TreatUninitializedAsZero);
    s.WriteInt(int32_t(Constants.size()));
    for (const auto &[name, value] : Constants) {
        s.WriteString(name);
        s.WriteString(value);
    }
}

} // namespace qx
