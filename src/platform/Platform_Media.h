// The FFmpeg libraries (videos, and sounds that neither libsndfile nor FluidSynth reads) are loaded
// on first use instead of at start-up: a game that never decodes such media starts without them, and
// a portable game that cannot use them leaves them out. Where they are missing, every call fails as
// FFmpeg's own calls fail (no context, an error code), so a video or sound is "not available".
#pragma once
#include <string>
#include <vector>

namespace qx {

// The file names the media libraries are loaded by (their sonames), in the order they load.
const std::vector<std::string> &MediaLibraryNames();

} // namespace qx
