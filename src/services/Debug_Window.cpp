/*
 * Draws the debug window with Dear ImGui and turns menus, keys, buttons and typed answers into
 * calls on TDebugForm and the main loop. Run controls go to pending and answers to answered in the
 * shared DebugWindowState, and ServeDebugWindow carries them out once the frame has ended;
 * deleting and clearing watches happen at once. Calls after a game step or on opening pass false,
 * so nothing starts the game there; the paused loop passes true, and Run and Step may. A question
 * on screen keeps ServeDebugWindow looping, which holds the game until it is answered.
 */
#include "services/Debug_Window.h"

#include "platform/Platform_Dialog.h"
#include "platform/Platform_ImGui.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Form.h"
#include "services/Debug_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace qx {

namespace {

// What a question on screen is asking for.
enum class QuestionKind {
    None,
    WatchAdd,
    WatchChange,
    Execute,
    Speed,
    ShowLocal,
    Load,
    Save,
    // Follows Save when the file exists; the path waits in save_path, because this question has no
    // text answer of its own.
    ConfirmOverwrite
};

struct RQuestion {
    QuestionKind kind = QuestionKind::None;
    std::string caption, prompt;
    std::string answer; // UTF-8 while on screen
    int row = -1;
    // Set once OpenPopup has been called, which must happen once per question and not each frame.
    bool opened = false;
};

struct DebugWindowState {
    std::unique_ptr<ImGuiWindow> window;
    DebugAction pending = DebugAction::None;
    RQuestion question;
    std::string save_path; // waiting for the overwrite answer
    // May be -1, the empty last row or a row past the end after deletions, so its users check the
    // range.
    int selected = -1;
    std::string notice; // a message of the last action (a file that failed)
    // An answered question, acted on once the frame is drawn: acting may run game code, which must
    // not run while the debug window's GL context is current.
    RQuestion answered;
};
DebugWindowState &State() {
    static DebugWindowState state;
    return state;
}

std::string ToScreen(const std::string &cp1252) {
    return Cp1252ToUtf8(cp1252);
}
std::string FromScreen(const std::string &utf8) {
    std::optional<std::string> t = Utf8ToCp1252(utf8);
    return t ? *t : std::string();
}

void Ask(QuestionKind kind, const char *caption, const char *prompt, const std::string &offered,
         int row = -1) {
    State().notice.clear();
    RQuestion &q = State().question;
    // Only records the question; DrawQuestion opens it later at the level of the main window.
    // Opened inside a menu, the popup would get an ID that BeginPopupModal does not look for.
    q = RQuestion{kind, caption, prompt, ToScreen(offered), row, false};
}

// A text file name: ".txt" is added to a name without an extension.
std::string WithDefaultExtension(const std::string &name) {
    std::filesystem::path p(name);
    // "list" becomes "list.txt", while "list.dat" stays as it is.
    if (!p.has_extension()) p += ".txt";
    return p.string();
}

// Acts on one question after its frame has ended. The caller passes a copy, so a new Ask from in
// here does not change q; ServeDebugWindow sees the new question and goes on drawing.
void Answer(const RQuestion &q) {
    TDebugForm &form = DebugForm();
    DebugWindowState &st = State();
    const std::string text = FromScreen(q.answer);
    switch (q.kind) {
    case QuestionKind::WatchAdd:
        form.WatchAdd(text);
        break;
    case QuestionKind::WatchChange:
        form.WatchChange(q.row, text);
        break;
    case QuestionKind::Execute:
        if (!form.ExecuteCode(text)) ShowMessage(DebugCompileError);
        break;
    case QuestionKind::Speed:
        TDebugForm::SetSpeed(text);
        break;
    case QuestionKind::ShowLocal:
        form.ShowLocal(text);
        break;
    case QuestionKind::Load: {
        const std::string path = WithDefaultExtension(q.answer);
        if (!std::filesystem::is_regular_file(path))
            st.notice = "File not found: " + q.answer;
        else if (!form.WatchLoad(path))
            st.notice = "Cannot read " + q.answer;
        break;
    }
    case QuestionKind::Save: {
        const std::string path = WithDefaultExtension(q.answer);
        if (std::filesystem::exists(path)) {
            st.save_path = path;
            Ask(QuestionKind::ConfirmOverwrite, "Confirm Save As", "", "");
            // Set after Ask, which replaces the whole question and takes its prompt as fixed text;
            // q.answer is already UTF-8, so it needs no conversion.
            st.question.prompt = q.answer + " already exists.\nDo you want to replace it?";
            return;
        }
        if (!form.WatchSave(path)) st.notice = "Cannot write " + q.answer;
        break;
    }
    case QuestionKind::ConfirmOverwrite:
        if (!form.WatchSave(st.save_path)) st.notice = "Cannot write " + st.save_path;
        break;
    case QuestionKind::None:
        break;
    }
}

void DrawQuestion() {
    RQuestion &q = State().question;
    if (q.kind == QuestionKind::None) return;
    if (!q.opened) {
        ImGui::OpenPopup(q.caption.c_str());
        q.opened = true;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // A popup that ImGui has closed counts as cancelled; otherwise the loop in ServeDebugWindow
    // would wait for an answer that cannot come.
    if (!ImGui::BeginPopupModal(q.caption.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        q.kind = QuestionKind::None;
        return;
    }
    ImGui::TextUnformatted(q.prompt.c_str());
    bool ok = false, cancel = false;
    if (q.kind != QuestionKind::ConfirmOverwrite) {
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ok = ImGui::InputText("##answer", &q.answer, ImGuiInputTextFlags_EnterReturnsTrue);
        if (q.kind == QuestionKind::Load || q.kind == QuestionKind::Save)
            ImGui::TextDisabled("Text Files (*.txt)");
    }
    // The button stands before ok, since || would otherwise skip drawing it in the frame where
    // Enter is pressed.
    ok = ImGui::Button(q.kind == QuestionKind::ConfirmOverwrite ? "Yes" : "OK") || ok;
    ImGui::SameLine();
    cancel = ImGui::Button(q.kind == QuestionKind::ConfirmOverwrite ? "No" : "Cancel") ||
             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    if (ok || cancel) {
        ImGui::CloseCurrentPopup();
        // Copied before kind is cleared, because kind tells Answer what to do. Cancel leaves
        // answered empty, so nothing happens.
        if (ok) State().answered = q;
        q.kind = QuestionKind::None;
    }
    ImGui::EndPopup();
}

void WatchChangeSelected() {
    const TDebugForm &form = DebugForm();
    const int row = State().selected;
    if (row >= 0 && row < int(form.watches.size()))
        Ask(QuestionKind::WatchChange, "Provide an expression.", "Please type in the expression",
            form.watches[size_t(row)].expression, row);
    else
        Ask(QuestionKind::WatchAdd, "Provide an expression.", "Please type in the expression", "");
}

// Menu items and shortcuts share these.
void RunMenu() {
    // The key texts in the menus are labels only; Shortcuts does the key tests. Choosing an item
    // here stores the action, and Perform carries it out after the frame.
    if (ImGui::MenuItem("Run", "Ctrl+Alt+R", false, TDebugForm::CanRun()))
        ChooseDebugAction(DebugAction::Run);
    if (ImGui::MenuItem("Pause", "Ctrl+Alt+P", false, TDebugForm::CanPause()))
        ChooseDebugAction(DebugAction::Pause);
    if (ImGui::MenuItem("Step", "Ctrl+Alt+S", false, TDebugForm::CanRun()))
        ChooseDebugAction(DebugAction::Step);
    if (ImGui::MenuItem("Restart", "Ctrl+Alt+N", false, TDebugForm::CanRestart()))
        ChooseDebugAction(DebugAction::Restart);
    if (ImGui::MenuItem("Stop", "Alt+F4", false, TDebugForm::CanRestart()))
        ChooseDebugAction(DebugAction::Stop);
}

void WatchMenu() {
    TDebugForm &form = DebugForm();
    if (ImGui::MenuItem("Add", "Ctrl+A"))
        Ask(QuestionKind::WatchAdd, "Provide an expression.", "Please type in the expression", "");
    if (ImGui::MenuItem("Change", "Ctrl+H")) WatchChangeSelected();
    // WatchDelete ignores a row out of range. selected is unchanged, so the next watch moves under
    // it and a second Delete removes that one.
    if (ImGui::MenuItem("Delete", "Delete")) form.WatchDelete(State().selected);
    if (ImGui::MenuItem("Clear", "Ctrl+C")) form.WatchClear();
    ImGui::Separator();
    if (ImGui::MenuItem("Load ...", "Ctrl+L")) Ask(QuestionKind::Load, "Load Watches", "File name", "");
    if (ImGui::MenuItem("Save ...", "Ctrl+S")) Ask(QuestionKind::Save, "Save Watches", "File name", "");
}

void AskExecute() {
    Ask(QuestionKind::Execute, "Execute some code.", "Please type in the code", DebugForm().last_code);
}
void AskSpeed() {
    Ask(QuestionKind::Speed, "Changing Game Speed.", "Please provide the new speed",
        std::to_string(CurrentRoomSettings().speed));
}
void AskLocal() {
    Ask(QuestionKind::ShowLocal, "Showing Local Variables.", "Please provide the instance id or object name.",
        "");
}

void ToolsMenu() {
    TDebugForm &form = DebugForm();
    if (ImGui::MenuItem("Execute Code ...", "Ctrl+E")) AskExecute();
    if (ImGui::MenuItem("Set Speed ...")) AskSpeed();
    ImGui::Separator();
    if (ImGui::MenuItem("Show Global Variables")) form.global.shown = true;
    if (ImGui::MenuItem("Show Instances")) form.instances.shown = true;
    if (ImGui::MenuItem("Show Messages")) form.messages.shown = true;
    if (ImGui::MenuItem("Show Local Variables")) AskLocal();
}

void Shortcuts() {
    const ImGuiIO &io = ImGui::GetIO();
    if (State().question.kind != QuestionKind::None || io.WantTextInput) return;
    TDebugForm &form = DebugForm();
    auto key = ImGuiWindow::LetterPressed;
    // Ctrl+Alt is tested first and excludes the plain Ctrl branch; otherwise Ctrl+Alt+S would ask
    // for a file to save besides stepping. Stop has no test here: closing the window reaches
    // ServeDebugWindow as a request.
    if (io.KeyCtrl && io.KeyAlt) {
        if (key('R') && TDebugForm::CanRun()) ChooseDebugAction(DebugAction::Run);
        if (key('P') && TDebugForm::CanPause()) ChooseDebugAction(DebugAction::Pause);
        if (key('S') && TDebugForm::CanRun()) ChooseDebugAction(DebugAction::Step);
        if (key('N') && TDebugForm::CanRestart()) ChooseDebugAction(DebugAction::Restart);
    } else if (io.KeyCtrl) {
        if (key('A'))
            Ask(QuestionKind::WatchAdd, "Provide an expression.", "Please type in the expression", "");
        if (key('H')) WatchChangeSelected();
        if (key('C')) form.WatchClear();
        if (key('L')) Ask(QuestionKind::Load, "Load Watches", "File name", "");
        if (key('S')) Ask(QuestionKind::Save, "Save Watches", "File name", "");
        if (key('E')) AskExecute();
    } else if (ImGuiWindow::DeletePressed()) {
        form.WatchDelete(State().selected);
    }
}

void ToolButtons() {
    auto button = [](const char *label, bool enabled, DebugAction a) {
        if (!enabled) ImGui::BeginDisabled();
        if (ImGui::Button(label)) ChooseDebugAction(a);
        if (!enabled) ImGui::EndDisabled();
        ImGui::SameLine();
    };
    button("Run", TDebugForm::CanRun(), DebugAction::Run);
    button("Pause", TDebugForm::CanPause(), DebugAction::Pause);
    button("Step", TDebugForm::CanRun(), DebugAction::Step);
    button("Restart", TDebugForm::CanRestart(), DebugAction::Restart);
    button("Stop", TDebugForm::CanRestart(), DebugAction::Stop);
    ImGui::NewLine();
}

void WatchGrid(float height) {
    TDebugForm &form = DebugForm();
    int &selected = State().selected;
    const ImGuiTableFlags flags =
        ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("WatchGrid", 2, flags, ImVec2(0, height))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Expression");
    ImGui::TableSetupColumn("Value");
    ImGui::TableHeadersRow();
    const int rows = int(form.watches.size()) + 1; // the last row is always empty
    for (int r = 0; r < rows; ++r) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const bool real_row = r < int(form.watches.size());
        // The row number makes the ID, so equal expressions do not clash; text after ## is not
        // shown, and the expression is drawn over the row instead.
        const std::string id = "##row" + std::to_string(r);
        if (ImGui::Selectable(id.c_str(), selected == r,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
            selected = r;
            if (ImGui::IsMouseDoubleClicked(0)) WatchChangeSelected();
        }
        ImGui::SameLine();
        if (real_row) ImGui::TextUnformatted(ToScreen(form.watches[size_t(r)].expression).c_str());
        ImGui::TableSetColumnIndex(1);
        if (real_row) ImGui::TextUnformatted(ToScreen(form.watches[size_t(r)].value).c_str());
    }
    ImGui::EndTable();
}

void StatusBar() {
    const TDebugForm &form = DebugForm();
    const float widths[3] = {60, 60, 200};
    float x = ImGui::GetCursorPosX();
    for (int i = 0; i < 3; ++i) {
        ImGui::SetCursorPosX(x);
        ImGui::TextUnformatted(form.panels[size_t(i)].c_str());
        ImGui::SameLine();
        x += widths[i];
    }
    ImGui::NewLine();
}

// An information window; closing it hides it.
void InfoWindow(TDebugInfoForm &info, const std::string &text, int index) {
    if (!info.shown) return;
    ImGui::SetNextWindowSize(ImVec2(300, 320), ImGuiCond_FirstUseEver);
    // New windows cascade by 16 pixels and start over after ten: index 3 opens at 68, 108, and so
    // does index 13.
    ImGui::SetNextWindowPos(ImVec2(20.0f + 16.0f * float(index % 10), 60.0f + 16.0f * float(index % 10)),
                            ImGuiCond_FirstUseEver);
    // The index keeps windows with equal titles apart, such as two for the same object.
    const std::string id = ToScreen(info.title) + "##info" + std::to_string(index);
    // End is called whatever Begin returns, as ImGui demands. The close button clears shown, which
    // frees a local window's slot for ShowLocal.
    if (ImGui::Begin(id.c_str(), &info.shown)) ImGui::TextUnformatted(ToScreen(text).c_str());
    ImGui::End();
}

void DrawForm() {
    TDebugForm &form = DebugForm();
    int w = 0, h = 0;
    State().window->ClientSize(w, h);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(w), float(h)));
    // NoBringToFrontOnFocus keeps this full-size window behind the information windows when it is
    // clicked.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_MenuBar |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin("Debug Information", nullptr, flags);
    if (ImGui::BeginMenuBar()) {
        if (ImGui::BeginMenu("Run")) {
            RunMenu();
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Watch")) {
            WatchMenu();
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Tools")) {
            ToolsMenu();
            ImGui::EndMenu();
        }
        ImGui::EndMenuBar();
    }
    ToolButtons();
    // Reserves one line for the status bar and a second when there is a notice; the grid takes the
    // rest, but at least 60 pixels.
    const float status_height = ImGui::GetFrameHeightWithSpacing() * (State().notice.empty() ? 1.0f : 2.0f);
    WatchGrid(std::max(60.0f, ImGui::GetContentRegionAvail().y - status_height));
    if (!State().notice.empty()) {
        ImGui::TextUnformatted(State().notice.c_str());
    }
    StatusBar();
    // Runs before DrawQuestion, so a question asked by a key opens in this frame, and a key that
    // closes a question is not taken as a shortcut in the same frame.
    Shortcuts();
    DrawQuestion();
    ImGui::End();

    InfoWindow(form.global, form.global.text, 0);
    InfoWindow(form.instances, form.instances.text, 1);
    // The messages are joined only while their window is shown, and at each frame, so it is
    // current without Refresh.
    if (form.messages.shown) InfoWindow(form.messages, TDebugForm::MessagesText(), 2);
    for (int i = 0; i < MaxLocalWindows; ++i) {
        RLocalWindow &l = form.locals[size_t(i)];
        InfoWindow(l.form, l.form.text, 3 + i);
    }
}

// Performs the chosen action. Run and Step run the game from here, so they wait for a frame that
// is not itself inside a step.
void Perform(bool may_run) {
    DebugWindowState &st = State();
    const DebugAction a = st.pending;
    const bool runs =
        a == DebugAction::Run || a == DebugAction::Step || (a == DebugAction::Restart && Paused);
    // pending stays set, so a choice made while a step is being served waits for the call from the
    // paused loop.
    if (runs && !may_run) return;
    // Cleared before acting: PlayGame and StepOnce run steps that serve this window again, and a
    // Pause chosen there must neither be lost nor find the old action still waiting.
    st.pending = DebugAction::None;
    switch (a) {
    case DebugAction::Run:
        // The state may have changed since the choice, so each action is tested again.
        if (TDebugForm::CanRun()) PlayGame();
        break;
    case DebugAction::Pause:
        if (TDebugForm::CanPause()) PauseGame();
        break;
    case DebugAction::Step:
        if (TDebugForm::CanRun()) StepOnce();
        break;
    case DebugAction::Restart:
        TDebugForm::Restart();
        break;
    case DebugAction::Stop:
        if (Running) StopGame();
        break;
    case DebugAction::None:
        break;
    }
}

bool ShowDebugWindowPhase() {
    // A run nobody watches gets no debug window.
    if (IsNonInteractive()) return true;
    OpenDebugWindow();
    return true;
}

// While the game is paused the debug window is all that runs: it is served on the refresh timer's
// period until the game runs on (served then after every step) or stops.
bool DebugWindowLoopPhase() {
    DebugWindowState &st = State();
    while (st.window && Running && Paused) {
        // No steps run while paused, so the loop must refresh the values itself; code executed
        // from the window can change them.
        DebugForm().Refresh();
        ServeDebugWindow(true);
        if (Running && Paused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CloseDebugWindow();
    return true;
}

void RefreshAfterStep() {
    DebugForm().Refresh();
    // Passes false because this is called from within a step, and starting the game here would
    // nest one run in another.
    if (State().window) ServeDebugWindow(false);
}

// Initialised at program start, which registers the handlers and the hook; nothing else refers to
// these functions.
const bool installed = [] {
    SetPhaseHandler(StartupPhase::ShowDebugWindow, ShowDebugWindowPhase);
    SetPhaseHandler(StartupPhase::DebugWindowLoop, DebugWindowLoopPhase);
    Hooks().refresh_debug_window = RefreshAfterStep;
    return true;
}();

} // namespace

bool OpenDebugWindow() {
    DebugWindowState &st = State();
    if (!st.window) {
        st.window = ImGuiWindow::Create("Debug Information", 10, 10, 360, 420, true);
        if (!st.window) return false;
        st.window->SetMinimumSize(260, 400);
    }
    st.window->Show();
    // Must precede Refresh, which returns at once while visible is false.
    DebugForm().visible = true;
    DebugForm().Refresh();
    ServeDebugWindow(false);
    return true;
}

void CloseDebugWindow() {
    DebugWindowState &st = State();
    st.window.reset();
    // Drops what was chosen or asked, so it cannot act on a window opened later. Watches and
    // information windows live in DebugForm and stay.
    st.pending = DebugAction::None;
    st.question = RQuestion();
    DebugForm().visible = false;
}

void ChooseDebugAction(DebugAction a) {
    State().pending = a;
}

ImGuiWindow *DebugWindow() {
    return State().window.get();
}

void ServeDebugWindow(bool may_run) {
    DebugWindowState &st = State();
    if (!st.window) return;
    ProcessMessages();
    // Closing the window stops the game.
    if (st.window->TakeCloseRequest()) st.pending = DebugAction::Stop;
    // A question on screen holds the game, as a modal question would.
    do {
        st.window->BeginFrame();
        DrawForm();
        st.window->EndFrame();
        if (st.answered.kind != QuestionKind::None) {
            const RQuestion q = st.answered;
            st.answered = RQuestion();
            Answer(q);
        }
        if (st.question.kind != QuestionKind::None) {
            // Without this pause the loop would draw as fast as it can; messages must be read here
            // because the game's own loop is held meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            ProcessMessages();
            if (st.window->TakeCloseRequest()) {
                // Closing the window during a question drops the question, which ends the loop,
                // and stops the game.
                st.question = RQuestion();
                st.pending = DebugAction::Stop;
            }
        }
    } while (st.question.kind != QuestionKind::None);
    // Comes last, so no run control acts while a question is open.
    Perform(may_run);
}

} // namespace qx
