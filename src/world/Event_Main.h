// The event engine: preparing actions, executing an event's actions with blocks, questions,
// else, repeat, exit, applies-to and relative, and performing events on instances with
// inheritance and the current-event context.
#pragma once
#include "world/Event_Action.h"

#include <cstdint>
#include <memory>

namespace qx {

class CInstance;

// What the executor returns to mean: stop executing this event.
constexpr int32_t EndOfEvent = 10000000;

// The first step of preparing an action: a variable action becomes the code "name = value" (or
// "name += value" when relative) and a code action the code of its argument; both then run that
// code as normal actions without arguments.
void SetActionCodeText(CAction &action);
inline const char *VariableActionOperator(bool relative) {
    return relative ? " += " : " = ";
}
// Whether preparing compiles an argument of this kind with this text as an expression; the
// others are taken as strings.
bool ArgumentIsExpression(int32_t kind, const std::string &text);

bool PrepareAction(CAction &action);
bool PrepareEvent(CEvent &event);
bool PrepareAllObjects();
bool PrepareAllTimeLines();

// Appends a code action with the text to the event and prepares it; false after a compile error.
bool AddCodeAction(CEvent &event, const std::string &code);

// Performs an event already found with FindEvent on the object found_on.
void PerformFoundEvent(CInstance *self, CInstance *other, const CEvent &event, int32_t found_on, int type,
                       int number);
void PerformEventAs(CInstance *self, CInstance *other, int32_t object, int type, int number);
void PerformEvent(CInstance *self, CInstance *other, int type, int number);
void PerformEventAll(int type, int number);

void ExecuteActions(CInstance *self, CInstance *other, const CEvent &event);
int32_t ExecuteAction(CInstance *self, CInstance *other, const CEvent &event, int32_t i);
int32_t SkipAction(const CEvent &event, int32_t i);

// While an event runs, game code may change or delete the event tables it is being read from
// (object_event_clear in the event itself, say). Such tables are retired rather than freed, and
// released once no event runs any more.
class EventScope {
public:
    EventScope();
    ~EventScope();
    EventScope(const EventScope &) = delete;
    EventScope &operator=(const EventScope &) = delete;
};
void RetireLater(std::shared_ptr<void> old);

// The Destroy event of the instance, then its deleted mark; an instance already deleted or in
// its own Destroy event is left alone.
void DestroyInstance(CInstance *inst);

} // namespace qx
