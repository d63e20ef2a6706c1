// Emscripten's OpenAL (over Web Audio) has no EFX extension: the device never reports
// ALC_EXT_EFX, so the sound layer asks for no auxiliary sends and never creates filters, effects
// or effect slots. The EFX entry points it refers to are defined here as the calls of an OpenAL
// without effects: nothing is made (ids stay 0) and nothing changes. Sound effects (echo, reverb,
// chorus, ...) are therefore not heard in the web build.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/efx.h>

namespace {
void NoIds(ALsizei n, ALuint *ids) {
    for (ALsizei i = 0; ids && i < n; ++i) ids[i] = 0;
}
} // namespace

extern "C" {
AL_API void AL_APIENTRY alGenEffects(ALsizei n, ALuint *effects) {
    NoIds(n, effects);
}
AL_API void AL_APIENTRY alDeleteEffects(ALsizei, const ALuint *) {}
AL_API void AL_APIENTRY alEffecti(ALuint, ALenum, ALint) {}
AL_API void AL_APIENTRY alEffectf(ALuint, ALenum, ALfloat) {}
AL_API void AL_APIENTRY alGenFilters(ALsizei n, ALuint *filters) {
    NoIds(n, filters);
}
AL_API void AL_APIENTRY alDeleteFilters(ALsizei, const ALuint *) {}
AL_API void AL_APIENTRY alFilteri(ALuint, ALenum, ALint) {}
AL_API void AL_APIENTRY alFilterf(ALuint, ALenum, ALfloat) {}
AL_API void AL_APIENTRY alGenAuxiliaryEffectSlots(ALsizei n, ALuint *slots) {
    NoIds(n, slots);
}
AL_API void AL_APIENTRY alDeleteAuxiliaryEffectSlots(ALsizei, const ALuint *) {}
AL_API void AL_APIENTRY alAuxiliaryEffectSloti(ALuint, ALenum, ALint) {}
AL_API void AL_APIENTRY alAuxiliaryEffectSlotf(ALuint, ALenum, ALfloat) {}
}
