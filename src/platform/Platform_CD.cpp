// The CD drive layer over libcdio and libcdio-paranoia.
#include "platform/Platform_CD.h"

#include "platform/Platform_Decode.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qx {

namespace {

// Finds the disc source, reports its tracks and turns sector ranges into audio. Open sets the
// handle that the track queries and ReadAudio work on, and Close destroys it. The queries check
// TrackCount, which is 0 without a handle, so they answer 0 on a closed drive. A decoder from
// ReadAudio borrows the handle, so it must be gone before Close, OpenDoor or CloseDoor is called.
CdIo_t *Io(void *p) {
    return static_cast<CdIo_t *>(p);
}

void QuietCdioLog(cdio_log_level_t, const char *) {}

// Audio of a sector range; paranoia where the source allows it, plain reads otherwise.
class CdAudioDecoder : public CDecoder {
public:
    CdAudioDecoder(CdIo_t *io, int32_t first, int32_t end) : io_(io), first_(first), end_(end), pos_(first) {
        channels = 2;
        rate = 44100;
        drive_ = cdio_cddap_identify_cdio(io_, CDDA_MESSAGE_FORGETIT, nullptr);
        if (drive_ && cdio_cddap_open(drive_) == 0) {
            paranoia_ = cdio_paranoia_init(drive_);
            if (paranoia_) {
                // FULL contains the NEVERSKIP bit, so the XOR clears it: paranoia may then give up
                // on an unreadable spot instead of retrying it without end.
                cdio_paranoia_modeset(paranoia_, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
                cdio_paranoia_seek(paranoia_, first_, SEEK_SET);
            }
        }
    }
    ~CdAudioDecoder() override {
        if (paranoia_) cdio_paranoia_free(paranoia_);
        // Paranoia works on the drive and so is freed before it; this call leaves the CdIo handle
        // open, since CCdDrive owns that.
        if (drive_) cdio_cddap_close_no_free_cdio(drive_);
    }
    size_t Read(int16_t *out, size_t frames) override {
        size_t done = 0;
        // Only whole sectors are delivered: a request for 1000 frames yields 588, and one below
        // 588 yields 0 even before the end.
        while (done + CdSamplesPerSector <= frames && pos_ < end_) {
            const int16_t *sector = nullptr;
            if (paranoia_) sector = cdio_paranoia_read(paranoia_, nullptr);
            if (!sector) {
                if (cdio_read_audio_sectors(io_, buf_, lsn_t(pos_), 1) != DRIVER_OP_SUCCESS)
                    std::memset(buf_, 0, sizeof buf_);
                sector = buf_;
            }
            // One sector is 588 frames * 2 channels * 2 bytes = 2352 bytes.
            std::memcpy(out + done * 2, sector, CDIO_CD_FRAMESIZE_RAW);
            done += CdSamplesPerSector;
            ++pos_;
        }
        return done;
    }
    bool Rewind() override {
        pos_ = first_;
        // Paranoia keeps its own read position, which has to go back together with pos_.
        if (paranoia_) cdio_paranoia_seek(paranoia_, first_, SEEK_SET);
        return true;
    }

private:
    CdIo_t *io_;
    int32_t first_, end_, pos_;
    cdrom_drive_t *drive_ = nullptr;
    cdrom_paranoia_t *paranoia_ = nullptr;
    int16_t buf_[CDIO_CD_FRAMESIZE_RAW / 2];
};

} // namespace

CCdDrive::~CCdDrive() {
    Close();
}

bool CCdDrive::Open() {
    if (cdio_) return true;
    cdio_log_set_handler(QuietCdioLog);
    const char *env = std::getenv("QX_CD_DEVICE");
    if (env && *env) {
        source_ = env;
    } else {
        char *def = cdio_get_default_device(nullptr);
        if (!def) return false;
        // The path is kept after the handle is gone, because CloseDoor needs it to find the tray.
        source_ = def;
        std::free(def);
    }
    cdio_ = cdio_open(source_.c_str(), DRIVER_UNKNOWN);
    return cdio_ != nullptr;
}

void CCdDrive::Close() {
    if (cdio_) cdio_destroy(Io(cdio_));
    cdio_ = nullptr;
}

bool CCdDrive::MediaPresent() {
    return cdio_ && TrackCount() > 0;
}

int CCdDrive::TrackCount() {
    if (!cdio_) return 0;
    const track_t n = cdio_get_num_tracks(Io(cdio_));
    // The invalid marker is itself a number and would otherwise pass for a large track count.
    return n == CDIO_INVALID_TRACK ? 0 : int(n);
}

int32_t CCdDrive::TrackStart(int track) {
    if (track < 1 || track > TrackCount()) return 0;
    // Turns the 1-based index into the disc's own numbering: on a disc that starts at track 3,
    // index 2 is track 4.
    const track_t t = track_t(cdio_get_first_track_num(Io(cdio_)) + track - 1);
    const lsn_t l = cdio_get_track_lsn(Io(cdio_), t);
    return l == CDIO_INVALID_LSN ? 0 : int32_t(l);
}

int32_t CCdDrive::TrackSectors(int track) {
    if (track < 1 || track > TrackCount()) return 0;
    const track_t t = track_t(cdio_get_first_track_num(Io(cdio_)) + track - 1);
    const lsn_t first = cdio_get_track_lsn(Io(cdio_), t);
    const lsn_t last = cdio_get_track_last_lsn(Io(cdio_), t);
    if (first == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < first) return 0;
    // Both ends are inclusive: sectors 0 to 299 make 300.
    return int32_t(last - first + 1);
}

int32_t CCdDrive::DiscEnd() {
    const int n = TrackCount();
    return n > 0 ? TrackStart(n) + TrackSectors(n) : 0;
}

std::unique_ptr<CDecoder> CCdDrive::ReadAudio(int32_t first, int32_t end) {
    if (!cdio_ || end <= first) return nullptr;
    return std::make_unique<CdAudioDecoder>(Io(cdio_), first, end);
}

void CCdDrive::OpenDoor() {
    if (!cdio_) return;
    CdIo_t *io = Io(cdio_);
    // A disc image has no door: the device only counts it as open.
    const driver_id_t driver = cdio_get_driver_id(io);
    if (driver == DRIVER_BINCUE || driver == DRIVER_CDRDAO || driver == DRIVER_NRG) return;
    // Ejecting may release the handle (it is then cleared); the drive is reopened when the door
    // closes.
    cdio_eject_media(&io);
    cdio_ = io;
}

void CCdDrive::CloseDoor() {
    if (source_.empty()) return;
    // The handle is released before the tray moves, so the next Open makes a new one.
    Close();
    cdio_close_tray(source_.c_str(), nullptr);
}

} // namespace qx
