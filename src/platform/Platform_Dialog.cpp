// Message boxes over SDL.
#include "platform/Platform_Dialog.h"

#include "platform/Platform_Signal.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include "platform/web/Web_Form.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {
// Shows messages and error boxes, and translates SDL events for modal windows that run their own
// loop. ShowMessage and ShowErrorBox first ask IsNonInteractive: if it says yes, the text goes to
// standard error and the answer is given at once, otherwise Box shows it, through the installed
// message box if there is one and through SDL if not. The after-dialog hook is shared by all these
// paths. WaitModalEvent stands apart and delivers one event per call.
int g_noninteractive = -1; // -1: not decided yet
void (*g_after_dialog)() = nullptr;
OwnMessageBox g_own_box = nullptr;

bool HasDisplay() {
#ifdef __EMSCRIPTEN__
    return true; // a page always has its canvas
#endif
    // An empty variable counts as unset, so either one must have a value.
    const char *d = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (d && *d) || (w && *w);
}

// Message text in UTF-8 with the host's line breaks: CR LF and a lone CR both become LF.
std::string HostText(const std::string &text) {
    std::string t = Cp1252ToUtf8(text), out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r') {
            out += '\n';
            // Skips the LF of a CR LF pair, which would otherwise give a second line break.
            if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

void ToStderr(const std::string &text) {
    std::fprintf(stderr, "%s\n", HostText(text).c_str());
    std::fflush(stderr);
}

// Returns the buttonid of the chosen button, not its index, or -1 when no box could be shown. The
// flags only matter to the SDL box.
int Box(Uint32 flags, const std::string &text, const SDL_MessageBoxButtonData *buttons, int count) {
    if (g_own_box) {
        std::vector<std::string> captions;
        int enter = 0, escape = 0;
        for (int i = 0; i < count; ++i) {
            // The mark makes the first letter the shortcut, so "Abort" is passed as "&Abort".
            captions.push_back(std::string("&") + buttons[i].text);
            if (buttons[i].flags & SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) enter = i;
            if (buttons[i].flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) escape = i;
        }
        const int chosen = g_own_box(text, captions, enter, escape);
        // A negative index means the installed box could not be shown, and the SDL box below is
        // tried instead.
        if (chosen >= 0) {
            if (g_after_dialog) g_after_dialog();
            return buttons[chosen].buttonid;
        }
    }
    std::string t = HostText(text);
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = GameWindow(); // kept above the game window, also in full screen
    data.title = "Quillex";
    data.message = t.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) != 0) {
        // The hook is not run on this path, as no box was on the screen.
        ToStderr(text); // no way to show it: do not lose it
        return -1;
    }
    if (g_after_dialog) g_after_dialog();
    return answer;
}
} // namespace

bool IsNonInteractive() {
    // The environment is looked at once, on the first call, and the result kept. An earlier
    // SetNonInteractive settles it without looking.
    if (g_noninteractive < 0) {
        const char *v = std::getenv("QX_NONINTERACTIVE");
        g_noninteractive = ((v && std::strcmp(v, "1") == 0) || !HasDisplay()) ? 1 : 0;
    }
    // A run asked to end opens no more windows: what they would show goes to standard error.
    return g_noninteractive == 1 || EndRequested();
}

void SetNonInteractive(bool on) {
    // Passing false does not override a requested end: IsNonInteractive still returns true then.
    g_noninteractive = on ? 1 : 0;
}

void SetOwnMessageBox(OwnMessageBox box) {
    g_own_box = box;
}

void SetAfterDialogHook(void (*hook)()) {
    g_after_dialog = hook;
}

void ShowMessage(const std::string &text) {
    if (IsNonInteractive()) {
        ToStderr(text);
        if (g_after_dialog) g_after_dialog(); // answered at once, but shown all the same
        return;
    }
    // The single button carries both defaults, so Enter and Escape both dismiss the message.
    SDL_MessageBoxButtonData ok{
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    Box(SDL_MESSAGEBOX_INFORMATION, text, &ok, 1);
}

void AfterDialog() {
    if (g_after_dialog) g_after_dialog();
}

void ModalTextInput(bool on) {
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// False means no event came, and m is then unchanged. True may still come with kind None, for an
// event the window has no use for, so a caller must go on waiting after it.
bool WaitModalEvent(ModalEvent &m, int timeout_ms) {
    // A window open when the run is asked to end is closed as its close button would.
    if (EndRequested()) {
        m = ModalEvent{};
        m.kind = ModalEvent::Close;
        return true;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, timeout_ms)) return false;
    // Clears what the previous event left, so that an old text, code or press flag is not taken
    // for a new one.
    m = ModalEvent{};
    switch (e.type) {
    case SDL_QUIT:
        m.kind = ModalEvent::Close;
        return true;
    case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        // Set before the key is sorted, so that even a key that ends as None counts as a press.
        m.press = true;
        m.control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        m.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        if (k == SDLK_ESCAPE)
            m.kind = ModalEvent::Escape;
        else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
            m.kind = ModalEvent::Enter;
        else if (k == SDLK_SPACE && !m.control)
            m.kind = ModalEvent::Space;
        else if (k == SDLK_BACKSPACE)
            m.kind = ModalEvent::Backspace;
        else if (k == SDLK_UP)
            m.kind = ModalEvent::Up;
        else if (k == SDLK_DOWN)
            m.kind = ModalEvent::Down;
        else if (k == SDLK_LEFT)
            m.kind = ModalEvent::Left;
        else if (k == SDLK_RIGHT)
            m.kind = ModalEvent::Right;
        else if (k == SDLK_HOME)
            m.kind = ModalEvent::Home;
        else if (k == SDLK_END)
            m.kind = ModalEvent::End;
        else if (k == SDLK_DELETE)
            m.kind = ModalEvent::Delete;
        else if (k == SDLK_TAB)
            m.kind = ModalEvent::Tab;
        else if (k == SDLK_LALT || k == SDLK_RALT)
            m.kind = ModalEvent::Alt;
        else if (m.control && k >= 0 && k < 128) {
            m.kind = ModalEvent::KeyCode;
            // Key codes of letters are lower case: Ctrl+C comes as 99 and becomes 67, 'C'. Other
            // keys keep their code, so Ctrl+1 stays 49, and Ctrl+Space arrives here as 32.
            m.code = (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k;
        } else
            return true; // kind None: not for the box
        return true;
    }
    case SDL_TEXTINPUT: {
        m.kind = ModalEvent::Text;
        // Text that does not convert to Windows-1252 arrives as a Text event with an empty string.
        m.text = Utf8ToCp1252(e.text.text).value_or("");
        return true;
    }
    case SDL_MOUSEMOTION:
        m.kind = ModalEvent::MouseMove;
        m.x = e.motion.x;
        m.y = e.motion.y;
#ifdef __EMSCRIPTEN__
        web::ToFormPoint(m.x, m.y);
#endif
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        m.press = e.type == SDL_MOUSEBUTTONDOWN;
        // Other buttons report only whether they went down, with kind None and no position.
        if (e.button.button != SDL_BUTTON_LEFT) return true;
        m.kind = e.type == SDL_MOUSEBUTTONDOWN ? ModalEvent::MouseDown : ModalEvent::MouseUp;
        m.x = e.button.x;
        m.y = e.button.y;
#ifdef __EMSCRIPTEN__
        web::ToFormPoint(m.x, m.y);
#endif
        return true;
    default:
        return true;
    }
}

// Without a display to ask on, a fatal error answers Abort and any other Ignore.
ErrorAnswer ShowErrorBox(const std::string &text, bool fatal) {
    if (IsNonInteractive()) {
        ToStderr(text);
        if (g_after_dialog) g_after_dialog();
        return fatal ? ErrorAnswer::Abort : ErrorAnswer::Ignore;
    }
    SDL_MessageBoxButtonData buttons[2] = {
        {0, 0, "Abort"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Ignore"}};
    // A fatal error passes only the first button. It has no default flags, but Box starts both the
    // Enter and Escape choices at index 0, so in the installed box either key picks Abort.
    int answer = Box(SDL_MESSAGEBOX_ERROR, text, buttons, fatal ? 1 : 2);
    if (fatal) return ErrorAnswer::Abort;
    // Only button 0 aborts. The -1 of a box that could not be shown counts as Ignore, the text
    // having gone to standard error.
    return answer == 0 ? ErrorAnswer::Abort : ErrorAnswer::Ignore;
}

} // namespace qx
