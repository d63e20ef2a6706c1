// CSound: a sound resource as stored in the game data; playing it belongs to the sound system.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class CStream;

class CSound {
public:
    int32_t kind = -1; // 0 normal, 1 background music, 2 3D, 3 multimedia player
    std::string file_type;
    std::string file_name;
    bool has_data = false;
    std::vector<uint8_t> data; // the source file, byte for byte
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    bool preload = true;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
