// The sound layer heard: games play sounds through OpenAL Soft's wave-file backend and the
// recorded mix is checked for levels, pan, loops, stops, replaced music, an echo and MIDI notes.
#include "SoundFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qx::test {

namespace {

// The root mean square of a sine is its peak divided by the square root of 2: 16383.5 / 1.4142 is
// about 11585. Levels in these tests are compared with this number.
constexpr double FullRms = 0.5 * 32767 / M_SQRT2; // a sine of amplitude 0.5 at full level

// Builds one JSON entry for a sound. The texts go in unescaped, so they must not hold quotes or
// backslashes, and extra has to start with its own comma.
std::string Sound(const std::string &name, const std::string &file, const std::string &extra = "") {
    return "{\"name\": \"" + name + "\", \"file\": \"" + file + "\"" + extra + "}";
}

// Takes a ratio of amplitudes, hence the factor 20: a ratio of 0.1 is -20 dB.
double Db(double ratio) {
    return 20 * std::log10(ratio);
}

} // namespace

TEST(SoundRecording, VolumeAndPanGiveTheLevelsOfTheirDecibelMapping) {
    TestFolder dir;
    WriteBytes(dir.path + "/tone.wav", SineWav(440, 0.3, 0.5));
    // The tone plays three times, at the start, at step 25 and at step 50, far enough apart that
    // each copy can be measured alone.
    const std::string game = SoundGame(
        Sound("snd_tone", "tone.wav"), "sound_play(snd_tone);",
        "if (global.t == 25) { sound_volume(snd_tone, 0.5); sound_play(snd_tone); }"
        "if (global.t == 50) { sound_volume(snd_tone, 1); sound_pan(snd_tone, -1); sound_play(snd_tone); }");
    WriteBytes(dir.path + "/game.json", std::vector<uint8_t>(game.begin(), game.end()));
    Recording r = RecordGame(dir.path, 80);
    ASSERT_GT(r.Frames(), 44100u) << "no recording";

    // The arguments are the channel and the level that counts as sound. A negative answer means
    // that nothing was found.
    const double on1 = r.Onset(0, 100);
    ASSERT_GE(on1, 0);
    // The window from 0.05 to 0.25 s lies inside the 0.3 s tone and leaves out its start and end,
    // which would lower the average.
    const double full_l = r.Rms(0, on1 + 0.05, on1 + 0.25), full_r = r.Rms(1, on1 + 0.05, on1 + 0.25);
    EXPECT_NEAR(full_l, FullRms, FullRms * 0.05);
    EXPECT_NEAR(full_r, full_l, full_l * 0.02) << "a centred sound is equal on both sides";

    // The quiet copy peaks near 65 (16383.5 × 0.004), so the threshold of 100 used for the full
    // tones would miss it. The search begins 0.35 s after the first onset, when that tone has
    // ended.
    const double on2 = r.Onset(0, 10, on1 + 0.35);
    ASSERT_GT(on2, 0);
    const double half = r.Rms(0, on2 + 0.05, on2 + 0.25);
    EXPECT_NEAR(Db(half / full_l), -48.0, 1.0) << "volume 0.5 is -4800 hundredths of a decibel";
    EXPECT_LT(half, 200) << "the quiet copy must not be a full one";

    const double on3 = r.Onset(0, 100, on2 + 0.35);
    ASSERT_GT(on3, 0);
    EXPECT_NEAR(r.Rms(0, on3 + 0.05, on3 + 0.25), full_l, full_l * 0.05);
    // Pan -1 is -10000 millibels, whose gain is exactly 0, so an exact comparison holds. The
    // window reaches past both ends of the tone.
    EXPECT_EQ(r.Rms(1, on3 - 0.05, on3 + 0.35), 0.0) << "hard left leaves nothing on the right";
}

TEST(SoundRecording, WithoutADeviceOnlyGamesThatUseSoundSaySoAndAllPlayOn) {
    const std::string message = "Failed to initialize Direct Music Audio.\n";
    struct Case {
        const char *what;
        std::string sounds, create;
        bool told;
    };
    // The message depends on whether a game uses sound, by a resource or by code; a game with
    // neither stays quiet about the missing device.
    const Case cases[] = {
        {"no sounds and no sound calls", "", "", false},
        {"a sound resource", Sound("snd_tone", "tone.wav"), "", true},
        {"a sound added by code", "", "s = sound_add('tone.wav', 0, 1); sound_play(s);", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder dir;
        WriteBytes(dir.path + "/tone.wav", SineWav(440, 0.3, 0.5));
        const std::string game =
            SoundGame(c.sounds, c.create, "if (global.t == 5) show_debug_message('on');");
        WriteBytes(dir.path + "/game.json", std::vector<uint8_t>(game.begin(), game.end()));
        RunResult run;
        // The final false asks for a run without a sound device. No recording comes of it, so only
        // the exit status and the two output streams are looked at.
        RecordGame(dir.path, 6, &run, "", false);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "on\n") << "the game goes on silently";
        const size_t at = run.err.find(message);
        EXPECT_EQ(at != std::string::npos, c.told) << run.err;
        if (at != std::string::npos) {
            // A second search from just behind the first match finds any repeat of the message.
            EXPECT_EQ(run.err.find(message, at + 1), std::string::npos) << "said once";
        }
    }
}

TEST(SoundRecording, ALoopedSoundSoundsOnUntilStopped) {
    TestFolder dir;
    WriteBytes(dir.path + "/tone.wav", SineWav(440, 0.3, 0.5));
    const std::string game =
        SoundGame(Sound("snd_tone", "tone.wav"), "sound_loop(snd_tone);",
                  "if (global.t == 40) show_debug_message('playing ' + string(sound_isplaying(snd_tone)));"
                  "if (global.t == 50) sound_stop(snd_tone);"
                  "if (global.t == 52) show_debug_message('playing ' + string(sound_isplaying(snd_tone)));");
    WriteBytes(dir.path + "/game.json", std::vector<uint8_t>(game.begin(), game.end()));
    RunResult run;
    Recording r = RecordGame(dir.path, 90, &run);
    EXPECT_EQ(run.out, "playing 1\nplaying 0\n") << run.err;
    const double on = r.Onset(0, 100);
    ASSERT_GE(on, 0);
    // The file lasts 0.3 s: sound at 0.5 to 0.8 s is the loop. Steps may run late on a busy
    // machine, so the stop is found in the recording rather than assumed at its step.
    EXPECT_GT(r.Rms(0, on + 0.5, on + 0.8), FullRms * 0.8);
    // Looks for the last moment at which the left channel is still above a level of 1.
    const double end = r.LastSound(0, 1.0);
    // 0.9 s is three times the length of the file, which only a loop can reach.
    EXPECT_GT(end, on + 0.9) << "still sounding at the 50th step";
    // Without some recording after the stop, the silence check below would have nothing to
    // measure.
    ASSERT_GT(r.Seconds(), end + 0.2) << "the run went on after sound_stop";
    // The measurement starts 10 ms after the last sound, and from there on every sample must be
    // exactly 0.
    EXPECT_EQ(r.Rms(0, end + 0.01, r.Seconds()), 0.0) << "silent after sound_stop";
}

TEST(SoundRecording, ANewBackgroundMusicReplacesTheOld) {
    TestFolder dir;
    WriteBytes(dir.path + "/a.wav", SineWav(440, 0.3, 0.5));
    WriteBytes(dir.path + "/b.wav", SineWav(660, 0.3, 0.5));
    // The first music is heard on the left only, the second on the right only.
    const std::string game =
        SoundGame(Sound("snd_a", "a.wav", ", \"kind\": \"music\", \"pan\": -1") + ", " +
                      Sound("snd_b", "b.wav", ", \"kind\": \"music\", \"pan\": 1"),
                  "sound_loop(snd_a);",
                  "if (global.t == 30) sound_loop(snd_b);"
                  "if (global.t == 45) show_debug_message(string(sound_isplaying(snd_a)) + ' ' + "
                  "string(sound_isplaying(snd_b)));");
    WriteBytes(dir.path + "/game.json", std::vector<uint8_t>(game.begin(), game.end()));
    RunResult run;
    Recording r = RecordGame(dir.path, 75, &run);
    // The states are read at step 45, well after the second loop began at step 30: the first music
    // has ended and the second plays.
    EXPECT_EQ(run.out, "0 1\n") << run.err;
    const double on_a = r.Onset(0, 100);
    ASSERT_GE(on_a, 0);
    EXPECT_GT(r.Rms(0, on_a + 0.1, on_a + 0.5), FullRms * 0.8);
    EXPECT_LT(r.Rms(1, on_a + 0.1, on_a + 0.5), 1.0);
    const double on_b = r.Onset(1, 100, on_a);
    // The first music has to run longer than its 0.3 s file before the second is heard, so it was
    // truly looping when it was replaced.
    ASSERT_GT(on_b, on_a + 0.3);
    EXPECT_GT(r.Rms(1, on_b + 0.1, on_b + 0.5), FullRms * 0.8);
    EXPECT_LT(r.Rms(0, on_b + 0.1, on_b + 0.5), 1.0) << "the first music stopped when the second started";
}

TEST(SoundRecording, AnEchoRepeatsTheSoundAfterItsDelay) {
    TestFolder dir;
    WriteBytes(dir.path + "/click.wav", SineWav(440, 0.05, 0.5));
    // Both delays are 150 ms and the click lasts 50 ms, so the echo should fill 0.15 to 0.20 s
    // after the onset. The three windows below lie inside the click, in the gap before the echo,
    // and inside the echo.
    const std::string game =
        SoundGame(Sound("snd_click", "click.wav", ", \"effects\": 2"),
                  "sound_effect_echo(snd_click, 50, 0, 150, 150, 0); sound_play(snd_click);", "");
    WriteBytes(dir.path + "/game.json", std::vector<uint8_t>(game.begin(), game.end()));
    Recording r = RecordGame(dir.path, 40);
    const double on = r.Onset(0, 100);
    ASSERT_GE(on, 0);
    // The two channels are added so that the result does not depend on which side the echo comes
    // out.
    auto both = [&](double a, double b) { return r.Rms(0, a, b) + r.Rms(1, a, b); };
    const double dry = both(on + 0.01, on + 0.04);
    // The later limits are fractions of this level, so it must be clearly above silence for them
    // to mean anything.
    ASSERT_GT(dry, 1000);
    EXPECT_LT(both(on + 0.08, on + 0.13), dry * 0.02) << "silence between the sound and its echo";
    EXPECT_GT(both(on + 0.16, on + 0.19), dry * 0.1) << "the delayed copy";
}

TEST(SoundRecording, AMidiFileRendersAudibleNotes) {
    TestFolder dir;
    WriteBytes(dir.path + "/tune.mid", TuneMidi());
    const std::string game =
        SoundGame(Sound("snd_tune", "tune.mid", ", \"kind\": \"music\""), "sound_play(snd_tune);",
                  "if (global.t == 40) show_debug_message(string(sound_isplaying(snd_tune)));");
    WriteBytes(dir.path + "/game.json", std::vector<uint8_t>(game.begin(), game.end()));
    RunResult run;
    Recording r = RecordGame(dir.path, 60, &run);
    EXPECT_EQ(run.out, "1\n") << run.err;
    const double on = r.Onset(0, 300);
    ASSERT_GE(on, 0) << "no note was heard";
    // The level of rendered notes is not known beforehand, so this asks only for something audible
    // over half a second.
    EXPECT_GT(r.Rms(0, on, on + 0.5), 300);
}

TEST(SoundRecording, TheDemoIsHeard) {
    TestFolder dir;
    RunResult run;
    // The fourth argument names the folder of the game to run, so this test writes no game of its
    // own into dir.
    Recording r = RecordGame(dir.path, 150, &run, std::string(QX_SOURCE_DIR) + "/examples/demo");
    EXPECT_NE(run.out.find("the game starts"), std::string::npos) << run.err;
    const double on = r.Onset(0, 200);
    ASSERT_GE(on, 0) << "the demo's chime and music are not heard";
    EXPECT_GT(r.Rms(0, on + 1.0, on + 2.0), 200) << "the music plays on";
}

} // namespace qx::test
