// A real X server for the tests of what a window manager does with the player's windows: Xvfb with
// openbox, started for one test and stopped after it. Windows are found, and their stacking, focus,
// owner and pixels read, through the window manager's properties on the X server; input is sent with
// xdotool, so that it arrives as a user's would. A test skips (with the reason) where no such server
// can start. The X headers stay in XServerFixture.cpp: their macros clash with ordinary names.
#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace qx::test {

// An X window id.
using XWindowId = unsigned long;

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb (1024 x 768) and openbox on a free display; false with the reason in why (and
    // nothing left running) when either cannot start or xdotool is missing.
    bool Start(std::string &why);
    void Stop();
    // ":N", for the DISPLAY of programs run on this server.
    const std::string &Name() const { return name_; }

    // Client windows as the window manager stacks them, the lowest first.
    std::vector<XWindowId> Stacking();
    // The window holding the keyboard focus, as the window manager reports it (0 none).
    XWindowId Active();
    // The window a window is transient for (0 none).
    XWindowId TransientFor(XWindowId w);
    // The window's title (UTF-8).
    std::string Title(XWindowId w);
    // The process that made the window (0 unknown).
    pid_t Pid(XWindowId w);
    // Whether the window manager shows the window full screen.
    bool Fullscreen(XWindowId w);
    // The client area on the screen; false when the window is gone.
    bool Geometry(XWindowId w, int &x, int &y, int &width, int &height);
    // The screen pixel at (x, y) as 0xRRGGBB.
    uint32_t ScreenPixel(int x, int y);
    // Puts a plain black window over the rectangle (the window manager leaves it alone), and takes it
    // away again: what was under it is uncovered.
    XWindowId Cover(int x, int y, int width, int height);
    void Uncover(XWindowId cover);

    // The client windows of a process, lowest first.
    std::vector<XWindowId> WindowsOf(pid_t pid);
    // Polls until the condition holds; false when it still does not after timeout_ms.
    bool WaitUntil(const std::function<bool()> &condition, int timeout_ms = 10000);
    // Runs xdotool with the arguments on this server; true when it succeeded.
    bool Xdotool(const std::string &args);

    // Starts a program (through the shell, in dir) on this server with a display and everything
    // interactive: no offscreen video driver and no automatic answers. Returns its process id.
    pid_t Launch(const std::string &dir, const std::string &command,
                 const std::vector<std::string> &env = {});
    // Waits for a launched program to end; its exit status, or -1 when it did not end in time (it is
    // then killed).
    int WaitExit(pid_t pid, int timeout_ms = 20000);

private:
    pid_t xvfb_ = -1, wm_ = -1;
    _XDisplay *dpy_ = nullptr;
    std::string name_;
    std::vector<pid_t> launched_;
};

// A test on a real X server: skips, with the reason, where none can start.
class XServerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!x.Start(why)) GTEST_SKIP() << "no X server with a window manager: " << why;
    }
    void TearDown() override { x.Stop(); }
    XServer x;
};

} // namespace qx::test
