// The sound record.
#include "sound/Sound_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
constexpr int32_t SoundVersion = 600;
}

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

} // namespace qx
