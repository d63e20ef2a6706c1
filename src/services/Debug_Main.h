// The debug window's state and actions, apart from how it is drawn: the run controls, the watch
// list, executing code, the room speed, the information windows and the refresh after each step.
#pragma once
#include "code/Code_Main.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qx {

constexpr int MaxLocalWindows = 100;
inline constexpr const char *DebugCompileError = "COMPILE ERROR";

// An information window: a title and a read-only text.
struct TDebugInfoForm {
    std::string title;
    bool shown = false;
    std::string text;
};

// A local-variables window remembers an instance id or an object name.
struct RLocalWindow {
    TDebugInfoForm form;
    int32_t id = -1;
    std::string object_name;
};

struct RWatch {
    std::string expression;
    std::string value;
    std::unique_ptr<CCode> code; // compiled on first use; nullptr when it does not compile
    bool tried = false;
};

class TDebugForm {
public:
    // The debug window is on screen: only then does Refresh do anything.
    bool visible = false;
    // Status panels: frames per second, instances, the instance under the mouse.
    std::array<std::string, 3> panels;
    std::vector<RWatch> watches; // the grid's empty last row is not stored
    std::string last_code;       // offered again by Execute Code
    TDebugInfoForm global{"Global Variables", false, ""};
    TDebugInfoForm instances{"All Instances", false, ""};
    TDebugInfoForm messages{"Messages", false, ""};
    std::array<RLocalWindow, MaxLocalWindows> locals;

    // Which run controls are enabled, by the state of the main loop.
    static bool CanRun(); // also Step
    static bool CanPause();
    static bool CanRestart(); // also Stop
    // Requests a restart, and runs on when paused.
    static void Restart();

    // Watches: a non-empty expression becomes a new row; change edits row i (or adds when i is the
    // empty last row); delete removes a row.
    void WatchAdd(const std::string &expression);
    void WatchChange(int row, const std::string &expression);
    void WatchDelete(int row);
    void WatchClear();
    // Appends the lines of a text file as expressions; writes them one per line. False on failure.
    bool WatchLoad(const std::string &path);
    bool WatchSave(const std::string &path) const;

    // Compiles the text as a statement block and runs it with a fresh blank instance; false with
    // the text remembered either way when it does not compile.
    bool ExecuteCode(const std::string &text);
    // An integer answer becomes the room speed; false (speed unchanged) otherwise.
    static bool SetSpeed(const std::string &answer);
    // Opens a local-variables window for an instance id or an object name: the first closed slot;
    // -1 when all are open.
    int ShowLocal(const std::string &entered);

    // The status panels, the watch values and the text of every information window shown.
    void Refresh();
    // The collected debug messages, each followed by an empty line.
    static std::string MessagesText();

    void Reset();

private:
    void RefreshWatch(RWatch &w);
};
TDebugForm &DebugForm();

// The lines of the information windows (used by Refresh).
std::string GlobalVariablesText();
std::string LocalVariablesText(int32_t id, const std::string &object_name);
std::string AllInstancesText();

} // namespace qx
