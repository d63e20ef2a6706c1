// INI files: the number reader and writer, sections and keys found without regard to case, other
// lines kept when the file is written back, damaged files, and the functions with their messages.
#include "FolderFixture.h"
#include "services/Ini_File.h"
#include "services/Secure_Mode.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

using test::Put;
using test::Slurp;

// The tests leave INI files open between calls, so the fixture runs each one in a folder prepared
// by its base class and drives the script functions there.
class Ini : public test::InFolderTest {
protected:
    Ini() : InFolderTest("qx_ini_") {}
    // The open INI file is closed before the base class tears down, so it does not stay open into
    // the next test.
    void TearDown() override {
        Call("ini_close");
        InFolderTest::TearDown();
    }
};

TEST(IniNumbers, TheReaderWalksTheText) {
    // A minus flips the sign of the part being read wherever it stands: "--4" flips twice and
    // gives 4, "2-" gives -2, and "1e-2-" turns the exponent back to +2 and gives 100. A second
    // separator or a second e ends the reading, as does a character that does not fit, so "+4" and
    // " 4" give 0 and "7x" gives 7.
    struct Case {
        const char *text;
        double value;
    } cases[] = {{"1,5", 1.5},     {"2e-3", 0.002}, {"--4", 4},     {"+4", 0},      {" 4", 0},      {"", 0},
                 {"12.25", 12.25}, {"-3.5", -3.5},  {"1.2.3", 1.2}, {"1e2e3", 100}, {"1e-2-", 100}, {"7x", 7},
                 {"1e", 1},        {"2-", -2},      {".5", 0.5},    {"1E20", 1e20}, {"3.,5", 3}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(IniReadNumber(c.text), c.value) << c.text;
}

TEST(IniNumbers, RealsAreWrittenInGeneralNotation) {
    // At most 15 significant digits are written. 123456789012345 just fits, while 1e15 would need
    // 16 and takes the exponent form, which has neither a plus sign nor padding zeros.
    struct Case {
        double value;
        const char *text;
    } cases[] = {{0, "0"},
                 {2.5, "2.5"},
                 {-3, "-3"},
                 {0.1, "0.1"},
                 {1.0 / 3, "0.333333333333333"},
                 {123456789012345, "123456789012345"},
                 {1e15, "1E15"},
                 {1.5e-7, "1.5E-7"},
                 {0.0001, "0.0001"},
                 {100, "100"},
                 {-2.25e20, "-2.25E20"}};
    for (const Case &c : cases) {
        EXPECT_EQ(IniFormatReal(c.value), c.text);
        // Cutting 1/3 to 15 digits loses about 1e-15 of its value, so the tolerance is relative.
        // For 0 it is 0, and the value must come back exactly.
        EXPECT_NEAR(IniReadNumber(IniFormatReal(c.value)), c.value, std::fabs(c.value) * 1e-14) << c.text;
    }
}

TEST_F(Ini, OtherLinesAreKeptAndNamesFoundWithoutRegardToCase) {
    Put("game.ini", "; settings\n[Video]\nWidth = 640\n\n# unknown line\n[Audio]\nVolume=\"0,75\"\n");
    // The name differs in case from the file on disk; the later writes must still land in
    // game.ini.
    Call("ini_open", {"GAME.INI"});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Text("ini_read_string", {"video", "WIDTH", "none"}), "640");
    EXPECT_EQ(Real("ini_read_real", {"AUDIO", "volume", 1.0}), 0.75) << "quotes go, a comma is a point";
    EXPECT_EQ(Text("ini_read_string", {"video", "height", "none"}), "none");
    EXPECT_EQ(Real("ini_read_real", {"video", "height", 2.5}), 2.5);
    EXPECT_EQ(Real("ini_key_exists", {"VIDEO", "width"}), 1);
    EXPECT_EQ(Real("ini_key_exists", {"Audio", "width"}), 0);
    EXPECT_EQ(Real("ini_section_exists", {"audio"}), 1);
    EXPECT_EQ(Real("ini_section_exists", {"network"}), 0);

    // A new key goes after the last key of its section, ahead of the blank line. A replaced key
    // takes the spelling of the call and loses the spaces around the equals sign, while the
    // section header keeps its own.
    Call("ini_write_real", {"VIDEO", "height", 480.0});
    Call("ini_write_string", {"video", "WIDTH", "800"});
    Call("ini_write_string", {"Network", "Port", "6510"});
    // The text is read without ini_close, so the writes must already be on disk, with every LF
    // turned into CR LF.
    EXPECT_EQ(Slurp("game.ini"), "; settings\r\n[Video]\r\nWIDTH=800\r\nheight=480\r\n\r\n# unknown line\r\n"
                                 "[Audio]\r\nVolume=\"0,75\"\r\n[Network]\r\nPort=6510\r\n");
    Call("ini_key_delete", {"video", "width"});
    // Deleting a section takes its header and keys; the unknown line above the header belongs to
    // Video and stays.
    Call("ini_section_delete", {"AUDIO"});
    Call("ini_key_delete", {"nothing", "here"});
    EXPECT_EQ(Slurp("game.ini"), "; settings\r\n[Video]\r\nheight=480\r\n\r\n# unknown line\r\n"
                                 "[Network]\r\nPort=6510\r\n");
    EXPECT_EQ(TakeError(), "");
    // A new file is made on the first write.
    Call("ini_open", {"new.ini"});
    EXPECT_FALSE(fs::exists("new.ini"));
    Call("ini_write_real", {"s", "k", -0.5});
    EXPECT_EQ(Slurp("new.ini"), "[s]\r\nk=-0.5\r\n");
}

TEST_F(Ini, DamagedFilesReadWithoutHarm) {
    std::string garbage;
    // 131 is odd, so each run of 256 steps yields every byte value once, including zero bytes and
    // line ends.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 131 + 7) & 0xff);
    const std::string huge(1 << 20, 'v');
    Put("bad.ini", garbage + "\r\n[s]\r\nk=" + huge + "\r\n[" + std::string(3, '\0') + "]\r\nz=1");
    Call("ini_open", {"bad.ini"});
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}).size(), huge.size());
    // The key exists, so the default 3 is not used; its text starts with a letter and reads as 0.
    EXPECT_EQ(Real("ini_read_real", {"s", "k", 3.0}), 0);
    Call("ini_write_string", {"s", "k2", "x"});
    EXPECT_EQ(Text("ini_read_string", {"s", "k2", ""}), "x");
    const std::string text = Slurp("bad.ini");
    EXPECT_NE(text.find(huge), std::string::npos) << "the long line is written back whole";
    EXPECT_EQ(TakeError(), "");
    // A folder of the name reads as an empty file, and writing to it fails without harm.
    fs::create_directory("folder.ini");
    // These names hold no folder separator but stand for folders.
    for (const char *name : {"..", ".", "folder.ini"}) {
        Call("ini_open", {name});
        EXPECT_EQ(Text("ini_read_string", {"s", "k", "none"}), "none") << name;
        Call("ini_write_string", {"s", "k", "v"});
        Call("ini_close");
    }
    EXPECT_TRUE(fs::is_directory("folder.ini"));
}

TEST_F(Ini, MessagesWithoutAnOpenFileAndForNamesWithAFolder) {
    struct Case {
        const char *function;
        std::vector<RValue> args;
        const char *message;
    } cases[] = {
        {"ini_read_string", {"s", "k", "d"}, "Trying to read from undefined INI file"},
        {"ini_read_real", {"s", "k", 1.0}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {"s", "k"}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {"s"}, "Trying to read from undefined INI file"},
        {"ini_write_string", {"s", "k", "v"}, "Trying to write to undefined INI file"},
        {"ini_write_real", {"s", "k", 1.0}, "Trying to write to undefined INI file"},
        {"ini_key_delete", {"s", "k"}, "Trying to change undefined INI file"},
        {"ini_section_delete", {"s"}, "Trying to change undefined INI file"},
        {"ini_open", {"sub/game.ini"}, "INI files must be located in the same directory as the program"},
        {"ini_open", {"..\\game.ini"}, "INI files must be located in the same directory as the program"},
    };
    // No file is open at the start and both ini_open calls are refused, so every case runs without
    // one.
    for (const Case &c : cases) {
        Call(c.function, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.function;
    }
    // A refused open leaves no file open.
    Call("ini_open", {"ok.ini"});
    Call("ini_open", {"a/b.ini"});
    // Takes away the message of the refused open, so that the next check sees the one from the
    // write.
    TakeError();
    Call("ini_write_string", {"s", "k", "v"});
    EXPECT_EQ(TakeError(), "Trying to write to undefined INI file");
    EXPECT_FALSE(fs::exists("ok.ini"));
}

} // namespace
} // namespace qx
