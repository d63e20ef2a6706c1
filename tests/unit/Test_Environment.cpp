// Every unit test runs headless: no window on a display, no sound device, no modal window waiting
// for a player. Set before any test starts; a value the caller set already is kept.
#include <cstdlib>

namespace {

const bool headless = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("QX_NONINTERACTIVE", "1", 0);
    return true;
}();

} // namespace
