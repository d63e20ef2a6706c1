// Start-up sequence, loading phases and shutdown.
#include "runner/Runner_Form.h"

#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_Signal.h"
#include "platform/Platform_Window.h"
#include "runner/Load_Form.h"
#include "runner/Runner_DumpCode.h"
#include "runner/Runner_Load.h"

#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace qx {

namespace {
std::array<std::function<bool()>, size_t(StartupPhase::Count)> &Handlers() {
    static std::array<std::function<bool()>, size_t(StartupPhase::Count)> handlers;
    return handlers;
}
} // namespace

bool RunPhase(StartupPhase phase) {
    const auto &h = Handlers()[size_t(phase)];
    return !h || h();
}

namespace {

TLoadForm &LoadForm() {
    static TLoadForm form;
    return form;
}

CStream &ProgramStream() {
    static CStream stream;
    return stream;
}
bool g_program_read = false;

bool ParseInt64(const char *text, int64_t &out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end) return false;
    out = v;
    return true;
}

// A name stored in the game data must name a file in the extraction folder, nothing else.
bool IsPlainFileName(const std::string &name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

bool HasContainer(const CStream &s) {
    if (s.Size() < GameDataOffset + 4) return false;
    const uint8_t *p = s.Bytes().data() + GameDataOffset;
    int32_t magic =
        int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return magic == ContainerMagic;
}

std::string ProgramName(const char *argv0) {
    const char *slash = argv0 ? std::strrchr(argv0, '/') : nullptr;
    return slash ? slash + 1 : argv0 && *argv0 ? argv0 : "qxrun";
}

void SaveBlock(const std::string &path, const std::vector<uint8_t> &bytes) {
    CStream out(bytes);
    if (!out.SaveToFile(path)) throw StreamError("Cannot write " + path);
}
} // namespace

AutomationOptions &Automation() {
    static AutomationOptions options;
    return options;
}

void ReadAutomationOptions() {
    AutomationOptions &a = Automation();
    int64_t v;
    if (ParseInt64(std::getenv("QX_MAX_STEPS"), v) && v >= 0) a.max_steps = v;
    const char *nw = std::getenv("QX_NO_WAIT");
    a.no_wait = nw && std::strcmp(nw, "1") == 0;
    if (ParseInt64(std::getenv("QX_SEED"), v)) {
        a.has_seed = true;
        a.seed = uint32_t(uint64_t(v));
    }
}

void SetPhaseHandler(StartupPhase phase, std::function<bool()> handler) {
    Handlers()[size_t(phase)] = std::move(handler);
}

StartupState &Startup() {
    static StartupState state;
    return state;
}

bool LoadGameFile() {
    StartupState &st = Startup();
    CStream &file = ProgramStream();
    if (!g_program_read) {
        ShowMessage(MsgCannotRead);
        return false;
    }
    GameData &g = Game();
    std::unique_ptr<CStream> main_block;
    std::string failure = ReadContainer(file, g, main_block);
    if (!failure.empty()) {
        ShowMessage(failure);
        return false;
    }
    // The graphics extension library of the original format has nothing to bind here: the block
    // is written out as the format asks, and our own drawing layer stands in for it.
    SaveBlock(TempDirectory() + "/" + (IsPlainFileName(g.extension_name) ? g.extension_name : "D3DX8.dll"),
              g.extension_bytes);
    g.extension_bytes.clear();
    st.remove_extracted = g.remove_extracted;
    st.ExtractedFiles.clear();
    const std::string folder = g.extract_folder != 0 ? TempDirectory() : CurrentDirectory();
    for (EmbeddedFile &f : g.files) {
        if (!IsPlainFileName(f.name)) throw StreamError("Embedded file name is not a plain name");
        std::string path = folder + "/" + HostPath(f.name);
        if (g.overwrite_files || !PathExists(path)) {
            // A folder the player cannot write to (a game installed read-only) is no fault of the
            // game file: the game starts without the file, and the user is told which one is missing.
            if (!WriteWholeFile(path, f.bytes.data(), f.bytes.size())) {
                const int error = errno;
                RemoveFile(path);
                std::fprintf(stderr, "quillex: cannot extract the file %s into the folder %s: %s\n",
                             HostPath(f.name).c_str(), folder.c_str(), std::strerror(error));
                std::fflush(stderr);
                f.bytes.clear();
                continue;
            }
        }
        st.ExtractedFiles.push_back(path);
        f.bytes.clear();
        f.bytes.shrink_to_fit();
    }
    // The program file is no longer needed once the main block is out of it.
    file.Clear();
    file.Bytes().shrink_to_fit();

    LoadHooks hooks;
    hooks.after_settings = [&g] { LoadForm().Show(g.settings, g.DebugEnabled); };
    hooks.progress = [](int percent, const char *caption) { LoadForm().SetProgress(percent, caption); };
    failure = ReadMainBlock(*main_block, g, hooks);
    if (!failure.empty()) {
        ShowMessage(failure);
        return false;
    }
    TreatUninitializedAsZero = g.settings.TreatUninitializedAsZero;
    ErrorOptions() = ErrorSettings{g.settings.DisplayErrors, g.settings.WriteErrors, g.settings.AbortOnError};
    return true;
}

void SetProcessPriority(int priority) {
    // Raising the priority needs rights a player rarely has; a refusal changes nothing.
    if (priority == 1)
        setpriority(PRIO_PROCESS, 0, -5);
    else if (priority == 2)
        setpriority(PRIO_PROCESS, 0, -10);
}

bool PrepareGame() {
    TLoadForm &form = LoadForm();
    SetProcessPriority(Game().settings.Priority);
    if (!RunPhase(StartupPhase::DefineConstants)) {
        ShowMessage("Failed to define the constants.");
        return false;
    }
    struct Row {
        int progress;
        const char *caption;
        StartupPhase phase;
        const char *failure;
    };
    static const Row rows[] = {
        {50, "Compiling time line actions", StartupPhase::CompileTimeLines,
         "Failed to compile the actions in the time lines."},
        {60, "Compiling scripts", StartupPhase::CompileScripts, "Failed to compile the scripts."},
        {70, "Compiling object actions", StartupPhase::CompileObjects,
         "Failed to compile the actions in the objects."},
    };
    for (const Row &r : rows) {
        form.SetProgress(r.progress, r.caption);
        if (!RunPhase(r.phase)) {
            ShowMessage(r.failure);
            return false;
        }
    }
    form.SetProgress(80, "Preparing sounds");
    RunPhase(StartupPhase::PrepareSounds); // never fails the start-up
    form.SetProgress(90, "Preparing graphics");
    if (!RunPhase(StartupPhase::PrepareGraphics)) {
        RunPhase(StartupPhase::ShutdownSound);
        return false;
    }
    if (!RunPhase(StartupPhase::AttachInput)) {
        RunPhase(StartupPhase::ReleaseGraphics);
        RunPhase(StartupPhase::ShutdownSound);
        return false;
    }
    form.SetProgress(100, "Ready");
    form.Hide();
    return true;
}

bool RunGame() {
    try {
        if (!LoadGameFile()) return false;
    } catch (const std::exception &) {
        ShowMessage(MsgCorrupted);
        return false;
    }
    try {
        if (!PrepareGame()) return false;
        if (Game().DebugEnabled) RunPhase(StartupPhase::ShowDebugWindow);
        // Asked to end while loading: the game never starts, so there is nothing to end.
        if (EndRequested()) return true;
        RunPhase(StartupPhase::PlayGame);
        if (Game().DebugEnabled) RunPhase(StartupPhase::DebugWindowLoop);
        return true;
    } catch (const std::exception &) {
        ShowMessage(MsgUnexpected);
        return false;
    }
}

void FinishGame() {
    RunPhase(StartupPhase::ReleaseGraphics);
    RunPhase(StartupPhase::ShutdownSound);
    StartupState &st = Startup();
    if (st.remove_extracted)
        for (const std::string &f : st.ExtractedFiles)
            RemoveFile(f);
}

namespace {
// Process-wide settings a long-running player needs, made before any thread starts.
void PrepareProcess() {
    // A file-size limit makes a write fail with EFBIG, reported like any other failed write,
    // instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
#if defined(M_ARENA_MAX)
    // The drawing and sound libraries run threads of their own; with an allocator arena per
    // contending thread, the game thread's images and textures wander between arenas whose free
    // memory it never reuses, and a game that makes and frees pictures every step grows without
    // bound. Two arenas keep that memory in use again.
    mallopt(M_ARENA_MAX, 2);
#endif
}
} // namespace

int RunnerMain(int argc, char **argv) {
    PrepareProcess();
    StartupState &st = Startup();
    CatchEndSignals();
    ReadAutomationOptions();
    IsNonInteractive(); // decided once, before any window exists

    // The game data is in the program's own file, or else in the file named by the first argument.
    int first_param = 1;
    st.game_file = ProgramFileName();
    CStream &file = ProgramStream();
    g_program_read = file.LoadFromFile(st.game_file);
    if ((!g_program_read || !HasContainer(file)) && argc >= 2) {
        st.game_file = argv[1];
        first_param = 2;
        g_program_read = file.LoadFromFile(st.game_file);
        // The message box keeps its fixed text; the name and the reason go to standard error.
        if (!g_program_read)
            std::fprintf(stderr, "%s: cannot read %s: %s\n", ProgramName(argv[0]).c_str(), argv[1],
                         std::strerror(errno));
    } else if (g_program_read && !HasContainer(file)) {
        std::fprintf(stderr,
                     "usage: %s GAME [ARGUMENT...]\nruns the game file GAME; a game file runs itself\n",
                     ProgramName(argv[0]).c_str());
    }
    st.parameters.push_back(st.game_file);
    for (int i = first_param; i < argc; ++i)
        st.parameters.push_back(argv[i]);

    CreateTempDirectory();
    std::atexit(RemoveTempDirectory);
    // --dump-code after the game file lists the compiled code instead of playing.
    if (st.parameters.size() > 1 && st.parameters[1] == "--dump-code") return DumpGameCode() ? 0 : 1;
    StartVideo();
    bool ok = RunGame();
    if (ok) FinishGame();
    LoadForm().Hide();
    SaveScreenshotIfAsked();
    // The video system is not shut down: the process ends here, and the drivers it loaded stay
    // mapped so that leak reports of the sanitizer builds can name them.
    RemoveTempDirectory();
    // A run ended by a signal says so in its status, as a shell expects.
    if (EndRequested()) return 128 + EndSignal();
    return ok ? 0 : 1;
}

} // namespace qx
