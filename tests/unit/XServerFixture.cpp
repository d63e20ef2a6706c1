// Xvfb, openbox and the X queries behind XServer.
#include "XServerFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qx::test {

namespace {

// Windows vanish while they are queried: a failing request is only a failed query here.
int IgnoreErrors(Display *, XErrorEvent *) {
    // Xlib ignores the value returned. Its default handler would end the whole test process at the
    // first bad window.
    return 0;
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A child in a process group of its own (so that it is ended with everything it started), its output
// dropped.
pid_t Spawn(const std::function<void()> &in_child) {
    // The parent leaves here with the child's id, or with -1 when fork fails, which Alive and
    // EndGroup take as no process.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    // This is meant to replace the process through exec and returns only when that fails. _exit
    // then leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    in_child();
    _exit(127);
}

// The process is signalled directly as well, in case it has not yet moved into its own group. The
// wait blocks until it has ended, and setting pid to -1 makes a second call do nothing.
void EndGroup(pid_t &pid, int signal) {
    if (pid <= 0) return;
    kill(-pid, signal);
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool Alive(pid_t pid) {
    // The result is 0 while the child runs. Once it has ended, this call also reaps it, so its
    // exit status cannot be collected afterwards.
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// The 32-bit items of a window property (window lists, cardinals, atoms).
std::vector<unsigned long> Items(Display *d, Window w, const char *property, Atom type) {
    // Stays empty when the window is gone, the property is missing or its type is another.
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 4096, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out items of format 32 as longs, even where a long has 64 bits, so they must
        // not be read as 32-bit integers.
        const unsigned long *v = reinterpret_cast<const unsigned long *>(data);
        out.assign(v, v + count);
    }
    if (data) XFree(data);
    return out;
}

} // namespace

XServer::~XServer() {
    Stop();
}

bool XServer::Start(std::string &why) {
    // Checked first, while there is nothing to stop or close again.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        why = "xdotool is not installed";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the pipe once it accepts clients.
    const std::string fd = std::to_string(fds[1]);
    xvfb_ = Spawn([&] {
        close(fds[0]);
        // The write end of the pipe stays open across exec, so Xvfb inherits it under the number
        // given to -displayfd.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
    });
    // The parent's copy of the write end has to go, or the read below would not see the end of the
    // pipe when Xvfb exits early.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may arrive in pieces, and only the newline shows that it is complete. Each wait
    // lasts at most 10 seconds.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        why = "Xvfb did not start (is the xvfb package installed?)";
        Stop();
        return false;
    }
    // "7" and a newline become ":7".
    name_ = ":" + number.substr(0, number.find('\n'));
    XSetErrorHandler(IgnoreErrors);
    dpy_ = XOpenDisplay(name_.c_str());
    if (!dpy_) {
        why = "cannot connect to Xvfb on " + name_;
        Stop();
        return false;
    }
    const std::string display = name_;
    wm_ = Spawn([&] {
        setenv("DISPLAY", display.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
    });
    // The window manager is ready once it announces itself on the root window.
    const bool ready = WaitUntil(
        [&] {
            return Alive(wm_) &&
                   !Items(dpy_, DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
        },
        10000);
    if (!ready) {
        why = "openbox did not start (is the openbox package installed?)";
        Stop();
        return false;
    }
    return true;
}

// Programs end first, then our connection is closed while the server still answers, as Xlib ends
// the process when it loses its server. Xvfb goes last because the others are its clients. After a
// partial start the unused ids are still -1 and are skipped, and a repeated call does nothing.
void XServer::Stop() {
    for (pid_t &pid : launched_)
        if (Alive(pid)) EndGroup(pid, SIGKILL);
    launched_.clear();
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    EndGroup(wm_, SIGTERM);
    EndGroup(xvfb_, SIGTERM);
}

std::vector<XWindowId> XServer::Stacking() {
    std::vector<XWindowId> out;
    for (unsigned long w : Items(dpy_, DefaultRootWindow(dpy_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        out.push_back(w);
    return out;
}

XWindowId XServer::Active() {
    const auto v = Items(dpy_, DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : v[0];
}

XWindowId XServer::TransientFor(XWindowId w) {
    Window owner = 0;
    return XGetTransientForHint(dpy_, w, &owner) ? owner : 0;
}

std::string XServer::Title(XWindowId w) {
    std::string out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts units of 4 bytes, so up to 4096 bytes of title are read. With format 8,
    // count is in bytes.
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy_, "UTF8_STRING", False), &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<const char *>(data), count);
    if (data) XFree(data);
    return out;
}

pid_t XServer::Pid(XWindowId w) {
    const auto v = Items(dpy_, w, "_NET_WM_PID", XA_CARDINAL);
    return v.empty() ? 0 : pid_t(v[0]);
}

bool XServer::Fullscreen(XWindowId w) {
    const Atom full = XInternAtom(dpy_, "_NET_WM_STATE_FULLSCREEN", False);
    // The property lists all states of the window at once, so full screen may stand anywhere in
    // it.
    for (unsigned long a : Items(dpy_, w, "_NET_WM_STATE", XA_ATOM))
        if (a == full) return true;
    return false;
}

bool XServer::Geometry(XWindowId w, int &x, int &y, int &width, int &height) {
    XWindowAttributes a;
    // A window that exists but is not viewable, such as an unmapped one, also counts as having no
    // area.
    if (!XGetWindowAttributes(dpy_, w, &a) || a.map_state != IsViewable) return false;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be the window manager's
    // frame, so the client's corner is translated to the root window.
    if (!XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child)) return false;
    width = a.width;
    height = a.height;
    return true;
}

uint32_t XServer::ScreenPixel(int x, int y) {
    XImage *image = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, 1, 1, AllPlanes, ZPixmap);
    // The top byte is set here and masked off below, so a failed read never equals a real colour.
    if (!image) return 0xFF000000u;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

XWindowId XServer::Cover(int x, int y, int width, int height) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
    const Window w =
        XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, unsigned(width), unsigned(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy_, w);
    // Waits until the server has handled the requests, so that a pixel read next does not run
    // ahead of them.
    XSync(dpy_, False);
    return w;
}

void XServer::Uncover(XWindowId cover) {
    XDestroyWindow(dpy_, cover);
    XSync(dpy_, False);
}

std::vector<XWindowId> XServer::WindowsOf(pid_t pid) {
    std::vector<XWindowId> out;
    for (XWindowId w : Stacking())
        if (Pid(w) == pid) out.push_back(w);
    return out;
}

bool XServer::WaitUntil(const std::function<bool()> &condition, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The condition is tried before the clock is read, so it runs at least once, even with a
    // timeout of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(20);
    }
    return true;
}

bool XServer::Xdotool(const std::string &args) {
    // The arguments pass through the shell, so any quoting they need is up to the caller.
    return std::system(("DISPLAY=" + name_ + " xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t XServer::Launch(const std::string &dir, const std::string &command,
                      const std::vector<std::string> &env) {
    const std::string display = name_;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("DISPLAY", display.c_str(), 1);
        // Either variable could lead SDL away from the X server named in DISPLAY.
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QX_NONINTERACTIVE", "0", 1);
        // Applied last, so a test can override the settings above. Only the first equals sign
        // separates: "A=b=c" sets A to "b=c".
        for (const std::string &e : env) {
            const size_t eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid > 0) launched_.push_back(pid);
    return pid;
}

int XServer::WaitExit(pid_t pid, int timeout_ms) {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms);
    if (!ended) {
        // Ends the shell together with what it started, then reaps it.
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The process has been reaped and the system may reuse its id, so Stop must not signal it.
    for (pid_t &p : launched_)
        if (p == pid) p = -1;
    if (!ended) return -1;
    // A program ended by a signal has no exit status and gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qx::test
