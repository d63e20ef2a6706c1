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
    Game().sounds.ForEach([&](int32_t, CSound &) { has_sounds = true; });
    StartSoundSystem(has_sounds);
    SetGlobalVolume(1);
    Game().sounds.ForEach([](int32_t, CSound &s) {
        if (s.preload) s.Prepare();
    });
    return true; // this phase never fails the start-up
}

bool ShutdownSound() {
    Game().sounds.ForEach([](int32_t, CSound &s) { s.sample = -1; });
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
