// The sound functions in the running layer (on OpenAL Soft's null device): the decibel mappings,
// missing sounds, preparing and discarding, playing, overlapping, replacing music, the multimedia
// player, fades, effect parameters, the voice limit and sound files that do not decode.
#include "FunctionFixture.h"
#include "SoundFixture.h"

#include "platform/Platform_Decode.h"
#include "runner/Runner_Data.h"
#include "runner/Support_Stream.h"
#include "sound/Sound_Effects.h"
#include "sound/Sound_Main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qx::test {

namespace {

// Each test starts with an empty sound table, so the first sound added gets index 0 and tests can
// name slots by number. The global volume is put back to 1 because other tests here change it.
class SoundTest : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        // The last argument 0 keeps a driver that the environment already names; the null device
        // is only the fallback.
        setenv("ALSOFT_DRIVERS", "null", 0);
        if (TempDirectory().empty()) CreateTempDirectory();
        Game().sounds.Clear();
        StartSoundSystem();
        SetGlobalVolume(1);
    }
    void TearDown() override {
        // The sample numbers are dropped while the sound system still runs, so that no sound in
        // the table refers to a sample of a stopped system when the table is cleared.
        Game().sounds.ForEach([](int32_t, CSound &s) { s.sample = -1; });
        StopSoundSystem();
        Game().sounds.Clear();
    }
    // Adds a sound resource with the bytes as its stored file and prepares it when preloaded.
    static int32_t AddSound(const std::string &name, int kind, std::vector<uint8_t> bytes,
                            bool preload = true, const std::string &type = ".wav") {
        auto s = std::make_unique<CSound>();
        s->kind = kind;
        s->file_type = type;
        s->file_name = name + type;
        s->has_data = true;
        s->data = std::move(bytes);
        s->preload = preload;
        // The table takes over the unique_ptr, but the object itself does not move, so this
        // pointer stays good for preparing the sound after it has been added.
        CSound *raw = s.get();
        const int32_t i = Game().sounds.Add(name, std::move(s));
        // Preparing can change the sound: bytes that do not decode turn its kind into 3, and a
        // sound of kind 3 gives its bytes to a temporary file and loses has_data.
        if (preload) raw->Prepare();
        return i;
    }
    // The slot must exist, as the result of Get is dereferenced unchecked.
    static CSound &Snd(int32_t i) { return *Game().sounds.Get(i); }
    static double Real(const RValue &v) { return v.real; }
};

} // namespace

TEST(SoundMapping, VolumePanMasterAndTempoFollowTheirScales) {
    // The expected columns follow three straight lines: volume is (in - 1) × 9600, pan is in ×
    // 10000, and master is in × 11000 - 10000 held to -10000 to 1000. For 0.25 that gives -7200,
    // 2500 and -7250. Volume and pan have no limits here, as the rows for 2 and -1 show.
    struct Case {
        double in;
        int32_t volume, pan, master;
    } cases[] = {
        {1, 0, 10000, 1000},    {0, -9600, 0, -10000},        {0.5, -4800, 5000, -4500},
        {2, 9600, 20000, 1000}, {-1, -19200, -10000, -10000}, {0.25, -7200, 2500, -7250},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VolumeToMillibels(c.in), c.volume) << c.in;
        EXPECT_EQ(PanToMillibels(c.in), c.pan) << c.in;
        EXPECT_EQ(GlobalVolumeToMillibels(c.in), c.master) << c.in;
    }
    EXPECT_EQ(LimitTempo(0), 0.01);
    EXPECT_EQ(LimitTempo(1000), 100);
    EXPECT_EQ(LimitTempo(1.5), 1.5);
    // A NaN fails ordinary comparisons, so it needs a defined outcome: the lower limit.
    EXPECT_EQ(LimitTempo(std::nan("")), 0.01);
    EXPECT_EQ(MillibelsToGain(0), 1.0f);
    // The lowest level is exact silence. The decibel formula alone would give 0.00001 here, not 0.
    EXPECT_EQ(MillibelsToGain(-10000), 0.0f);
    // The gain is 10 to the power of millibels / 2000, so -4800 gives the exponent -2.4, about
    // 0.004.
    EXPECT_NEAR(MillibelsToGain(-4800), std::pow(10.0, -2.4), 1e-6);
}

TEST_F(SoundTest, MasterVolumeAndTempoAreLimited) {
    Call("sound_global_volume", {RValue(2.0)});
    EXPECT_EQ(MasterVolumeMillibels(), 1000);
    Call("sound_global_volume", {RValue(0.0)});
    EXPECT_EQ(MasterVolumeMillibels(), -10000);
    // Half of the 11000 wide range above -10000 is -4500, which differs from the -4800 that the
    // same 0.5 gives a single sound.
    Call("sound_global_volume", {RValue(0.5)});
    EXPECT_EQ(MasterVolumeMillibels(), -4500);
    Call("sound_background_tempo", {RValue(0.0)});
    EXPECT_EQ(MasterTempo(), 0.01);
    Call("sound_background_tempo", {RValue(3.0)});
    EXPECT_EQ(MasterTempo(), 3.0);
}

TEST_F(SoundTest, MissingSoundsReportOrAnswerTheirDefault) {
    struct Case {
        const char *fn;
        std::vector<RValue> args;
        const char *message; // nullptr: no report
        RValue result;
    };
    // SetUp emptied the table, so index 7 has no sound.
    const RValue none(7.0);
    // The functions that act on a sound mostly report the missing one, while queries, discard and
    // restore answer quietly with a default: 0, -1 or "<undefined>". Replace and delete have
    // messages of their own.
    const std::vector<Case> cases = {
        {"sound_play", {none}, "Sound does not exist.", RValue(0.0)},
        {"sound_loop", {none}, "Sound does not exist.", RValue(0.0)},
        {"sound_stop", {none}, "Sound does not exist.", RValue(0.0)},
        {"sound_volume", {none, RValue(1.0)}, "Sound does not exist.", RValue(0.0)},
        {"sound_fade", {none, RValue(1.0), RValue(10.0)}, "Sound does not exist.", RValue(0.0)},
        {"sound_pan", {none, RValue(1.0)}, "Sound does not exist.", RValue(0.0)},
        {"sound_effect_set", {none, RValue(1.0)}, "Sound does not exist.", RValue(0.0)},
        {"sound_effect_gargle", {none, RValue(1.0), RValue(1.0)}, "Sound does not exist.", RValue(0.0)},
        {"sound_3d_set_sound_position",
         {none, RValue(1.0), RValue(1.0), RValue(1.0)},
         "Sound does not exist.",
         RValue(0.0)},
        {"sound_isplaying", {none}, nullptr, RValue(0.0)},
        {"sound_exists", {none}, nullptr, RValue(0.0)},
        {"sound_get_name", {none}, nullptr, RValue("<undefined>")},
        {"sound_name", {none}, nullptr, RValue("<undefined>")},
        {"sound_get_kind", {none}, nullptr, RValue(-1.0)},
        {"sound_get_preload", {none}, nullptr, RValue(-1.0)},
        {"sound_discard", {none}, nullptr, RValue(0.0)},
        {"sound_restore", {none}, nullptr, RValue(0.0)},
        {"sound_replace",
         {none, RValue("x.wav"), RValue(0.0), RValue(1.0)},
         "Trying to replace non-existing sound.",
         RValue(0.0)},
        {"sound_delete", {none}, "Trying to delete non-existing sound.", RValue(0.0)},
    };
    for (const Case &c : cases) {
        const RValue r = Call(c.fn, c.args);
        EXPECT_EQ(TakeError(), c.message ? c.message : "") << c.fn;
        // The kind is compared first because it decides which member of the result holds the
        // value, str or real.
        EXPECT_EQ(r.kind, c.result.kind) << c.fn;
        if (r.kind == ty_string)
            EXPECT_EQ(r.str.str(), c.result.str.str()) << c.fn;
        else
            EXPECT_EQ(r.real, c.result.real) << c.fn;
    }
}

TEST_F(SoundTest, AddReplaceDeleteDiscardAndRestore) {
    TestFolder dir;
    WriteBytes(dir.path + "/a.wav", SineWav(440, 0.1, 0.5));
    AddSound("snd_first", 0, SineWav(440, 0.1, 0.5));

    // The arguments are the path, the kind and the preload flag. A failed load answers -1, which
    // cannot be mistaken for the index 0 of a real sound.
    EXPECT_EQ(Real(Call("sound_add", {RValue(dir.path + "/none.wav"), RValue(0.0), RValue(1.0)})), -1);
    EXPECT_EQ(Game().sounds.Count(), 1) << "a missing file adds no slot";
    // Slot 0 is taken by snd_first, so the new sound gets index 1, and that number also ends its
    // generated name.
    EXPECT_EQ(Real(Call("sound_add", {RValue(dir.path + "/a.wav"), RValue(2.0), RValue(0.4)})), 1);
    EXPECT_EQ(Call("sound_get_name", {RValue(1.0)}).str.str(), "__newsound1");
    EXPECT_EQ(Real(Call("sound_get_kind", {RValue(1.0)})), 2);
    EXPECT_EQ(Real(Call("sound_get_preload", {RValue(1.0)})), 0) << "0.4 is below the flag's 0.5";
    EXPECT_EQ(Snd(1).sample, -1) << "not preloaded";
    EXPECT_EQ(Snd(1).file_type, ".wav");
    EXPECT_EQ(Snd(1).file_name, "a.wav");
    Call("sound_play", {RValue(1.0)});
    EXPECT_GE(Snd(1).sample, 0) << "prepared on first use";

    const int32_t first_sample = Snd(0).sample;
    // Discarding proves nothing unless the sound held a sample beforehand.
    ASSERT_GE(first_sample, 0);
    Call("sound_discard", {RValue(0.0)});
    EXPECT_EQ(Snd(0).sample, -1);
    EXPECT_TRUE(Snd(0).has_data) << "the bytes stay";
    Call("sound_restore", {RValue(0.0)});
    EXPECT_GE(Snd(0).sample, 0);
    Call("sound_restore", {RValue(0.0)});
    // The two samples are those of slot 0 and slot 1. A second restore that kept the old sample
    // would make it three.
    EXPECT_EQ(SampleCount(), 2) << "preparing again frees the old sample";

    EXPECT_EQ(
        Real(Call("sound_replace", {RValue(0.0), RValue(dir.path + "/a.wav"), RValue(1.0), RValue(1.0)})), 1);
    EXPECT_EQ(Real(Call("sound_get_kind", {RValue(0.0)})), 1);
    EXPECT_EQ(
        Real(Call("sound_replace", {RValue(0.0), RValue(dir.path + "/none.wav"), RValue(1.0), RValue(1.0)})),
        0);

    // Deleting empties the slot without closing the gap, so the sound at index 1 can still be
    // reached by its number.
    EXPECT_EQ(Real(Call("sound_delete", {RValue(0.0)})), 1);
    EXPECT_EQ(Real(Call("sound_exists", {RValue(0.0)})), 0);
    EXPECT_EQ(Game().sounds.Name(0), "");
    EXPECT_EQ(Real(Call("sound_exists", {RValue(1.0)})), 1) << "later slots keep their numbers";
}

TEST_F(SoundTest, SoundsOverlapThemselvesAndMusicReplacesMusic) {
    // Kind 0 is an ordinary sound that may overlap itself; kind 1 is background music, of which
    // one plays at a time.
    const int32_t fx = AddSound("snd_fx", 0, SineWav(440, 1.0, 0.5));
    const int32_t m1 = AddSound("snd_m1", 1, SineWav(440, 1.0, 0.5));
    const int32_t m2 = AddSound("snd_m2", 1, SineWav(660, 1.0, 0.5));
    Call("sound_play", {RValue(double(fx))});
    Call("sound_play", {RValue(double(fx))});
    EXPECT_EQ(ActiveVoiceCount(), 2);
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(fx))})), 1);
    // The first music is looped, so it cannot have ended by itself when the check below finds it
    // silent.
    Call("sound_loop", {RValue(double(m1))});
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(m1))})), 1);
    Call("sound_play", {RValue(double(m2))});
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(m1))})), 0);
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(m2))})), 1);
    Call("sound_stop", {RValue(double(fx))});
    // Two voices of this sound were started, and one stop ends both.
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(fx))})), 0);
    Call("sound_stop_all");
    EXPECT_EQ(ActiveVoiceCount(), 0);
}

TEST_F(SoundTest, MultimediaSoundsShareOnePlayer) {
    // Kind 3 goes through the one multimedia player, so what plays is decided by the file that the
    // player holds and not by voices of each sound.
    const int32_t a = AddSound("snd_a", 3, SineWav(440, 1.0, 0.5));
    const int32_t b = AddSound("snd_b", 3, SineWav(660, 1.0, 0.5));
    EXPECT_FALSE(Snd(a).has_data) << "the bytes went into the temporary file";
    EXPECT_TRUE(FileExists(Snd(a).temporary_file));
    EXPECT_EQ(Snd(a).temporary_file.substr(0, TempDirectory().size()), TempDirectory());
    Call("sound_loop", {RValue(double(a))});
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(a))})), 1);
    Call("sound_play", {RValue(double(b))});
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(a))})), 0) << "the player took the new file";
    Call("sound_stop", {RValue(double(a))});
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(b))})), 1) << "stopping another file does nothing";
    Call("sound_volume", {RValue(double(b)), RValue(0.5)});
    // 0 millibels is full level; a sound with its own volume would show -4800 here, as in the fade
    // test.
    EXPECT_EQ(SampleVolumeMillibels(Snd(b).sample), 0) << "the player has no volume of its own";
    Call("sound_stop", {RValue(double(b))});
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(b))})), 0);
}

TEST_F(SoundTest, UndecodableFilesBecomeMultimediaAndStaySilent) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *type;
    } cases[] = {
        {"garbage", std::vector<uint8_t>(1000, 0x5a), ".wav"},
        {"midi_garbage",
         {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9, 0, 96, 'M', 'T', 'r', 'k', 0x7f, 0, 0, 0},
         ".mid"},
        {"bad_extension", std::vector<uint8_t>(64, 1), "/../../evil"},
    };
    for (Case &c : cases) {
        // The sound is added as kind 0, so the kind 3 checked next comes from Prepare, after
        // decoding failed.
        const int32_t i = AddSound(c.name, 0, c.bytes, true, c.type);
        EXPECT_EQ(Snd(i).kind, 3) << c.name;
        EXPECT_EQ(Snd(i).temporary_file.rfind(TempDirectory() + "/", 0), 0u) << c.name;
        // The file type becomes part of a path on disk. One that holds "/../" must not lead out of
        // the temporary directory.
        EXPECT_EQ(Snd(i).temporary_file.find(".."), std::string::npos) << c.name;
        Call("sound_play", {RValue(double(i))});
        EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(i))})), 0) << c.name;
    }
    // AddSound took its bytes by value, so the table's copy is still whole here.
    EXPECT_FALSE(LooksLikeMidi(cases[1].bytes));
    EXPECT_TRUE(LooksLikeMidi(TuneMidi()));
}

TEST_F(SoundTest, AFileClaimingBillionsOfSamplesIsRefused) {
    // A WAV header whose data chunk claims nearly 4 GB: the decoder must not take it at its word.
    std::vector<uint8_t> wav = SineWav(440, 0.01, 0.5, 2);
    // Sizes in a WAV header are little-endian, so bytes 40 to 43 now read 0xF0FFFFFF, or
    // 4,043,309,055 bytes. Bytes 4 to 7 hold the size of the whole RIFF chunk and are raised too,
    // so that the outer size does not contradict the inner one.
    wav[40] = wav[41] = wav[42] = 0xff;
    wav[43] = 0xf0;
    wav[4] = wav[5] = wav[6] = wav[7] = 0xff;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(wav);
    std::unique_ptr<CDecoder> d = OpenDecoder(bytes);
    // Refusing to open the file is also a good answer. Only a decoder that does open has to keep
    // within the limits.
    if (d) {
        std::vector<int16_t> pcm;
        DecodeWhole(*d, pcm);
        EXPECT_LE(pcm.size(), MaxDecodedSamples);
        // The right side counts bytes and a sample takes two of them, so this bound leaves room to
        // spare.
        EXPECT_LE(pcm.size(), wav.size()) << "no more samples than the file holds";
    }
}

// The fade test's clock, moved by the test alone.
std::atomic<int64_t> fake_now_us{0};
// SetSoundClock takes a plain function, which can capture nothing, so the time lives in a variable
// at file scope. It is atomic so that it may also be read from another thread.
int64_t FakeNowUs() {
    return fake_now_us.load();
}

TEST_F(SoundTest, AFadeMovesTheVolumeOverItsTime) {
    fake_now_us = 1000000;
    SetSoundClock(FakeNowUs);
    // The destructor gives the real clock back when the test body ends, before TearDown stops the
    // sound system.
    struct Restore {
        ~Restore() { SetSoundClock(nullptr); }
    } restore;
    const int32_t i = AddSound("snd", 0, SineWav(440, 0.5, 0.5));
    // The target is volume 0, reached after 400 ms. The clock has not moved yet, so the level read
    // next is still the starting one.
    Call("sound_fade", {RValue(double(i)), RValue(0.0), RValue(400.0)});
    EXPECT_EQ(SampleVolumeMillibels(Snd(i).sample), 0);
    // A quarter and half of the way from full volume (0) to silence (-9600).
    fake_now_us += 100000;
    // The fade is linear in millibels, not in gain: 100 of 400 ms is a quarter of -9600.
    EXPECT_EQ(SampleVolumeMillibels(Snd(i).sample), -2400);
    fake_now_us += 100000;
    EXPECT_EQ(SampleVolumeMillibels(Snd(i).sample), -4800);
    fake_now_us += 200000;
    EXPECT_EQ(SampleVolumeMillibels(Snd(i).sample), -9600);
    // A second beyond the end the level must rest at the target and not run on along the same
    // line.
    fake_now_us += 1000000;
    EXPECT_EQ(SampleVolumeMillibels(Snd(i).sample), -9600);
    // A direct volume takes hold at once, with no step of the clock, and the finished fade does
    // not pull it back.
    Call("sound_volume", {RValue(double(i)), RValue(0.5)});
    EXPECT_EQ(SampleVolumeMillibels(Snd(i).sample), -4800);
    Call("sound_pan", {RValue(double(i)), RValue(-0.25)});
    EXPECT_EQ(SamplePanMillibels(Snd(i).sample), -2500);
}

TEST_F(SoundTest, EffectParametersAreHeldToTheirRange) {
    const int32_t i = AddSound("snd", 0, SineWav(440, 0.5, 0.5));
    const int32_t smp = Snd(i).sample;
    // Each successful query below fills this array again, so a check on p refers to the latest
    // query, and the ASSERTs stop the test when there is nothing to read.
    std::array<double, 7> p{};
    // Without the effect in the chain its parameters go nowhere.
    Call("sound_effect_echo",
         {RValue(double(i)), RValue(10.0), RValue(10.0), RValue(10.0), RValue(10.0), RValue(0.0)});
    EXPECT_FALSE(GetSampleEffectParams(smp, EffectEcho, p));

    // The effects are bits joined into one mask, and the call sets the whole chain. Echo values
    // sent before this are not remembered: the first parameter is the default 50, not the 10 given
    // above.
    Call("sound_effect_set", {RValue(double(i)), RValue(double(EffectEcho | EffectChorus | EffectGargle))});
    ASSERT_TRUE(GetSampleEffectParams(smp, EffectEcho, p)) << "needs EFX sends on the device";
    EXPECT_EQ(p[0], 50) << "a new chain starts from the defaults";
    const double inf = INFINITY;
    // One bad value for each parameter: NaN falls back to the default, the infinities and 1e300
    // are held to the nearest limit, and 7.6 to the upper limit 1.
    Call("sound_effect_echo",
         {RValue(double(i)), RValue(std::nan("")), RValue(-inf), RValue(inf), RValue(1e300), RValue(7.6)});
    ASSERT_TRUE(GetSampleEffectParams(smp, EffectEcho, p));
    EXPECT_EQ(p[0], 50) << "NaN takes the default";
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 2000);
    EXPECT_EQ(p[3], 2000);
    EXPECT_EQ(p[4], 1);
    Call("sound_effect_gargle", {RValue(double(i)), RValue(20.5), RValue(1.0)});
    ASSERT_TRUE(GetSampleEffectParams(smp, EffectGargle, p));
    // 20.5 lies midway between 20 and 21 and goes to the even 20; rounding halves up would give
    // 21.
    EXPECT_EQ(p[0], 20) << "integer parameters are rounded, ties to even";
    EXPECT_FALSE(GetSampleEffectParams(smp, EffectReverb, p));
    Call("sound_play", {RValue(double(i))});
    // The chain is emptied while the sound is playing, so removing effects must also work on a
    // sound in use.
    Call("sound_effect_set", {RValue(double(i)), RValue(0.0)});
    EXPECT_FALSE(GetSampleEffectParams(smp, EffectEcho, p));
}

TEST_F(SoundTest, TenThousandPlaysKeepTheVoicesLimitedAndTheLoopAlive) {
    const int32_t loop = AddSound("snd_loop", 0, SineWav(440, 0.5, 0.5));
    const int32_t shot = AddSound("snd_shot", 0, SineWav(660, 0.5, 0.5));
    // The loop starts first and is therefore the oldest voice. If age alone decided which voice
    // gives way, it would be the first to go.
    Call("sound_loop", {RValue(double(loop))});
    // The shots last half a second each and are started without a pause, so they pile up far
    // beyond MaxVoices.
    for (int n = 0; n < 10000; ++n)
        Call("sound_play", {RValue(double(shot))});
    EXPECT_LE(ActiveVoiceCount(), MaxVoices);
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(loop))})), 1) << "one-shot sounds give way first";
    EXPECT_EQ(Real(Call("sound_isplaying", {RValue(double(shot))})), 1);
}

TEST_F(SoundTest, ThreeDSettingsApplyToThreeDSoundsOnly) {
    // Only kind 2 is a 3D sound. The same call is made on a kind 0 sound to show that its
    // placement stays at the origin.
    const int32_t flat = AddSound("snd_flat", 0, SineWav(440, 0.5, 0.5));
    const int32_t space = AddSound("snd_space", 2, SineWav(440, 0.5, 0.5));
    Call("sound_3d_set_sound_position", {RValue(double(flat)), RValue(5.0), RValue(0.0), RValue(0.0)});
    EXPECT_EQ(GetSample(Snd(flat).sample)->placement.position[0], 0);
    Call("sound_3d_set_sound_position", {RValue(double(space)), RValue(5.0), RValue(1.0), RValue(2.0)});
    Call("sound_3d_set_sound_distance", {RValue(double(space)), RValue(-3.0), RValue(50.0)});
    // The first three numbers after the sound are the direction of the cone, followed by the inner
    // angle, the outer angle and the volume outside. The angle 90.4 is stored as the whole number
    // 90.
    Call("sound_3d_set_sound_cone", {RValue(double(space)), RValue(0.0), RValue(0.0), RValue(1.0),
                                     RValue(90.4), RValue(180.0), RValue(0.5)});
    Call("sound_play", {RValue(double(space))});
    const Audio3D &p = GetSample(Snd(space).sample)->placement;
    EXPECT_EQ(p.position[0], 5);
    EXPECT_EQ(p.position[2], 2);
    EXPECT_EQ(p.min_distance, 0) << "the minimum distance is at least 0";
    EXPECT_EQ(p.max_distance, 50);
    EXPECT_EQ(p.inside_angle, 90);
    // The volume outside the cone has a scale of its own: 0.5 gives -5000 millibels here, where
    // sound_volume would give -4800.
    EXPECT_NEAR(p.outside_gain, MillibelsToGain(-5000), 1e-7);
}

} // namespace qx::test
