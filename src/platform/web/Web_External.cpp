// A page cannot load native libraries: every definition fails as for a library that cannot be
// loaded, so the table stays empty and calls find no entry.
#include "services/Support_DLL.h"

namespace qx {

int32_t DefineExternal(const std::string &, const std::string &, int32_t, int32_t, const std::vector<int32_t> &) {
    return -1;
}
bool CallExternal(int32_t, const RValue *, int32_t, RValue &) {
    return false;
}
void FreeExternal(const std::string &) {}
void ClearExternals() {}
int32_t ExternalCount() {
    return 0;
}
int64_t ExternalLibraryLoads() {
    return 0;
}

} // namespace qx
