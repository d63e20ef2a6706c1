// TSplashForm: the modal window that interrupts the game to show a picture, a video or a page of
// rich text, full screen or in a window, until a key or a mouse button (or the delay, or the video's end)
// closes it. The game does not step while it is open. Runs without a player write what would be
// shown to standard error and close it at once.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "graphics/Graphics_Window.h"

#include <string>

namespace qx {

// The splash window on the screen and the place of its picture or video inside the window.
struct SplashPlacement {
    RRect window;  // screen coordinates
    RRect content; // window coordinates
};

// Pictures and videos of w × h. Full screen: the window covers the screen and the content is scaled
// by the smaller of the two screen-to-content ratios, each side rounded, and centred. Otherwise the
// window has the content's size, centred on the screen, and the content fills it unscaled.
SplashPlacement PlaceSplash(bool full_screen, int screen_width, int screen_height, int width, int height);

// Text pages: the whole screen, or exactly the game window's client area; the text inside a border
// of 20 pixels.
SplashPlacement PlaceTextSplash(bool full_screen, int screen_width, int screen_height, const RRect &client);

// The window's picture: black, with the content stretched into its rectangle (opaque).
CBitmap32 ComposeSplash(const CBitmap32 &content, const SplashPlacement &place);

// The largest text file ShowText reads.
constexpr size_t MaxTextFileBytes = size_t(64) << 20;

// The longest video file name ShowVideo opens; longer names are refused.
constexpr size_t MaxVideoNameLength = 126;

class TSplashForm {
public:
    // Each returns false when the file does not exist or does not decode (ShowVideo also when its name
    // is too long), else true once the window has closed. A delay of 0 ms never closes the window.
    bool ShowImage(const std::string &file_name, bool full_screen, int delay_ms);
    bool ShowVideo(const std::string &file_name, bool full_screen, bool loop);
    // A rich-text (or plain text) page on the background colour (a game colour).
    bool ShowText(const std::string &file_name, bool full_screen, int background, int delay_ms);

    // The first picture the window showed the last time it opened (black and the content).
    const CBitmap32 &FirstFrame() const { return first_frame_; }
    bool VideoLoop() const { return video_loop_; }

private:
    bool video_loop_ = false;
    CBitmap32 first_frame_;
};

// The one splash window of the run.
TSplashForm &SplashForm();

} // namespace qx
