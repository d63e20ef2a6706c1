// The file and folder choosers: filters, the portal request and our own chooser window.
#include "services/Dialog_File.h"

#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_ImGui.h"
#include "platform/Platform_Portal.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"
#include "world/Input_Record.h"

#include <fnmatch.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace qx {

namespace {
// Turns a request for a file or folder into a path the player picked. ChooseFile parses the filter
// text and asks the desktop's portal; only when that is unavailable does OwnChooser draw a list of
// its own. OwnChooser supplies just the content of a frame, while RunImGuiChooser owns the window
// and repeats that frame until it reports an end. Game text comes in as Windows-1252, is handled
// as UTF-8 on the host side and is converted back on return. An empty result stands for every way
// of not choosing.
constexpr size_t MaxListed = 20000; // entries of one folder listed by our chooser

// Cuts spaces and tabs only. Text of nothing else returns early, because substr would throw on a
// start of npos. For "  *.txt " a is 2 and b is 6, so 5 characters remain.
std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string ToHost(const std::string &cp1252) {
    return Cp1252ToUtf8(cp1252);
}

struct Listed {
    std::string name; // UTF-8
    bool folder = false;
};

// The folder's subfolders and, unless only folders are wanted, its files the filter lets through;
// folders first, each part in name order.
std::vector<Listed> ListFolder(const fs::path &dir, const FileFilter *filter, bool folders_only) {
    std::vector<Listed> out;
    // With an error code the iterator does not throw: a folder that cannot be opened gives an
    // empty list, and an error on the way ends the list with what was read so far.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end && out.size() < MaxListed;
         it.increment(ec)) {
        // Kept apart from ec, which ends the loop: an entry whose kind cannot be read is treated
        // as a file and the listing goes on.
        std::error_code ec2;
        const bool folder = it->is_directory(ec2);
        const std::string name = it->path().filename().string();
        // Folders bypass the filter so that the player can still enter them. Patterns are
        // Windows-1252, so the name is converted before matching; one that has no such form is
        // matched as it is.
        if (!folder &&
            (folders_only || (filter && !FilterMatches(*filter, Utf8ToCp1252(name).value_or(name)))))
            continue;
        out.push_back({name, folder});
    }
    // Names compare byte by byte, so capitals precede small letters: "Zeta" comes before "alpha".
    std::sort(out.begin(), out.end(), [](const Listed &a, const Listed &b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
    return out;
}

// Our own chooser: the folder's entries, a name field for files, the filters and OK / Cancel.
std::string OwnChooser(const FileChooserRequest &r, const std::vector<FileFilter> &filters, fs::path dir) {
    const bool folders = r.kind == FileChooserKind::Folder;
    std::string name = r.kind == FileChooserKind::Save ? ToHost(r.name) : std::string();
    // Both are indexes. selected belongs to the current list, with -1 for no entry, and must be
    // reset whenever the list is read anew.
    int filter = 0, selected = -1;
    std::vector<Listed> list;
    // Changing dir or filter only sets this flag. The folder is read at the start of the next
    // frame, so the list is never replaced while the drawing loop still refers to its entries.
    bool relist = true;
    std::string chosen;
    // Returns true when the chooser may close, with chosen filled in. For folders this is the
    // selected subfolder or, with none selected, the folder being shown.
    auto accept = [&]() {
        if (folders) {
            chosen = (selected >= 0 ? dir / list[size_t(selected)].name : dir).string();
            return true;
        }
        if (name.empty()) return false;
        // A typed absolute path ignores the folder shown; "a.txt" is taken within it.
        const fs::path p = fs::path(name).is_absolute() ? fs::path(name) : dir / name;
        std::error_code ec;
        if (fs::is_directory(p, ec)) { // a folder typed or picked: open it
            dir = p;
            name.clear();
            relist = true;
            return false;
        }
        // A file to open must exist, otherwise the chooser stays up; a file to save may be new.
        if (r.kind == FileChooserKind::Open && !fs::exists(p, ec)) return false;
        chosen = p.string();
        return true;
    };
    const bool done = RunImGuiChooser(ToHost(r.title), 560, 420, [&]() {
        if (relist) {
            list = ListFolder(dir, filters.empty() ? nullptr : &filters[size_t(filter)], folders);
            selected = -1;
            relist = false;
        }
        // The parent of the root is the root itself, so there the button does nothing.
        if (ImGui::Button("Up") && dir.has_parent_path() && dir.parent_path() != dir) {
            dir = dir.parent_path();
            relist = true;
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(dir.string().c_str());
        // Rows kept free under the list: one for the buttons, and for files two more for the name
        // and the type. The negative child height below means all the remaining space except this
        // much.
        const float below = ImGui::GetFrameHeightWithSpacing() * (folders ? 1.0f : 3.0f);
        bool finish = false;
        if (ImGui::BeginChild("entries", ImVec2(0, -below), true)) {
            // The clipper submits only the rows in view, so a folder with thousands of entries
            // does not slow each frame.
            ImGuiListClipper clip;
            clip.Begin(int(list.size()));
            while (clip.Step())
                for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
                    const Listed &e = list[size_t(i)];
                    // ImGui hides what follows "##" but includes it in the widget's identity.
                    // Folder "maps" at index 3 has the label "[maps]##3" and shows as "[maps]".
                    const std::string label =
                        (e.folder ? "[" + e.name + "]" : e.name) + "##" + std::to_string(i);
                    if (ImGui::Selectable(label.c_str(), selected == i,
                                          ImGuiSelectableFlags_AllowDoubleClick)) {
                        selected = i;
                        if (!e.folder) name = e.name;
                        if (ImGui::IsMouseDoubleClicked(0)) {
                            if (e.folder) {
                                dir /= e.name;
                                relist = true;
                            } else {
                                // The first click's branch has just copied the entry's name, so
                                // accept works on the file under the mouse.
                                finish = accept();
                            }
                        }
                    }
                }
        }
        // EndChild is due even when BeginChild returned false, unlike EndCombo, which is called
        // only for an open combo.
        ImGui::EndChild();
        if (!folders) {
            ImGui::InputText("Name", &name);
            if (!filters.empty()) {
                const std::string current = Cp1252ToUtf8(filters[size_t(filter)].name);
                if (ImGui::BeginCombo("Type", current.c_str())) {
                    for (size_t i = 0; i < filters.size(); ++i)
                        if (ImGui::Selectable(
                                (Cp1252ToUtf8(filters[i].name) + "##" + std::to_string(i)).c_str(),
                                int(i) == filter)) {
                            filter = int(i);
                            relist = true;
                        }
                    ImGui::EndCombo();
                }
            }
        }
        switch (ChooserButtons()) {
        case ChooserAnswer::Ok:
            // A double click may have accepted already in this frame; accept is then not run
            // again.
            finish = finish || accept();
            break;
        case ChooserAnswer::Cancel:
            // Clears a path that a double click in the same frame may have stored, so that Cancel
            // wins.
            chosen.clear();
            return true;
        case ChooserAnswer::None:
            break;
        }
        return finish;
    });
    return done ? chosen : std::string();
}

const char *KindWord(FileChooserKind k) {
    switch (k) {
    case FileChooserKind::Open:
        return "open file";
    case FileChooserKind::Save:
        return "save file";
    case FileChooserKind::Folder:
        return "folder";
    }
    return "";
}
} // namespace

std::vector<FileFilter> ParseFileFilter(const std::string &text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= keeps an empty last part: "All|" gives "All" and "", hence a filter without patterns,
    // which matches every name. Empty text gives no parts at all.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<FileFilter> filters;
    // Takes the parts in pairs, so an odd last name is left out: "Text|*.txt|All" yields just the
    // filter "Text".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.name = parts[i];
        size_t p = 0;
        const std::string &globs = parts[i + 1];
        // Splits "*.png; *.jpg" into two patterns without the blank; empty pieces are skipped.
        while (p <= globs.size()) {
            size_t q = globs.find(';', p);
            if (q == std::string::npos) q = globs.size();
            const std::string g = Trim(globs.substr(p, q - p));
            if (!g.empty()) f.patterns.push_back(g);
            p = q + 1;
        }
        filters.push_back(std::move(f));
    }
    return filters;
}

bool FilterMatches(const FileFilter &filter, const std::string &name) {
    if (filter.patterns.empty()) return true;
    // "*.*" is tested apart because fnmatch would demand a dot in the name and so refuse "README".
    for (const std::string &p : filter.patterns)
        if (p == "*.*" || p == "*" || fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

ChooserAnswer ChooserButtons() {
    ImGui::Separator();
    const ImVec2 size(float(theme::ButtonMinWidth), 0.0f); // as wide as the message box's buttons
    const bool ok = ImGui::Button("OK", size);
    // Applies to the item drawn last, so it must directly follow the OK button.
    ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", size);
    // Also about the last item, here Cancel, and so read before anything else is drawn.
    const bool on_cancel = ImGui::IsItemFocused();
    // Cancel is tested first and wins over OK in the same frame. The false turns key repeat off,
    // so a held key counts once.
    if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        return ChooserAnswer::Cancel;
    if (ok || (!on_cancel && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)))
        return ChooserAnswer::Ok;
    return ChooserAnswer::None;
}

bool RunImGuiChooser(const std::string &title_utf8, int width, int height, const std::function<bool()> &frame,
                     CBitmap32 *last_shown) {
    if (!StartVideo()) return false;
    const bool fit = width <= 0 || height <= 0;
    int sw = 0, sh = 0;
    ScreenSize(sw, sh);
    if (fit) { // large enough to measure the content, which ImGui limits to the window's size
        width = std::clamp(sw, 1, 1600);
        height = std::clamp(sh, 1, 1200);
    }
    // Centred on the screen, but never left of or above its origin: 560 by 420 on a screen of 1920
    // by 1080 goes to (680, 330).
    std::unique_ptr<ImGuiWindow> window = ImGuiWindow::Create(
        title_utf8, std::max(0, (sw - width) / 2), std::max(0, (sh - height) / 2), width, height, true);
    if (!window) return false;
    window->KeepFrames(last_shown != nullptr);
    // A window sized to its content is measured over two hidden frames (ImGui sizes a window on its
    // second), takes that size, and is drawn once more before it appears.
    const int hidden_frames = fit ? 3 : 1;
    bool done = false;
    for (int frames = 1; !done; ++frames) {
        ProcessMessages();
        // Leaves done false, which tells the caller that the window was closed without an answer.
        if (window->TakeCloseRequest()) break;
        window->BeginFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        if (!fit) ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##chooser", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         (fit ? ImGuiWindowFlags_AlwaysAutoResize : 0));
        done = frame();
        // Asks about the current window, so it must come before End.
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::End();
        window->EndFrame();
        // When fitting, frame 2 gives the size and frame 3 is drawn at that size and then shown.
        // With a fixed size frame 1 is shown straight away.
        if (fit && frames == hidden_frames - 1) {
            const int w = std::clamp(int(size.x), 1, std::max(1, sw)),
                      h = std::clamp(int(size.y), 1, std::max(1, sh));
            window->Place(std::max(0, (sw - w) / 2), std::max(0, (sh - h) / 2), w, h);
        }
        if (frames == hidden_frames) window->ShowAsDialog();
        // Limits the visible window to fewer than 67 frames a second; the hidden frames run
        // without a pause.
        if (!done && frames >= hidden_frames) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    if (last_shown) window->ReadShown(last_shown->pixels, last_shown->width, last_shown->height);
    window->Hide();
    return done;
}

std::string ChooseFile(const FileChooserRequest &r) {
    const std::vector<FileFilter> filters = ParseFileFilter(r.filter);
    if (IsNonInteractive() || Replaying()) {
        // Nobody to choose: show what was asked and answer as cancelled.
        std::string shown = std::string("[") + KindWord(r.kind) + "] " + r.title;
        for (const FileFilter &f : filters) {
            shown += " <" + f.name;
            for (const std::string &p : f.patterns)
                shown += " " + p;
            shown += ">";
        }
        if (!r.name.empty()) shown += " [" + r.name + "]";
        // The line is built in Windows-1252 and converted as a whole. Title "Load" with filter
        // "Text|*.txt" prints "[open file] Load <Text *.txt>".
        std::fprintf(stderr, "%s\n", Cp1252ToUtf8(shown).c_str());
        std::fflush(stderr);
        AfterDialog();
        return {};
    }
    std::error_code ec;
    // Remembered so that it can be set again after the choice, and used when the requested start
    // folder is not a directory.
    const fs::path cwd = fs::current_path(ec);
    fs::path start = r.start_folder.empty() ? cwd : fs::path(HostPath(r.start_folder));
    if (!fs::is_directory(start, ec)) start = cwd;

    PortalFileRequest p;
    p.kind = r.kind == FileChooserKind::Open   ? PortalFileRequest::Open
             : r.kind == FileChooserKind::Save ? PortalFileRequest::Save
                                               : PortalFileRequest::Folder;
    p.title = ToHost(r.title);
    for (const FileFilter &f : filters) {
        PortalFilter pf{ToHost(f.name), {}};
        for (const std::string &g : f.patterns)
            pf.globs.push_back(ToHost(g));
        p.filters.push_back(std::move(pf));
    }
    // Only the last part of the path is offered as the name; the folder travels separately in
    // current_folder.
    p.current_name = fs::path(HostPath(r.name)).filename().string();
    p.current_folder = start.string();
    std::string host;
    // Any other answer of the portal stands, so the player is not asked a second time.
    if (PortalChooseFile(p, host) == PortalAnswer::Unavailable) host = OwnChooser(r, filters, start);
    if (!cwd.empty()) fs::current_path(cwd, ec);
    AfterDialog();
    // A name the game cannot write in its own characters could not be opened by it either.
    return host.empty() ? std::string() : Utf8ToCp1252(host).value_or(std::string());
}

} // namespace qx
