// The splash window: placement, composition and the modal loop with its close and video timers.
#include "services/Splash_Main.h"

#include "code/Code_Limits.h"
#include "graphics/Graphics_Bitmap32.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "services/File_Path.h"
#include "services/RichText.h"
#include "services/Splash_Video.h"
#include "world/Input_Record.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

// How often a playing video is watched for its end.
constexpr int RewindMilliseconds = 100;

std::string LocalPath(const std::string &file_name) {
    return GamePathToHost(file_name);
}

// An empty name is refused before any path is built, a directory does not count, and a file system
// error gives false instead of an exception because of the error_code.
bool FileExists(const std::string &file_name) {
    std::error_code ec;
    return !file_name.empty() && std::filesystem::is_regular_file(LocalPath(file_name), ec);
}

// The function's message names no file: the name as given and the file looked for go to standard
// error beside it. Returns false, the function's failure.
bool Unreadable(const char *what, const std::string &file_name) {
    std::fprintf(stderr, "%s: cannot read \"%s\" (%s)\n", what, Cp1252ToUtf8(file_name).c_str(),
                 LocalPath(file_name).c_str());
    std::fflush(stderr);
    return false;
}

// StartVideo is tried only for an interactive run that is not a replay. When this is false the
// callers open no window: they describe the splash on standard error and remember its first frame.
bool Shown() {
    return !IsNonInteractive() && !Replaying() && StartVideo();
}

void Tell(const std::string &what, const std::string &file_name, int w, int h, bool full_screen) {
    std::fprintf(stderr, "splash %s \"%s\" %d x %d %s\n", what.c_str(), Cp1252ToUtf8(file_name).c_str(), w, h,
                 full_screen ? "full screen" : "in a window");
    std::fflush(stderr);
}

// Part milliseconds are cut off, so 0.7 ms left counts as 0.
int Milliseconds(Clock::duration d) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The whole file, when it exists and is not larger than MaxTextFileBytes.
bool ReadText(const std::string &file_name, std::string &text) {
    // Binary mode keeps the size found by seeking equal to the number of bytes read.
    std::ifstream f(LocalPath(file_name), std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned, where -1 would
    // turn into a huge size.
    const std::streamoff size = f.tellg();
    if (size < 0 || uint64_t(size) > MaxTextFileBytes) return false;
    f.seekg(0);
    text.assign(size_t(size), '\0');
    return bool(f.read(text.data(), size));
}

// Copies the content (already at its shown size) into the window's picture.
void PutContent(CBitmap32 &frame, const CBitmap32 &content, const RRect &at) {
    // Clips the columns to the frame. With at.left -30, content 200 wide and a frame 100 wide, x0
    // is 30 and x1 is 130, so columns 30 to 129 land on 0 to 99. Rows are clipped the same way,
    // and pixels outside the content keep what the frame held.
    const int x0 = std::max(0, -at.left), x1 = std::min(content.width, frame.width - at.left);
    if (x1 <= x0) return;
    for (int y = std::max(0, -at.top); y < content.height && at.top + y < frame.height; ++y)
        std::copy_n(&content.pixels[(size_t(y) * size_t(content.width) + size_t(x0)) * 4],
                    size_t(x1 - x0) * 4,
                    &frame.pixels[(size_t(at.top + y) * size_t(frame.width) + size_t(at.left + x0)) * 4]);
}

// The open window: shows frames, reports a key or a mouse button, keeps the pointer as the game's
// setting has it.
class SplashWindow {
public:
    // The pointer's earlier state is kept for the destructor to restore, which happens even when
    // no window could be made; callers must check Open() before Present, which uses the window
    // without a test.
    explicit SplashWindow(const SplashPlacement &p) {
        window_ = FormWindow::Create(p.window.width, p.window.height, -1, 255);
        if (window_) window_->Place(p.window.left, p.window.top, true);
        pointer_was_shown_ = ShowPointer(Window().cursor_shown);
    }
    ~SplashWindow() {
        ShowPointer(pointer_was_shown_);
        if (window_) window_->Hide();
    }
    bool Open() const { return window_ != nullptr; }
    void Present(const CBitmap32 &frame) { window_->Present(frame); }
    // Waits up to timeout_ms; true when the player pressed a key or a mouse button or closed it.
    bool Closed(int timeout_ms) {
        // Only the first wait may block; the following ones take 0 ms and drain what is already
        // queued, so events that close nothing are dropped here.
        ModalEvent e;
        for (bool got = WaitModalEvent(e, std::max(timeout_ms, 0)); got; got = WaitModalEvent(e, 0))
            if (e.press || e.kind == ModalEvent::Close) return true;
        return false;
    }

private:
    std::unique_ptr<FormWindow> window_;
    bool pointer_was_shown_ = true;
};

// Waits for a key, a mouse button or the delay (none when 0).
void WaitToClose(SplashWindow &window, int delay_ms) {
    const Clock::time_point close_at = Clock::now() + std::chrono::milliseconds(delay_ms);
    for (;;) {
        // Worked out afresh each turn, since Closed can return early on an event that closes
        // nothing. A delay of 250 ms is waited in slices of about 100, 100 and 50; a delay of 0 or
        // less repeats slices of 100 until there is input.
        const int left = delay_ms > 0 ? Milliseconds(close_at - Clock::now()) : RewindMilliseconds;
        if (delay_ms > 0 && left <= 0) return;
        if (window.Closed(std::min(left, RewindMilliseconds))) return;
    }
}

// Shows a still picture in a window of its own until a key, a mouse button or the delay closes it.
void ShowStill(const SplashPlacement &place, const CBitmap32 &picture, int delay_ms) {
    SplashWindow window(place);
    if (!window.Open()) return;
    window.Present(picture);
    WaitToClose(window, delay_ms);
}

} // namespace

// The content is the window less 20 pixels on each side: an 800 x 600 window gives 760 x 560 at
// 20, 20. ShowText gives RenderRichText the same 20 as its margin.
SplashPlacement PlaceTextSplash(bool full_screen, int screen_width, int screen_height, const RRect &client) {
    SplashPlacement p;
    p.window = full_screen ? RRect{0, 0, screen_width, screen_height} : client;
    p.content = {20, 20, p.window.width - 40, p.window.height - 40};
    return p;
}

// Full screen scales by the smaller ratio, so the whole picture fits with its shape kept. A 640 x
// 480 picture on 1920 x 1080 has ratios 2.25 and 3, giving 1440 x 1080 at left 240, top 0. Width
// and height must be above zero, as they are divisors.
SplashPlacement PlaceSplash(bool full_screen, int screen_width, int screen_height, int width, int height) {
    SplashPlacement p;
    if (full_screen) {
        p.window = {0, 0, screen_width, screen_height};
        const double factor =
            std::min(double(screen_height) / double(height), double(screen_width) / double(width));
        // A side that rounds to nothing keeps one pixel, so a very thin picture still shows.
        p.content.width = std::max(1, int(std::nearbyint(width * factor)));
        p.content.height = std::max(1, int(std::nearbyint(height * factor)));
        p.content.left = (screen_width - p.content.width) / 2;
        p.content.top = (screen_height - p.content.height) / 2;
    } else {
        // In a window the picture keeps its own size, and one larger than the screen gets a
        // negative corner: 2000 wide on 1920 starts at -40.
        p.window = {(screen_width - width) / 2, (screen_height - height) / 2, width, height};
        p.content = {0, 0, width, height};
    }
    return p;
}

// Scales by picking the nearest earlier source pixel, without smoothing, into an opaque frame of
// the window's size. Content without pixels or area leaves the plain frame.
CBitmap32 ComposeSplash(const CBitmap32 &content, const SplashPlacement &place) {
    CBitmap32 frame(std::max(place.window.width, 1), std::max(place.window.height, 1));
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255;
    const RRect &r = place.content;
    if (!content.HasPixels() || r.width < 1 || r.height < 1) return frame;
    for (int y = std::max(0, -r.top); y < r.height && r.top + y < frame.height; ++y) {
        // The product is taken in 64 bits so that large sides cannot overflow, and y below
        // r.height keeps sy inside the content: row 1079 of 1080 from 480 rows gives 479.
        const int sy = int(int64_t(y) * content.height / r.height);
        for (int x = std::max(0, -r.left); x < r.width && r.left + x < frame.width; ++x) {
            const int sx = int(int64_t(x) * content.width / r.width);
            const uint8_t *s = &content.pixels[(size_t(sy) * size_t(content.width) + size_t(sx)) * 4];
            // Three bytes are written, so the alpha of 255 set above stays. A value of 200 at
            // alpha 128 becomes (25600 + 127) / 255 = 100.
            uint8_t *d = &frame.pixels[(size_t(r.top + y) * size_t(frame.width) + size_t(r.left + x)) * 4];
            // Translucent pixels show the black window through them.
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((unsigned(s[c]) * s[3] + 127) / 255);
        }
    }
    return frame;
}

bool TSplashForm::ShowImage(const std::string &file_name, bool full_screen, int delay_ms) {
    RPicture picture;
    if (!FileExists(file_name) || !LoadPicture(file_name, picture) || picture.images.empty() ||
        !picture.images[0].HasPixels())
        return Unreadable("show_image", file_name);
    // Just the first image of the picture is shown, even when it holds several.
    const CBitmap32 &image = picture.images[0];
    int sw = 0, sh = 0;
    const bool shown = Shown();
    ScreenSize(sw, sh);
    const SplashPlacement place = PlaceSplash(full_screen, sw, sh, image.width, image.height);
    first_frame_ = ComposeSplash(image, place);
    if (!shown) {
        Tell("image", file_name, image.width, image.height, full_screen);
        RememberFrame(first_frame_);
    } else {
        ShowStill(place, first_frame_, delay_ms);
    }
    AfterDialog();
    return true;
}

bool TSplashForm::ShowVideo(const std::string &file_name, bool full_screen, bool loop) {
    if (file_name.size() > MaxVideoNameLength || !FileExists(file_name))
        return Unreadable("show_video", file_name);
    video_loop_ = loop;
    CVideoFile video;
    std::string why;
    if (!video.Open(LocalPath(file_name), why)) return Unreadable("show_video", file_name);
    int sw = 0, sh = 0;
    const bool shown = Shown();
    ScreenSize(sw, sh);
    const SplashPlacement place = PlaceSplash(full_screen, sw, sh, video.Width(), video.Height());
    const RRect &panel = place.content;
    CBitmap32 picture;
    double at = 0;
    // Frames are requested at the panel's size, so PutContent can later copy them without scaling.
    // A video that yields no first frame fails here with no message.
    if (!video.NextFrame(picture, panel.width, panel.height, at)) return false;
    first_frame_ = ComposeSplash(picture, place);
    if (!shown) {
        Tell("video", file_name, video.Width(), video.Height(), full_screen);
        RememberFrame(first_frame_);
        AfterDialog();
        return true;
    }

    SplashWindow window(place);
    if (window.Open()) {
        // A working copy, so first_frame_ keeps the opening picture while later frames are drawn
        // over the panel.
        CBitmap32 frame = first_frame_;
        window.Present(frame);
        video.PlaySound(true);
        // Frame times count from the first frame's, which is shown now.
        Clock::time_point start =
            Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
        // One frame is always decoded ahead, so its time is known before the wait for it begins.
        bool have_next = video.NextFrame(picture, panel.width, panel.height, at);
        for (;;) {
            if (!have_next) {
                // The video has ended: again from the start when looping, else the window closes.
                if (!loop || !video.Rewind()) break;
                // A failed read straight after the rewind ends the loop, which would otherwise
                // rewind forever.
                have_next = video.NextFrame(picture, panel.width, panel.height, at);
                if (!have_next) break;
                // The clock is set anew so that the first frame of the new round is due at once.
                start = Clock::now() -
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
            }
            const Clock::time_point due =
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
            // The wait is capped, so a frame far ahead is approached in steps; a late frame gives
            // zero or less and is shown without waiting.
            const int wait = std::min(Milliseconds(due - Clock::now()), RewindMilliseconds);
            if (wait > 0 && window.Closed(wait)) break;
            // The wait may end early through the cap or an unrelated event; the decoded frame is
            // then kept and its due time checked again.
            if (Clock::now() < due) continue;
            PutContent(frame, picture, panel);
            window.Present(frame);
            have_next = video.NextFrame(picture, panel.width, panel.height, at);
            // Late frames skip the wait above, so this check lets a key or button still close a
            // video that runs behind.
            if (window.Closed(0)) break;
        }
        video.PlaySound(false);
    }
    AfterDialog();
    return true;
}

bool TSplashForm::ShowText(const std::string &file_name, bool full_screen, int background, int delay_ms) {
    std::string text;
    if (!FileExists(file_name) || !ReadText(file_name, text)) return Unreadable("show_text", file_name);
    const RichDocument doc = ParseRtf(text);
    // The source may be as large as MaxTextFileBytes and is not needed once parsed, so it is
    // dropped before the splash stays open.
    text = std::string();
    int sw = 0, sh = 0;
    const bool shown = Shown();
    ScreenSize(sw, sh);
    const WindowState &w = Window();
    const SplashPlacement place =
        PlaceTextSplash(full_screen, sw, sh, {w.client_left, w.client_top, w.client_width, w.client_height});
    // Checked before drawing because RenderRichText clamps an oversized picture and takes a height
    // of 0 as the text's full height; either way the picture would not match the window.
    if (!ImageSizeAllowed(place.window.width, place.window.height)) return false;
    first_frame_ = RichImageToBitmap(
        RenderRichText(doc, place.window.width, place.window.height, uint32_t(background) & 0xFFFFFF, 20));
    if (!shown) {
        std::fprintf(stderr, "splash text \"%s\" %s\n%s", Cp1252ToUtf8(file_name).c_str(),
                     full_screen ? "full screen" : "over the game window", RichPlainText(doc).c_str());
        std::fflush(stderr);
        RememberFrame(first_frame_);
    } else {
        ShowStill(place, first_frame_, delay_ms);
    }
    AfterDialog();
    return true;
}

TSplashForm &SplashForm() {
    // Built on the first call and shared by every caller, so first_frame_ lasts until the next
    // splash replaces it.
    static TSplashForm form;
    return form;
}

} // namespace qx
