// CScript: a script resource; its text is stored scrambled and compiled at start-up.
#pragma once
#include <cstdint>
#include <string>

namespace qx {

class CStream;

class CScript {
public:
    std::string text;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
