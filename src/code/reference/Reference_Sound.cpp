// Reference of the built-in functions: sound.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Collects the sound functions in one constant table: playback, volume and pan, effects, 3D
// placement, then managing sounds as resources. Most entries take the sound first, but
// sound_stop_all, sound_background_tempo and sound_global_volume act without naming one. Ranges
// and units live in the descriptions: volume runs from 0 to 1, pan from -1 to 1, and fade time is
// in milliseconds, so 2000 means two seconds. The query texts also give the result for a failed
// lookup, "<undefined>" for a name and -1 for the kind or preload flag. sound_discard and
// sound_restore are a pair that frees and reloads the memory of a sound.
const ReferenceTable table(
    "Sound", ReferenceKind::Function,
    {
        {"sound_play", "snd", "Plays the sound once."},
        {"sound_loop", "snd", "Plays the sound over and over."},
        {"sound_stop", "snd", "Stops the sound."},
        {"sound_stop_all", "", "Stops every sound."},
        {"sound_isplaying", "snd", "1 when the sound is playing, else 0."},
        {"sound_volume", "snd, value", "Sets the volume of the sound (0 to 1)."},
        {"sound_fade", "snd, value, time", "Fades the sound to a volume over time milliseconds."},
        {"sound_pan", "snd, value", "Sets the pan of the sound (-1 to 1)."},
        {"sound_background_tempo", "factor", "Sets the tempo factor of background music."},
        {"sound_global_volume", "value", "Sets the volume of all sounds."},
        {"sound_set_search_directory", "dir", "Sets the folder searched for sound files."},
        {"sound_effect_set", "snd, effect", "Sets the effects of the sound."},
        {"sound_effect_chorus", "snd, wetdry, depth, feedback, frequency, wave, delay, phase",
         "Chorus: wet/dry mix, depth, feedback, frequency, waveform, delay, phase."},
        {"sound_effect_compressor", "snd, gain, attack, release, threshold, ratio, delay",
         "Compressor: gain, attack, release, threshold, ratio, pre-delay."},
        {"sound_effect_echo", "snd, wetdry, feedback, leftdelay, rightdelay, pandelay",
         "Echo: wet/dry mix, feedback, left delay, right delay, pan delay."},
        {"sound_effect_flanger", "snd, wetdry, depth, feedback, frequency, wave, delay, phase",
         "Flanger: wet/dry mix, depth, feedback, frequency, waveform, delay, phase."},
        {"sound_effect_gargle", "snd, rate, wave", "Gargle: rate in Hz, wave shape."},
        {"sound_effect_equalizer", "snd, center, bandwidth, gain", "Equalizer: centre, bandwidth, gain."},
        {"sound_effect_reverb", "snd, gain, mix, time, ratio",
         "Reverb: input gain, reverb mix, reverb time, high-frequency time ratio."},
        {"sound_3d_set_sound_position", "snd, x, y, z", "Position x, y, z."},
        {"sound_3d_set_sound_velocity", "snd, x, y, z", "Velocity x, y, z."},
        {"sound_3d_set_sound_distance", "snd, mindist, maxdist",
         "Sets the minimum and maximum distance of a 3D sound."},
        {"sound_3d_set_sound_cone", "snd, x, y, z, anglein, angleout, voloutside",
         "Cone orientation x, y, z."},
        {"sound_exists", "ind", "1 when the sound exists, else 0."},
        {"sound_name", "ind", "Its name, or \"<undefined>\"."},
        {"sound_get_name", "ind", "Its name, or \"<undefined>\"."},
        {"sound_get_kind", "ind", "Its kind, or -1."},
        {"sound_get_preload", "ind", "Its preload flag, or -1."},
        {"sound_discard", "ind", "Frees the sound's memory."},
        {"sound_restore", "ind", "Loads the sound back into memory."},
        {"sound_add", "fname, kind, preload", "Adds a sound from a file; returns its index."},
        {"sound_replace", "ind, fname, kind, preload", "Replaces the sound with a file."},
        {"sound_delete", "ind", "Free the sound and clear its name."},
    });

} // namespace
} // namespace qx
