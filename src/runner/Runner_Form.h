// The spine of a run: program entry, load, compile and prepare phases with their progress,
// the hand-over to the main loop, and the end of the run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx {

// Controls for automation, read from the environment at start.
struct AutomationOptions {
    int64_t max_steps = -1; // QX_MAX_STEPS: end the game after this many steps
    bool no_wait = false;   // QX_NO_WAIT=1: no frame wait
    bool has_seed = false;  // QX_SEED=N: seed of the random generator at every game start
    uint32_t seed = 0;
};
AutomationOptions &Automation();
void ReadAutomationOptions();

// The phases of preparing the game that belong to subsystems; each subsystem installs its own
// handler from its own file. A phase without a handler is skipped.
enum class StartupPhase {
    DefineConstants,
    CompileTimeLines,
    CompileScripts,
    CompileObjects,
    PrepareSounds,
    PrepareGraphics,
    AttachInput,
    PlayGame,
    ShowDebugWindow,
    DebugWindowLoop, // after PlayGame in debug mode: serves a paused game until it runs on or stops
    ShutdownSound,
    ReleaseGraphics,
    Count
};
// A handler returns false when the phase failed (it has shown its own messages where it has any).
void SetPhaseHandler(StartupPhase phase, std::function<bool()> handler);
// Runs a phase's handler; true when it succeeded or the phase has no handler.
bool RunPhase(StartupPhase phase);

// Start-up state held for the whole run.
struct StartupState {
    std::vector<std::string> ExtractedFiles;
    bool remove_extracted = false;
    std::string game_file;               // the file the game data was read from
    std::vector<std::string> parameters; // parameter 0 is the game file
};
StartupState &Startup();

bool RunGame();
bool LoadGameFile();
bool PrepareGame();
void SetProcessPriority(int priority);
void FinishGame();

// The player's entry: returns the process exit status.
int RunnerMain(int argc, char **argv);

} // namespace qx
