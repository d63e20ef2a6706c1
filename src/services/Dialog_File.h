// The file and folder choosers: the desktop's own through its portal when one answers, else our own
// window; runs without a player answer them as cancelled at once.
#pragma once
#include <string>
#include <vector>

namespace qx {

struct FileFilter {
    std::string name;                  // Windows-1252, as the game gave it
    std::vector<std::string> patterns; // "*.txt"
};

// The filters of a text such as "Text|*.txt|All|*.*": names and patterns alternate, several patterns
// of one filter separated by ";". A name without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const std::string &text);
// True when the file name matches one of the filter's patterns, without regard to case; "*.*" and a
// filter without patterns match every name.
bool FilterMatches(const FileFilter &filter, const std::string &name);

enum class FileChooserKind { Open, Save, Folder };

struct FileChooserRequest {
    FileChooserKind kind = FileChooserKind::Open;
    std::string title;        // Windows-1252
    std::string filter;       // the game's filter text
    std::string name;         // the name offered (Save), a game file name
    std::string start_folder; // a game folder name; empty: the current directory
};

// The chosen host path as a game file name (Windows-1252), or "" when cancelled. The current
// directory is the same afterwards, and the keyboard and mouse state are cleared.
std::string ChooseFile(const FileChooserRequest &request);

} // namespace qx

#include <functional>

namespace qx {

class CBitmap32;

// Shows a window of ours drawn with Dear ImGui in the middle of the screen and runs frame once per
// frame, inside a window that fills it, until frame returns true or the player closes the window
// (false). A width or height of 0 sizes the window to what frame draws. The window appears only
// once its first picture is drawn. False at once when no such window can be made. With last_shown,
// the last picture the window showed is kept there (screenshots, tests).
bool RunImGuiChooser(const std::string &title_utf8, int width, int height, const std::function<bool()> &frame,
                     CBitmap32 *last_shown = nullptr);

// The OK and Cancel buttons at the end of a chooser, within its frame. Enter answers OK unless the
// keyboard focus is on Cancel; Escape answers Cancel.
enum class ChooserAnswer { None, Ok, Cancel };
ChooserAnswer ChooserButtons();

} // namespace qx
