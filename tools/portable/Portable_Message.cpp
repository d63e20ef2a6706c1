// A message box for the launcher, which carries no toolkit: a small X11 window with the text and an
// OK button, drawn with the core font, closed by a click, Return, Escape or the window manager.
#include "Portable_Message.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The few Xlib types and calls used, declared as the library defines them.
using Display = struct _XDisplay;
using Window = unsigned long;
using Atom = unsigned long;
using GC = struct _XGC *;
// XNextEvent writes a whole event through the pointer it gets, so this must be at least as large
// as the library's own union, which is padded to 24 longs. Only type is read here.
struct XEvent {
    int type;
    unsigned long pad[24];
};
constexpr int KeyPress = 2, ButtonPress = 4, Expose = 12, ClientMessage = 33;
// Mask bits are numbered apart from the event codes: Expose is event 12 but bit 15. ClientMessage
// has no mask, since X delivers it without being selected.
constexpr long KeyPressMask = 1L << 0, ButtonPressMask = 1L << 2, ExposureMask = 1L << 15;

struct Xlib {
    Display *(*OpenDisplay)(const char *);
    int (*DefaultScreen)(Display *);
    Window (*RootWindow)(Display *, int);
    unsigned long (*BlackPixel)(Display *, int);
    unsigned long (*WhitePixel)(Display *, int);
    Window (*CreateSimpleWindow)(Display *, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                 unsigned long);
    int (*StoreName)(Display *, Window, const char *);
    int (*SelectInput)(Display *, Window, long);
    Atom (*InternAtom)(Display *, const char *, int);
    int (*SetWMProtocols)(Display *, Window, Atom *, int);
    int (*MapWindow)(Display *, Window);
    int (*NextEvent)(Display *, XEvent *);
    GC (*DefaultGC)(Display *, int);
    int (*DrawString)(Display *, Window, GC, int, int, const char *, int);
    int (*DrawRectangle)(Display *, Window, GC, int, int, unsigned, unsigned);
    int (*CloseDisplay)(Display *);
};

// F comes from the field passed in, so the field's declared type is the only statement of the
// signature; the cast hides a mismatch from the compiler.
template <typename F> bool Bind(void *lib, F &f, const char *name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// Only the exact value "1" turns the window off; "0" or an empty value leaves it on. An unset or
// empty DISPLAY also means no window.
bool Interactive() {
    const char *v = std::getenv("QX_NONINTERACTIVE");
    const char *d = std::getenv("DISPLAY");
    return !(v && std::strcmp(v, "1") == 0) && d && *d;
}

// A missing library, symbol or display ends this quietly, because the caller has already printed
// the text. Otherwise it blocks until an event closes the window.
void ShowInX11(const std::string &text) {
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    Xlib x{};
    if (!Bind(lib, x.OpenDisplay, "XOpenDisplay") || !Bind(lib, x.DefaultScreen, "XDefaultScreen") ||
        !Bind(lib, x.RootWindow, "XRootWindow") || !Bind(lib, x.BlackPixel, "XBlackPixel") ||
        !Bind(lib, x.WhitePixel, "XWhitePixel") || !Bind(lib, x.CreateSimpleWindow, "XCreateSimpleWindow") ||
        !Bind(lib, x.StoreName, "XStoreName") || !Bind(lib, x.SelectInput, "XSelectInput") ||
        !Bind(lib, x.InternAtom, "XInternAtom") || !Bind(lib, x.SetWMProtocols, "XSetWMProtocols") ||
        !Bind(lib, x.MapWindow, "XMapWindow") || !Bind(lib, x.NextEvent, "XNextEvent") ||
        !Bind(lib, x.DefaultGC, "XDefaultGC") || !Bind(lib, x.DrawString, "XDrawString") ||
        !Bind(lib, x.DrawRectangle, "XDrawRectangle") || !Bind(lib, x.CloseDisplay, "XCloseDisplay"))
        return;
    Display *d = x.OpenDisplay(nullptr);
    if (!d) return;
    const int screen = x.DefaultScreen(d);
    // Allows 6 pixels per byte plus 20 at each side, without measuring the font: 28 characters
    // give 28 * 6 + 40 = 208, and bx below becomes 74.
    const int width = int(text.size()) * 6 + 40, height = 90;
    Window w = x.CreateSimpleWindow(d, x.RootWindow(d, screen), 0, 0, unsigned(width), height, 1,
                                    x.BlackPixel(d, screen), x.WhitePixel(d, screen));
    x.StoreName(d, w, "Quillex");
    // Selected before mapping, so that the first Expose, which triggers the drawing, is not
    // missed.
    x.SelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask);
    Atom close = x.InternAtom(d, "WM_DELETE_WINDOW", 0);
    // Asks the window manager to send a ClientMessage on close instead of cutting the connection,
    // which would make Xlib end the process.
    x.SetWMProtocols(d, w, &close, 1);
    x.MapWindow(d, w);
    const int bx = width / 2 - 30, by = 50;
    for (;;) {
        XEvent e{};
        x.NextEvent(d, &e);
        if (e.type == Expose) {
            GC gc = x.DefaultGC(d, screen);
            x.DrawString(d, w, gc, 20, 30, text.c_str(), int(text.size()));
            x.DrawRectangle(d, w, gc, bx, by, 60, 24);
            x.DrawString(d, w, gc, bx + 24, by + 16, "OK", 2);
        } else if (e.type == KeyPress || e.type == ButtonPress || e.type == ClientMessage) {
            // Neither the key nor the click position is looked at, so any key or click in the
            // window ends the loop.
            break;
        }
    }
    x.CloseDisplay(d);
}

} // namespace

// Standard error comes first, since the window may not appear at all and blocks when it does.
void ShowLauncherMessage(const std::string &text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (Interactive()) ShowInX11(text);
}
