// Sound decoding in the browser build: libsndfile, as on the desktop, for WAV, OGG, FLAC, MP3 and
// the other sampled formats it reads. FluidSynth and FFmpeg are not part of the web build, so MIDI
// pieces and formats only FFmpeg reads do not decode: their sounds are "not available", as a
// damaged file is.
#include "platform/Platform_Decode.h"

namespace qx {

const char *SoundFontPath() {
    return "";
}

std::unique_ptr<CDecoder> OpenDecoderWithoutMedia(SoundBytes bytes) {
    return OpenSndFileDecoder(std::move(bytes));
}

std::unique_ptr<CDecoder> OpenDecoder(SoundBytes bytes) {
    return OpenSndFileDecoder(std::move(bytes));
}

bool OpenPcmResampler(AVCodecContext *, SwrContext **out, int &, int &) {
    if (out) *out = nullptr;
    return false;
}

} // namespace qx
