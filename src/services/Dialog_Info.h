// THelpForm: the game information window. It shows the game's rich text in the record's colour,
// caption, border, size and place, or over the game window's client area; modal when the game is
// to pause, else it stays open while the game goes on until the player closes it.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "services/Help_Class.h"
#include "services/RichText.h"

#include <memory>
#include <optional>
#include <string>

namespace qx {

class PageWindow;

// Where the window goes and how it looks.
struct InfoPlacement {
    int left = 0, top = 0, width = 0, height = 0; // the client area on the screen
    bool border = true, sizeable = false, on_top = false;
    bool operator==(const InfoPlacement &) const = default;
};

// The window of the record on a screen of the given size: width and height limited to the screen's,
// a negative left or top centres it; no border, sizeable, or a single border.
InfoPlacement PlaceInfoWindow(const GameInformation &info, int screen_width, int screen_height);
// Inside the game window: no border, covering the client area (x, y, width, height).
InfoPlacement PlaceInfoInGameWindow(const GameInformation &info, int x, int y, int width, int height);

class THelpForm {
public:
    THelpForm();
    ~THelpForm();
    // The text load_info put in place of the game's own; false when the file cannot be read.
    bool LoadTextFile(const std::string &host_path);
    // The game information now in force: the game's record with the loaded text, if any.
    GameInformation Information() const;
    // The page as shown at a client size, scrolled down by scroll pixels (limited to the text).
    CBitmap32 Compose(int width, int height, int scroll);
    // Shows the window (show_info, F1). Non-interactive runs write the caption and the text to
    // standard error and close it at once.
    void Show();
    bool IsOpen() const { return window_ != nullptr; }
    // Serves the input of a window left open while the game runs.
    void Serve();
    void Close();

private:
    const RichDocument &Document();
    int MaxScroll(int width, int height);
    // One event's effect; false when the window is to close.
    bool Apply(int kind, int &scroll, int height);
    void Redraw();

    std::optional<std::string> loaded_text_;
    std::string parsed_text_; // the text the document was read from
    RichDocument doc_;
    bool parsed_ = false;
    // The text's height (doc_height_) laid out for the last window size asked, and its
    // paragraphs' heights at the width the text is drawn at.
    int doc_width_ = -1, doc_window_height_ = -1, doc_height_ = 0;
    std::vector<int> paragraph_heights_;
    int heights_width_ = -1; // the width paragraph_heights_ were laid out at
    std::unique_ptr<PageWindow> window_;
    int scroll_ = 0;
};
THelpForm &HelpForm();

// show_info and the F1 key: shows the window, then clears the keyboard and mouse state.
void ShowGameInformation();

} // namespace qx
