// The CD drive layer over libcdio: a drive or a disc image (.cue/.bin), its tracks, reading audio
// with libcdio-paranoia (plain sector reads where paranoia cannot open the source), and the door.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class CDecoder;

constexpr int CdFramesPerSecond = 75;   // sectors per second of audio
constexpr int CdSamplesPerSector = 588; // stereo frames at 44,100 Hz

class CCdDrive {
public:
    ~CCdDrive();
    // Opens QX_CD_DEVICE when set, else the system's default drive; false when there is none.
    bool Open();
    void Close();
    bool IsOpen() const { return cdio_ != nullptr; }
    // A disc with at least one track is in the drive.
    bool MediaPresent();
    int TrackCount();
    // First sector and sector count of a track (1-based); 0 when there is no such track.
    int32_t TrackStart(int track);
    int32_t TrackSectors(int track);
    // One past the last sector of the last track.
    int32_t DiscEnd();
    // Audio from sector first up to (not including) end, as 16-bit stereo at 44,100 Hz.
    std::unique_ptr<CDecoder> ReadAudio(int32_t first, int32_t end);
    void OpenDoor();
    void CloseDoor();

private:
    void *cdio_ = nullptr; // CdIo_t
    std::string source_;
};

} // namespace qx
