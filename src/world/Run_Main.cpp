// A first PlayGame: starts the first room of the room order (its placed instances with their
// creation code and the code actions of their Create events, then the room's creation code) and
// ends the game. The full step loop, the other events and room changes belong to the world
// subsystem, which replaces this handler.
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Random.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Event_Context.h"
#include "world/Instance_Class.h"

namespace qx {

namespace {

// The Create event of the object or, when it has none, of its nearest ancestor that has one.
const CEvent *FindCreateEvent(int32_t object, int32_t &owner) {
    const auto &objects = Game().objects;
    int32_t steps = objects.Count();
    for (int32_t n = object; objects.Exists(n) && steps-- >= 0; n = objects.Get(n)->parent_index) {
        const CEvent *e = objects.Get(n)->GetEvent(0, 0);
        if (e && !e->actions.empty()) {
            owner = n;
            return e;
        }
    }
    return nullptr;
}

// Runs the code actions of the instance's Create event for the instance itself.
void PerformCreate(CInstance *inst) {
    int32_t owner = -1;
    const CEvent *event = FindCreateEvent(inst->object_index, owner);
    if (!event) return;
    EventType = 0;
    EventNumber = 0;
    EventObject = owner;
    for (size_t i = 0; i < event->actions.size() && NewRoom == -1; ++i) {
        const CAction &a = event->actions[i];
        if (a.kind != 7 || a.exec_type != 2) continue;
        if (a.who != -1 && a.who != -2) continue; // applies-to other objects needs the event engine
        EventAction = int32_t(i);
        CCode code(a.code, false);
        if (!code.Compile()) {
            ReportActionError("COMPILATION ERROR in code action\r" + CodeErrorMessage, true);
            return;
        }
        RValue result;
        ExecuteCodeAndReport(inst, inst, code, result);
    }
}

void RunCreationCode(CInstance *self, const std::string &text, const char *context) {
    CCode code(text, false);
    if (!code.Compile()) {
        ShowError(std::string(context) + "\r" + CodeErrorMessage, false);
        CodeErrorFlag = false;
        return;
    }
    RValue result;
    ExecuteCodeAndReport(self, self, code, result);
}

bool PlayGame() {
    GameData &g = Game();
    NewRoom = -1;
    RandomizeAtGameStart();
    if (g.room_order.empty() || !g.rooms.Exists(g.room_order[0])) return true;
    const CRoom &room = *g.rooms.Get(g.room_order[0]);
    CInstanceList &list = Instances();
    list.Clear();
    for (const RRoomInstance &placed : room.instances) {
        CInstance *inst = list.Add(placed.id, placed.object, placed.x, placed.y);
        inst->creation_code = placed.creation_code;
    }
    const int32_t own = list.Count();
    // A room change asked for by game code stops the events, not the creation code.
    for (int32_t i = 0; i < own; ++i) {
        CInstance *inst = list.At(i);
        if (inst->deleted) continue;
        if (!inst->creation_code.empty())
            RunCreationCode(inst, inst->creation_code,
                            "COMPILATION ERROR in initialization code for instance");
        if (NewRoom == -1) PerformCreate(inst);
    }
    if (!room.creation_code.empty()) {
        CInstance temporary(0, 0, 0, 0);
        RunCreationCode(&temporary, room.creation_code, "COMPILATION ERROR in room script");
    }
    list.Clear();
    return true;
}

const bool installed = [] {
    SetPhaseHandler(StartupPhase::PlayGame, PlayGame);
    return true;
}();

} // namespace

} // namespace qx
