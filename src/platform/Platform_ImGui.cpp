/*
 * Runs an extra SDL window with its own GL context and its own ImGui context beside whatever else
 * the program has current. Create builds the window hidden, gives it the theme and registers an
 * SDL event watch; that watch passes the window's events to its ImGui context and records input
 * and close requests. A frame is drawn between BeginFrame and EndFrame: the first remembers the
 * current GL and ImGui contexts and switches to this window's, the second renders, swaps and puts
 * the old ones back. Widget calls therefore belong between the two.
 */
#include "platform/Platform_ImGui.h"

#include "platform/Platform_Font.h"
#include "platform/Platform_GL.h"
#include "platform/Platform_Signal.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include "platform/web/Web_GL.h"
#include "platform/web/Web_Loop.h"
#else
#include <epoxy/gl.h>
#endif
#include <imgui.h>

#include <algorithm>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"

#ifdef __EMSCRIPTEN__
// The GLSL version has to suit the context asked for in Create: ES 3.00 for the WebGL 2 context,
// 3.30 core for the desktop one.
#define QX_IMGUI_GLSL "#version 300 es"
#else
#define QX_IMGUI_GLSL "#version 330 core"
#endif

namespace qx {

namespace {

// Splits 0xRRGGBB into fractions of one; alpha comes separately because the top byte is ignored.
// 0x336699 gives 0.2, 0.4, 0.6.
ImVec4 ThemeColor(uint32_t rgb, float alpha = 1.0f) {
    return ImVec4(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                  float(rgb & 0xFF) / 255.0f, alpha);
}

// The player's look for the current ImGui context: its font, colours, spacing and focus ring, and
// keyboard navigation with Tab and the arrow keys.
void ApplyTheme() {
    // GetIO and GetStyle act on the current context, so the caller must make the new context
    // current first.
    ImGuiIO &io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Fills the whole colour table first, so that entries not set below still have a usable value.
    ImGui::StyleColorsDark();
    ImGuiStyle &st = ImGui::GetStyle();
    st.WindowPadding = ImVec2(float(theme::Spacing * 2), float(theme::Spacing * 2));
    st.FramePadding = ImVec2(float(theme::FieldPadX), float(theme::FieldPadY));
    st.ItemSpacing = ImVec2(float(theme::Spacing), float(theme::Spacing));
    st.ItemInnerSpacing = ImVec2(float(theme::Spacing / 2), float(theme::Spacing / 2));
    st.WindowRounding = 0.0f;
    st.FrameRounding = 0.0f;
    st.FrameBorderSize = 1.0f;
    st.WindowBorderSize = 0.0f;
    ImVec4 *c = st.Colors;
    c[ImGuiCol_Text] = ThemeColor(theme::Text);
    c[ImGuiCol_TextDisabled] = ThemeColor(theme::TextDim);
    c[ImGuiCol_WindowBg] = c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = ThemeColor(theme::Window);
    c[ImGuiCol_MenuBarBg] = c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgCollapsed] = ThemeColor(theme::Window);
    c[ImGuiCol_TitleBgActive] = ThemeColor(theme::Button);
    c[ImGuiCol_Border] = ThemeColor(theme::WindowBorder);
    c[ImGuiCol_FrameBg] = ThemeColor(theme::Field);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = ThemeColor(theme::ButtonDown);
    c[ImGuiCol_Button] = ThemeColor(theme::Button);
    c[ImGuiCol_ButtonHovered] = ThemeColor(theme::ButtonHot);
    c[ImGuiCol_ButtonActive] = ThemeColor(theme::ButtonDown);
    c[ImGuiCol_Header] = ThemeColor(theme::Accent, 0.55f);
    c[ImGuiCol_HeaderHovered] = ThemeColor(theme::ButtonHot);
    c[ImGuiCol_HeaderActive] = ThemeColor(theme::Accent);
    c[ImGuiCol_Separator] = c[ImGuiCol_SeparatorHovered] = ThemeColor(theme::Separator);
    c[ImGuiCol_SeparatorActive] = ThemeColor(theme::Accent);
    c[ImGuiCol_ScrollbarBg] = ThemeColor(theme::ScrollTrack);
    c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_ScrollbarGrabHovered] = ThemeColor(theme::ScrollThumb);
    c[ImGuiCol_ScrollbarGrabActive] = ThemeColor(theme::Accent);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = ThemeColor(theme::Accent);
    c[ImGuiCol_TextSelectedBg] = ThemeColor(theme::Accent, 0.6f);
    c[ImGuiCol_NavHighlight] = ThemeColor(theme::Accent);
    c[ImGuiCol_Tab] = ThemeColor(theme::Button);
    c[ImGuiCol_TabHovered] = ThemeColor(theme::ButtonHot);
    c[ImGuiCol_TabActive] = ThemeColor(theme::Accent, 0.8f);
    c[ImGuiCol_TableHeaderBg] = ThemeColor(theme::Button);
    c[ImGuiCol_TableBorderStrong] = c[ImGuiCol_TableBorderLight] = ThemeColor(theme::Separator);
    // The theme's typeface at its size; ImGui's own font where it cannot be found.
    static const ImWchar ranges[] = {0x0020, 0x017F, 0x0192, 0x0192, 0x02C6, 0x02DC, 0x2013,
                                     0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0};
    // ImGui takes the size in pixels, hence points times 96 / 72: 9 points become 12 pixels. The
    // ranges are pairs of first and last character ended by 0, and they are static because ImGui
    // keeps the pointer until it builds the font atlas. A missing face, an empty file name or a
    // failed load all fall through to the default font.
    if (std::unique_ptr<FontFace> face = FontFace::Open(theme::FontName, theme::FontPoints, false, false))
        if (!face->File().empty() &&
            io.Fonts->AddFontFromFileTTF(face->File().c_str(), float(theme::FontPoints) * 96.0f / 72.0f,
                                         nullptr, ranges))
            return;
    io.Fonts->AddFontDefault();
}

} // namespace

// Owns the window and both contexts. Its address is handed to SDL as the watch's data, so it must
// stay in place while the watch is registered. The destructor copes with a half-built object,
// which lets Create simply return on failure.
struct ImGuiWindow::Impl {
    SDL_Window *window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext *context = nullptr;
    // Stays 0 until Create has succeeded; the destructor takes 0 to mean that no watch was
    // registered.
    uint32_t window_id = 0;
    // Stays set until TakeCloseRequest reads it.
    bool close_request = false;
    bool input = false;
    bool keep = false;
    // Last kept frame as BGRA rows from the top; empty until a frame has been drawn with keep on.
    std::vector<uint8_t> shown;
    int shown_w = 0, shown_h = 0;
    // Restored at the end of a frame.
    SDL_Window *prev_window = nullptr;
    // There is room for one saved set only, so SaveCurrent and RestoreCurrent pairs must not nest.
    SDL_GLContext prev_gl = nullptr;
    ImGuiContext *prev_context = nullptr;

    // Events reach the window as SDL queues them, whoever reads the queue afterwards.
    static int Watch(void *data, SDL_Event *e) {
        Impl *self = static_cast<Impl *>(data);
        uint32_t id = 0;
        switch (e->type) {
        case SDL_WINDOWEVENT:
            id = e->window.windowID;
            if (id == self->window_id && e->window.event == SDL_WINDOWEVENT_CLOSE) self->close_request = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            id = e->key.windowID;
            break;
        case SDL_TEXTINPUT:
            id = e->text.windowID;
            break;
        case SDL_MOUSEMOTION:
            id = e->motion.windowID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            id = e->button.windowID;
            break;
        case SDL_MOUSEWHEEL:
            id = e->wheel.windowID;
            break;
        default:
            // Other event types are not passed on to ImGui.
            return 0;
        }
        if (id != self->window_id) return 0;
        // An event can arrive while another ImGui context is current, even in the middle of its
        // frame, so the switch is undone straight after the backend has taken the event.
        ImGuiContext *prev = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(self->context);
        ImGui_ImplSDL2_ProcessEvent(e);
        ImGui::SetCurrentContext(prev);
        self->input = true;
        return 0;
    }

    void SaveCurrent() {
        prev_window = SDL_GL_GetCurrentWindow();
        prev_gl = SDL_GL_GetCurrentContext();
        prev_context = ImGui::GetCurrentContext();
    }
    void RestoreCurrent() {
        // With nothing current before, the context is released instead, so this window's does not
        // stay current by accident.
        if (prev_window && prev_gl)
            SDL_GL_MakeCurrent(prev_window, prev_gl);
        else
            SDL_GL_MakeCurrent(window, nullptr);
        ImGui::SetCurrentContext(prev_context);
    }

    ~Impl() {
        // The watch goes first, so no event can reach a context that is being taken down.
        if (window_id) SDL_DelEventWatch(Watch, this);
        if (context) {
            SaveCurrent();
            // The backends free their GL objects in the current GL context and find their data
            // through the current ImGui context, so both must be this window's during shutdown.
            SDL_GL_MakeCurrent(window, gl);
            ImGui::SetCurrentContext(context);
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(context);
            // If this context was the current one, restoring it would leave ImGui pointing at
            // freed memory.
            if (prev_context == context) prev_context = nullptr;
            RestoreCurrent();
        }
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
    }
};

std::unique_ptr<ImGuiWindow> ImGuiWindow::Create(const std::string &title_utf8, int x, int y, int width,
                                                 int height, bool on_top) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
#ifdef __EMSCRIPTEN__
    // A window of its own would share the game's canvas in a page, and closing it would take the
    // game's keyboard and mouse with it: the ImGui windows are not made there.
    (void)title_utf8, (void)x, (void)y, (void)width, (void)height, (void)on_top;
    return nullptr;
#endif
    std::unique_ptr<ImGuiWindow> w(new ImGuiWindow());
    w->impl_ = std::make_unique<Impl>();
    Impl &m = *w->impl_;
    // Must come before SDL_GL_CreateContext, which makes the new context current.
    m.SaveCurrent();
#ifdef __EMSCRIPTEN__ // WebGL 2
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    // SDL reads these attributes when it makes the window and the context, so they are set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!KeepGLLibraryLoaded()) return nullptr;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    m.window = SDL_CreateWindow(title_utf8.c_str(), x, y, width, height, flags);
    if (!m.window) return nullptr;
    m.gl = SDL_GL_CreateContext(m.window);
    if (!m.gl) {
        m.RestoreCurrent();
        return nullptr;
    }
    // The swap interval set next applies to the current context.
    SDL_GL_MakeCurrent(m.window, m.gl);
    // The debug window never holds the game back waiting for the screen.
    SDL_GL_SetSwapInterval(0);
    m.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m.context);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr; // the player writes no layout file
    io.LogFilename = nullptr;
    ApplyTheme();
    const bool ok =
        ImGui_ImplSDL2_InitForOpenGL(m.window, m.gl) && ImGui_ImplOpenGL3_Init(QX_IMGUI_GLSL);
    m.RestoreCurrent();
    if (!ok) return nullptr;
    // Done last, since Watch needs a finished ImGui context and backend; after a failed start the
    // id is still 0 and the destructor leaves the watch alone.
    m.window_id = SDL_GetWindowID(m.window);
    SDL_AddEventWatch(Impl::Watch, &m);
    return w;
}

ImGuiWindow::~ImGuiWindow() = default;

void ImGuiWindow::Show() {
    SDL_ShowWindow(impl_->window);
}
void ImGuiWindow::ShowAsDialog() {
    ShowOwnWindow(impl_->window);
}
void ImGuiWindow::Hide() {
    SDL_HideWindow(impl_->window);
}
bool ImGuiWindow::Visible() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_SHOWN) != 0;
}
void ImGuiWindow::Place(int x, int y, int width, int height) {
    SDL_SetWindowSize(impl_->window, width, height);
    SDL_SetWindowPosition(impl_->window, x, y);
}
void ImGuiWindow::SetMinimumSize(int width, int height) {
    SDL_SetWindowMinimumSize(impl_->window, width, height);
}
// Size in SDL's window units; EndFrame asks for the drawable size in pixels itself.
void ImGuiWindow::ClientSize(int &width, int &height) const {
    SDL_GetWindowSize(impl_->window, &width, &height);
}

void ImGuiWindow::BeginFrame() {
    Impl &m = *impl_;
    m.SaveCurrent();
    SDL_GL_MakeCurrent(m.window, m.gl);
    ImGui::SetCurrentContext(m.context);
    // The backends go before ImGui::NewFrame because they supply the display size, time and mouse
    // state it starts from.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // From here on HasInput tells of events that came after this frame began.
    m.input = false;
}

void ImGuiWindow::EndFrame() {
    Impl &m = *impl_;
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m.window, &w, &h);
    // Framebuffer 0 is the window's own; the clear gives areas no ImGui window covers the theme's
    // window colour.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    const ImVec4 face = ThemeColor(theme::Window);
    glClearColor(face.x, face.y, face.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Kept for screenshots: the rows come bottom first from GL.
    if (m.keep && w > 0 && h > 0) {
        // Read before the swap, after which the back buffer's contents are undefined. The loop
        // turns the rows over: with h = 3, row 0 of shown comes from row 2 of the read, row 1 from
        // row 1 and row 2 from row 0.
        m.shown.resize(size_t(w) * size_t(h) * 4);
        std::vector<uint8_t> rows(m.shown.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        const size_t stride = size_t(w) * 4;
        for (int r = 0; r < h; ++r)
            std::copy_n(rows.data() + size_t(h - 1 - r) * stride, stride,
                        m.shown.data() + size_t(r) * stride);
        m.shown_w = w;
        m.shown_h = h;
    }
    SDL_GL_SwapWindow(m.window);
#ifdef __EMSCRIPTEN__
    web::FrameShown(false);
#endif
    m.RestoreCurrent();
}

bool ImGuiWindow::LetterPressed(char letter) {
    // Takes capitals only; anything else counts as not pressed.
    if (letter < 'A' || letter > 'Z') return false;
    // Scancodes for A to Z are consecutive, so 'C' is SDL_SCANCODE_A + 2. They name key positions,
    // not the letters of the user's layout. The false leaves out key repeats, so a held key counts
    // once.
    return ImGui::IsKeyPressed(SDL_SCANCODE_A + (letter - 'A'), false);
}

bool ImGuiWindow::DeletePressed() {
    return ImGui::IsKeyPressed(SDL_SCANCODE_DELETE, false);
}

void ImGuiWindow::KeepFrames(bool on) {
    impl_->keep = on;
}

bool ImGuiWindow::ReadShown(std::vector<uint8_t> &bgra, int &width, int &height) const {
    // Without a kept frame the outputs are left untouched. Switching KeepFrames off does not drop
    // the last picture, so it can still be read.
    if (impl_->shown.empty()) return false;
    bgra = impl_->shown;
    width = impl_->shown_w;
    height = impl_->shown_h;
    return true;
}

bool ImGuiWindow::TakeCloseRequest() {
    // The window's own request is reported once and cleared, while EndRequested is asked anew at
    // each call where no close was pending.
    const bool r = impl_->close_request;
    impl_->close_request = false;
    return r || EndRequested();
}

bool ImGuiWindow::HasInput() const {
    return impl_->input;
}

} // namespace qx
