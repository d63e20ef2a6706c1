// The game information record.
#include "services/Help_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
// Loads and saves the game information record as a version number, the window settings and the
// compressed text. Nothing in the stream names the fields, so LoadFromStream and SaveToStream must
// keep the same types in the same order.
constexpr int32_t GameInfoVersion = 600;
}

bool GameInformation::LoadFromStream(CStream &s) {
    // Another version leaves the fields as they were, though its number has already been taken
    // from the stream.
    if (s.ReadInt() != GameInfoVersion) return false;
    background_color = s.ReadInt();
    in_game_window = s.ReadBool();
    caption = s.ReadString();
    left = s.ReadInt();
    top = s.ReadInt();
    width = s.ReadInt();
    height = s.ReadInt();
    show_border = s.ReadBool();
    sizeable = s.ReadBool();
    stay_on_top = s.ReadBool();
    pause_game = s.ReadBool();
    const std::vector<uint8_t> bytes = s.ReadCompressed()->Bytes();
    // Replaces the old text entirely, byte for byte, zero bytes included.
    text.assign(bytes.begin(), bytes.end());
    return true;
}

void GameInformation::SaveToStream(CStream &s) const {
    s.WriteInt(GameInfoVersion);
    s.WriteInt(background_color);
    s.WriteBool(in_game_window);
    s.WriteString(caption);
    s.WriteInt(left);
    s.WriteInt(top);
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteBool(show_border);
    s.WriteBool(sizeable);
    s.WriteBool(stay_on_top);
    s.WriteBool(pause_game);
    s.WriteCompressed(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

} // namespace qx
