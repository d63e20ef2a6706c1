// CD audio: the script functions against a disc image the test writes (twelve audio tracks of one
// second each) and against no drive at all, checked by their results and the command strings they
// send to the "cdaudio" device.
#include "FunctionFixture.h"
#include "SoundFixture.h"

#include "runner/Support_Stream.h"
#include "sound/CD_Main.h"
#include "sound/Sound_Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace qx::test {

namespace {

constexpr int Tracks = 12;
// A CD sector holds 2352 bytes, which is 588 stereo frames of 16-bit samples, so 75 sectors make
// 44100 frames, one second per track.
constexpr int SectorsPerTrack = 75;

// The fixture lends its own log to the CD layer for the length of one test. TearDown takes the
// pointer back before the vector is destroyed, and unsets QX_CD_DEVICE so that the next test does
// not find a path into a removed folder.
class CdTest : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        setenv("ALSOFT_DRIVERS", "null", 0);
        StartSoundSystem();
        ResetCdAudio();
        SetMciCommandLog(&log);
    }
    void TearDown() override {
        SetMciCommandLog(nullptr);
        ResetCdAudio();
        StopSoundSystem();
        unsetenv("QX_CD_DEVICE");
    }
    // Writes the image into the folder and names it as the drive.
    void InsertDisc(const std::string &dir) {
        std::vector<uint8_t> bin(size_t(Tracks) * SectorsPerTrack * 2352);
        // Here i counts single 16-bit samples, left and right in turn. The sign flips every 50 of
        // them, which is 25 stereo frames, so the tone is a square wave with a period of 50
        // frames.
        for (size_t i = 0; i < bin.size() / 2; ++i) {
            const auto v = int16_t(8000 * ((i / 50) % 2 ? 1 : -1));
            bin[i * 2] = uint8_t(v);
            // The low byte goes first. The value is made unsigned before the shift so that a
            // negative sample gives its plain bit pattern: -8000 is 0xE0C0, stored as C0 E0.
            bin[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
        }
        WriteBytes(dir + "/disc.bin", bin);
        std::string cue = "FILE \"disc.bin\" BINARY\n";
        for (int t = 1; t <= Tracks; ++t) {
            char line[96];
            // An index is written as minutes:seconds:sectors, so track 3 gets 00:02:00 and starts
            // two seconds into the file.
            std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n", t, t - 1);
            cue += line;
        }
        WriteBytes(dir + "/disc.cue", std::vector<uint8_t>(cue.begin(), cue.end()));
        setenv("QX_CD_DEVICE", (dir + "/disc.cue").c_str(), 1);
    }
    double Num(const std::string &fn, std::vector<RValue> a = {}) { return Call(fn, a).real; }
    // The commands sent by one call.
    std::vector<std::string> Sent(const std::string &fn, std::vector<RValue> a = {}) {
        // Clearing first limits the log to this one call. The log keeps its entries after the
        // return, so a test can go on looking at it directly.
        log.clear();
        Call(fn, a);
        return log;
    }
    // Compares whole commands, so "play cdaudio from 1" does not match a command that goes on with
    // a "to" part.
    static bool Has(const std::vector<std::string> &l, const std::string &c) {
        return std::find(l.begin(), l.end(), c) != l.end();
    }
    std::vector<std::string> log;
};

} // namespace

TEST_F(CdTest, WithoutADriveEveryFunctionAnswersNothing) {
    setenv("QX_CD_DEVICE", "/nonexistent/drive", 1);
    for (const char *fn : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length",
                           "cd_position", "cd_track_position"})
        EXPECT_EQ(Num(fn), 0) << fn;
    EXPECT_EQ(Num("cd_track_length", {RValue(1.0)}), 0);
    const std::vector<std::string> sent = Sent("cd_play", {RValue(1.0), RValue(2.0)});
    EXPECT_FALSE(
        std::any_of(sent.begin(), sent.end(), [](const std::string &c) { return c.rfind("play", 0) == 0; }));
    EXPECT_EQ(TakeError(), "") << "CD functions never report an error";
}

TEST_F(CdTest, ADiscImageAnswersItsTracksAndLengths) {
    TestFolder dir;
    InsertDisc(dir.path);
    Call("cd_init");
    EXPECT_EQ(Num("cd_present"), 1);
    EXPECT_EQ(Num("cd_number"), Tracks);
    EXPECT_EQ(Num("cd_length"), Tracks * 1000);
    EXPECT_EQ(Num("cd_track_length", {RValue(2.0)}), 1000);
    // 0 and 13 are the numbers just outside the valid tracks 1 to 12.
    EXPECT_EQ(Num("cd_track_length", {RValue(0.0)}), 0);
    EXPECT_EQ(Num("cd_track_length", {RValue(13.0)}), 0);
    EXPECT_EQ(Num("cd_track"), 1);
    EXPECT_EQ(Num("cd_paused"), 1) << "a stopped drive counts as paused";
    EXPECT_EQ(Call("MCI_command", {RValue("status cdaudio number of tracks")}).str.str(), "12");
    EXPECT_EQ(Call("MCI_command", {RValue("play waveaudio from 1")}).str.str(), "") << "only cdaudio answers";
    EXPECT_EQ(Call("MCI_command", {RValue("status cdaudio mode")}).str.str(), "stopped");
}

TEST_F(CdTest, PlayPauseStopAndPositionsSendTheirCommands) {
    TestFolder dir;
    InsertDisc(dir.path);
    EXPECT_FALSE(Has(Sent("cd_play", {RValue(3.0), RValue(2.0)}), "play cdaudio from 3 to 2"));
    // This reads what the Sent call above left in the log. rfind with position 0 tests whether a
    // command starts with "play".
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string &c) {
        return c.rfind("play", 0) == 0;
    })) << "a last track before the first sends nothing";
    // Both ends lie outside the disc: the first is raised to track 1, and a last track beyond the
    // end drops the "to" part.
    EXPECT_TRUE(Has(Sent("cd_play", {RValue(0.0), RValue(99.0)}), "play cdaudio from 1"));
    // The "to" position is where playing ends, so playing tracks 2 to 4 names the start of track
    // 5.
    EXPECT_TRUE(Has(Sent("cd_play", {RValue(2.0), RValue(4.0)}), "play cdaudio from 2 to 5"));
    EXPECT_EQ(Num("cd_playing"), 1);
    EXPECT_EQ(Num("cd_track"), 2);
    EXPECT_EQ(Num("cd_paused"), 0);
    EXPECT_GE(Num("cd_position"), 1000) << "track 2 starts one second into the disc";
    Call("cd_pause");
    EXPECT_EQ(Num("cd_playing"), 0);
    EXPECT_EQ(Num("cd_paused"), 1);
    EXPECT_TRUE(Has(Sent("cd_resume"), "play cdaudio"));
    EXPECT_EQ(Num("cd_playing"), 1);
    Call("cd_stop");
    EXPECT_EQ(Num("cd_playing"), 0);

    // 75 seconds on track 4: the position text is 4:1:15.
    Call("cd_play", {RValue(4.0), RValue(4.0)});
    Call("cd_stop");
    EXPECT_TRUE(Has(Sent("cd_set_track_position", {RValue(75000.0)}), "seek cdaudio to 4:1:15"));
    // Track 3 starts at 2000 ms, so 2500 ms falls inside it.
    EXPECT_TRUE(Has(Sent("cd_set_position", {RValue(2500.0)}), "seek cdaudio to 2500"));
    EXPECT_EQ(Num("cd_track"), 3);
    EXPECT_EQ(Num("cd_track_position"), 0) << "2.5 s is half a second into track 3";
    // 2500 ms is 187.5 sectors, cut to 187, and 187 × 1000 / 75 is 2493.3, cut to 2493.
    EXPECT_EQ(Num("cd_position"), 2493) << "sectors are 1/75 s";
}

TEST_F(CdTest, TheDoorTakesTheDiscAway) {
    TestFolder dir;
    InsertDisc(dir.path);
    EXPECT_EQ(Num("cd_present"), 1);
    Call("cd_open_door");
    EXPECT_EQ(Num("cd_present"), 0);
    EXPECT_EQ(Call("MCI_command", {RValue("status cdaudio mode")}).str.str(), "open");
    Call("cd_close_door");
    EXPECT_EQ(Num("cd_present"), 1);
}

} // namespace qx::test
