// The script record: a compressed block holding the scrambled text as one stored string.
#include "code/Script_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
constexpr int32_t ScriptVersion = 400;
}

bool CScript::LoadFromStream(CStream &s) {
    text.clear();
    if (s.ReadInt() != ScriptVersion) return false;
    std::unique_ptr<CStream> block = s.ReadCompressed();
    block->Unscramble(ScriptScrambleSeed, 0, 0);
    block->SetPosition(0);
    text = block->ReadString();
    return true;
}

void CScript::SaveToStream(CStream &s) const {
    s.WriteInt(ScriptVersion);
    CStream block;
    block.WriteString(text);
    block.Scramble(ScriptScrambleSeed, 0, 0);
    s.WriteCompressed(block.Bytes());
}

} // namespace qx
