// TLoadForm: the loading form with its picture, progress bars and phase caption. The form is
// composed into a picture here and shown through a platform window.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <memory>
#include <string>

namespace qx {

class FormWindow;
struct GameSettingsBlock;

struct LoadFormLayout {
    int client_width = 332, client_height = 92;
    bool bars_visible = false;
    bool label_visible = false;
    bool stretch_full = false;
    int bar_left = 24;
    int empty_top = 0, empty_width = 0, empty_height = 20;
    int full_top = 0, full_width = 0, full_height = 16;
    int label_top = 0;
    int key_color = -1; // 0xRRGGBB of the transparent colour, or -1
    int alpha = 255;
};

// Filled width of the bar: percent of the empty bar's width, rounded half to even.
int ProgressWidth(int percent, int empty_width);

class TLoadForm {
public:
    TLoadForm();
    ~TLoadForm();
    // Takes the pictures over from the settings (they are freed there) and shows the form.
    void Show(GameSettingsBlock &settings, bool show_caption);
    void SetProgress(int percent, const std::string &caption);
    void Hide();

    const LoadFormLayout &Layout() const { return layout_; }
    const std::string &Caption() const { return caption_; }
    // The form as it looks now.
    CBitmap32 Compose() const;
    // Rows [top, top + height) of the form as it looks now.
    CBitmap32 ComposeRows(int top, int height) const;

private:
    LoadFormLayout layout_;
    std::unique_ptr<CBitmap32> image_, empty_bar_, full_bar_;
    std::string caption_;
    std::unique_ptr<FormWindow> window_;
    bool shown_ = false;
    bool presented_ = false; // the whole form was shown once: later progress redraws only the bars
};

} // namespace qx
