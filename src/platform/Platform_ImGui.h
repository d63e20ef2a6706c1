// A second top-level window whose contents are drawn with Dear ImGui, over SDL2 and OpenGL 3: the
// debug window and the tool windows the player owns. Between BeginFrame and EndFrame the caller
// builds its widgets with the ImGui functions; the window keeps its own GL context and gives the
// game's back when a frame is done.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

namespace qx {

class ImGuiWindow {
public:
    // A hidden window of that client size at (x, y) on the screen; nullptr without a video system.
    static std::unique_ptr<ImGuiWindow> Create(const std::string &title_utf8, int x, int y, int width,
                                               int height, bool on_top);
    ~ImGuiWindow();
    ImGuiWindow(const ImGuiWindow &) = delete;
    ImGuiWindow &operator=(const ImGuiWindow &) = delete;

    void Show();
    // Shows the window as a dialog of the game window: above it, raised and holding the keyboard focus.
    void ShowAsDialog();
    void Hide();
    bool Visible() const;
    // Moves the window's client area to (x, y) on the screen and gives it that size.
    void Place(int x, int y, int width, int height);
    // Minimum client size the user can give the window.
    void SetMinimumSize(int width, int height);
    void ClientSize(int &width, int &height) const;

    // Starts a frame: this window's ImGui context becomes current, with the input it received.
    void BeginFrame();
    // Draws the frame and shows it; the GL context and ImGui context current before BeginFrame are
    // current again afterwards.
    void EndFrame();
    // Keeps a copy of every frame shown (screenshots, tests); off by default, as reading it back costs.
    void KeepFrames(bool on);
    // The last frame shown while frames are kept, as BGRA rows from the top.
    bool ReadShown(std::vector<uint8_t> &bgra, int &width, int &height) const;

    // The user asked to close the window (it stays open until the caller hides it). Reading clears it.
    bool TakeCloseRequest();
    // Input reached the window since the last frame: a caller waiting for the user can sleep until then.
    bool HasInput() const;

    // Within a frame: the letter key (A ... Z) or the Delete key went down in this frame.
    static bool LetterPressed(char letter);
    static bool DeletePressed();

private:
    ImGuiWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qx
