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
    int32_t sample = -1;        // index into the sample table, -1 when not prepared
    std::string temporary_file; // the file written for the multimedia player

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;

    // Reads a sound file (the game's path); false when there is none. Prepares at once if preload.
    bool LoadFromFile(const std::string &path, int32_t new_kind, bool new_preload);
    // Makes the sample the sound plays from; a sound the music service cannot take turns into a
    // multimedia sound played from a temporary file.
    void Prepare();
    // Frees the sample; the bytes stay, so the next use prepares it again.
    void Discard();
    // The sample, prepared first if need be; -1 when preparing failed.
    int32_t SampleIndex();
};

} // namespace qx
