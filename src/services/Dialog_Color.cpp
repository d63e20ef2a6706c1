// The colour chooser: a colour picker in a window of ours drawn with Dear ImGui.
#include "services/Dialog_Color.h"

#include "platform/Platform_Dialog.h"
#include "services/Dialog_File.h"
#include "world/Input_Record.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

namespace qx {

namespace {
constexpr float PickerLines = 18.0f; // the picker's square, in lines of text
} // namespace

ChooserAnswer ColorChooserFrame(float rgb[3]) {
    // The picker's square, its hue bar and the fields below it fill the window's width.
    const float square = ImGui::GetFontSize() * PickerLines;
    ImGui::SetNextItemWidth(square + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::GetFrameHeight());
    ImGui::ColorPicker3("##color", rgb,
                        ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_NoSidePreview |
                            ImGuiColorEditFlags_PickerHueBar);
    return ChooserButtons();
}

int ChooseColor(int default_color) {
    if (IsNonInteractive() || Replaying()) {
        std::fprintf(stderr, "[color] %d\n", default_color);
        std::fflush(stderr);
        AfterDialog();
        return -1;
    }
    // Game colours are 0xBBGGRR.
    float rgb[3] = {float(default_color & 0xFF) / 255.0f, float((default_color >> 8) & 0xFF) / 255.0f,
                    float((default_color >> 16) & 0xFF) / 255.0f};
    bool ok = false;
    const bool done = RunImGuiChooser("Color", 0, 0, [&]() {
        switch (ColorChooserFrame(rgb)) {
        case ChooserAnswer::Ok:
            return ok = true;
        case ChooserAnswer::Cancel:
            return true;
        case ChooserAnswer::None:
            break;
        }
        return false;
    });
    AfterDialog();
    if (!done || !ok) return -1;
    auto byte = [](float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    return byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16;
}

} // namespace qx
