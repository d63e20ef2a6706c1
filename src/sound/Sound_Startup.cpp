// The sound phases of a run: "Preparing sounds" starts the sound system and prepares the sounds
// marked for preloading; the end of the run shuts it down.
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "sound/CD_Main.h"
#include "sound/Sound_Main.h"

namespace qx {

namespace {

bool PrepareSounds() {
    // A game without sound resources opens the device only when its code first needs it, so that it
    // starts without a word on a machine without sound output.
    bool has_sounds = false;
    for (const auto &s : Game().sounds.items)
        has_sounds = has_sounds || s != nullptr;
    StartSoundSystem(has_sounds);
    SetGlobalVolume(1);
    for (auto &s : Game().sounds.items)
        if (s && s->preload) s->Prepare();
    return true; // this phase never fails the start-up
}

bool ShutdownSound() {
    for (auto &s : Game().sounds.items)
        if (s) s->sample = -1;
    ResetCdAudio();
    StopSoundSystem();
    return true;
}

const struct PhaseRegistrar {
    PhaseRegistrar() {
        SetPhaseHandler(StartupPhase::PrepareSounds, PrepareSounds);
        SetPhaseHandler(StartupPhase::ShutdownSound, ShutdownSound);
    }
} phase_registrar;

} // namespace

} // namespace qx
