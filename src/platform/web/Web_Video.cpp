// The web build carries no video decoder (the FFmpeg libraries are not part of it): a video splash
// finds its file not playable, as on a desktop without those libraries.
#include "platform/Platform_Media.h"
#include "services/Splash_Video.h"

namespace qx {

const std::vector<std::string> &MediaLibraryNames() {
    static const std::vector<std::string> none;
    return none;
}

struct CVideoFile::Impl {};

CVideoFile::CVideoFile() : impl_(std::make_unique<Impl>()) {}
CVideoFile::~CVideoFile() = default;
bool CVideoFile::Open(const std::string &, std::string &why) {
    why = "videos are not played by the web player";
    return false;
}
int CVideoFile::Width() const {
    return 0;
}
int CVideoFile::Height() const {
    return 0;
}
bool CVideoFile::NextFrame(CBitmap32 &, int, int, double &) {
    return false;
}
bool CVideoFile::Rewind() {
    return false;
}
void CVideoFile::PlaySound(bool) {}

} // namespace qx
