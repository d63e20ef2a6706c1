// The sound and CD audio actions.
#include "code/Code_Error.h"
#include "runner/Runner_Data.h"
#include "sound/Sound_Main.h"
#include "world/Function_Action.h"

namespace qx {

namespace {

using namespace action;

// The sample of an existing sound, prepared if need be; -1 after reporting the message when the
// sound does not exist.
int32_t Sample(const RValue &sound, const char *missing) {
    CSound *s = Game().sounds.Get(ArgInt32(sound));
    // The caller supplies the message, so playing and stopping a missing sound are reported
    // differently.
    if (!s) {
        ReportActionError(missing, false);
        return -1;
    }
    // Callers go on only with an index of 0 or more, so a negative one returned here is skipped in
    // the same way as a missing sound.
    return s->SampleIndex();
}

// The lookup and its error report happen in Sample; a missing sound leaves nothing to play and the
// action simply ends.
void action_sound(QX_CALL) {
    const int32_t smp = Sample(args[0], "Trying to play non-existing sound.");
    if (smp >= 0) PlaySample(smp, ArgFlag(args[1]));
}
void action_end_sound(QX_CALL) {
    const int32_t smp = Sample(args[0], "Trying to stop non-existing sound.");
    if (smp >= 0) StopSample(smp);
}
// The sound is looked up directly rather than through Sample, so asking about a missing one
// answers false without an error. The && also keeps s from being dereferenced when it is null.
void action_if_sound(QX_CALL) {
    CSound *s = Game().sounds.Get(ArgInt32(args[0]));
    SetAnswer(result, s && SampleIsPlaying(s->SampleIndex()));
}

// The CD actions hold no logic of their own: they call the script functions of these names, so
// both ways of using the CD behave alike.
const Builtin cd_play("cd_play"), cd_stop("cd_stop"), cd_pause("cd_pause"), cd_resume("cd_resume"),
    cd_present("cd_present"), cd_playing("cd_playing");

void action_cd_play(QX_CALL) {
    cd_play(self, other, {PlainValue(args[0]), PlainValue(args[1])});
}
void action_cd_stop(QX_CALL) {
    cd_stop(self, other);
}
void action_cd_pause(QX_CALL) {
    cd_pause(self, other);
}
void action_cd_resume(QX_CALL) {
    cd_resume(self, other);
}
// The built-in returns a script value, which ArgFlag turns into the bool that SetAnswer takes.
void action_cd_present(QX_CALL) {
    SetAnswer(result, ArgFlag(cd_present(self, other)));
}
void action_cd_playing(QX_CALL) {
    SetAnswer(result, ArgFlag(cd_playing(self, other)));
}

// The counts match the arguments the handlers read; the CD actions other than action_cd_play read
// none.
const FunctionRegistrar registrar([] {
    AddFunction("action_sound", action_sound, 2);
    AddFunction("action_end_sound", action_end_sound, 1);
    AddFunction("action_if_sound", action_if_sound, 1);
    AddFunction("action_cd_play", action_cd_play, 2);
    AddFunction("action_cd_stop", action_cd_stop, 0);
    AddFunction("action_cd_pause", action_cd_pause, 0);
    AddFunction("action_cd_resume", action_cd_resume, 0);
    AddFunction("action_cd_present", action_cd_present, 0);
    AddFunction("action_cd_playing", action_cd_playing, 0);
});

} // namespace

} // namespace qx
