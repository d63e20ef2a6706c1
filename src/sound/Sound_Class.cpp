// The sound record.
#include "sound/Sound_Class.h"

#include "platform/Platform_Files.h"
#include "runner/Support_Stream.h"
#include "sound/Sound_Effects.h"
#include "sound/Sound_Main.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace qx {

namespace {
constexpr int32_t SoundVersion = 600;

// The extension the temporary file gets: the stored file type when it is a plain extension, so
// that a file type from the game data can never lead the file outside the temporary directory.
std::string SafeExtension(const std::string &file_type) {
    if (file_type.size() < 2 || file_type.size() > 16 || file_type[0] != '.') return "";
    for (size_t i = 1; i < file_type.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(file_type[i]))) return "";
    return file_type;
}

// The part of a game path after its last separator or drive colon.
std::string FileNamePart(const std::string &path) {
    const size_t p = path.find_last_of("\\/:");
    return p == std::string::npos ? path : path.substr(p + 1);
}
} // namespace

bool CSound::LoadFromStream(CStream &s) {
    *this = CSound();
    if (s.ReadInt() != SoundVersion) return false;
    kind = s.ReadInt();
    file_type = s.ReadString();
    file_name = s.ReadString();
    has_data = s.ReadBool();
    if (has_data) data = std::move(s.ReadCompressed()->Bytes());
    effects = s.ReadInt();
    volume = s.ReadReal();
    pan = s.ReadReal();
    preload = s.ReadBool();
    return true;
}

void CSound::SaveToStream(CStream &s) const {
    s.WriteInt(SoundVersion);
    s.WriteInt(kind);
    s.WriteString(file_type);
    s.WriteString(file_name);
    s.WriteBool(has_data);
    if (has_data) s.WriteCompressed(data);
    s.WriteInt(effects);
    s.WriteReal(volume);
    s.WriteReal(pan);
    s.WriteBool(preload);
}

bool CSound::LoadFromFile(const std::string &path, int32_t new_kind, bool new_preload) {
    const std::string host = HostPath(path);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(host, bytes)) return false;
    Discard();
    *this = CSound();
    const std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    file_type = dot == std::string::npos ? "" : name.substr(dot);
    file_name = name;
    has_data = true;
    data = std::move(bytes);
    kind = new_kind;
    preload = new_preload;
    if (preload) Prepare();
    return true;
}

void CSound::Prepare() {
    Discard(); // preparing again must not leave the old sample playing on, unreachable
    if ((kind == SoundNormal || kind == SoundBackground || kind == Sound3D) && has_data) {
        sample = LoadSampleFromMemory(data, kind);
        if (sample < 0) kind = SoundMultimedia;
    }
    if (kind == SoundMultimedia) {
        if (has_data && !TempDirectory().empty()) {
            temporary_file = TempFileName(SafeExtension(file_type));
            CStream out(data);
            if (!out.SaveToFile(temporary_file)) temporary_file.clear();
            has_data = false;
            data.clear();
            data.shrink_to_fit();
        }
        if (temporary_file.empty() || !FileExists(temporary_file)) return;
        sample = LoadSampleFromFile(temporary_file, SoundMultimedia);
    }
    if (sample < 0) return;
    if (effects > 0) SetSampleEffects(sample, effects);
    SetSampleVolume(sample, volume, 0);
    SetSamplePan(sample, pan);
}

void CSound::Discard() {
    if (sample >= 0) FreeSample(sample);
    sample = -1;
}

int32_t CSound::SampleIndex() {
    if (sample < 0) Prepare();
    return sample;
}

} // namespace qx
