// The browser has no CD drive: the drive never opens, so the CD functions answer as on a machine
// without one.
#include "platform/Platform_CD.h"

#include "platform/Platform_Decode.h"

namespace qx {

CCdDrive::~CCdDrive() = default;
bool CCdDrive::Open() {
    return false;
}
void CCdDrive::Close() {}
bool CCdDrive::MediaPresent() {
    return false;
}
int CCdDrive::TrackCount() {
    return 0;
}
int32_t CCdDrive::TrackStart(int) {
    return 0;
}
int32_t CCdDrive::TrackSectors(int) {
    return 0;
}
int32_t CCdDrive::DiscEnd() {
    return 0;
}
std::unique_ptr<CDecoder> CCdDrive::ReadAudio(int32_t, int32_t) {
    return nullptr;
}
void CCdDrive::OpenDoor() {}
void CCdDrive::CloseDoor() {}

} // namespace qx
