// The file functions: binary and text slots with their limits and messages, the single text file,
// files and folders found without regard to case, the directory search, file-name parts, secure
// mode, programs, parameters and the environment.
#include "FolderFixture.h"
#include "runner/Runner_Form.h"
#include "services/File_Find.h"
#include "services/File_Program.h"
#include "services/File_Slots.h"
#include "services/Secure_Mode.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

using test::Put;
using test::Slurp;

// The tests call the script's file functions by name through Call, Real and Text, prepare files
// with Put and compare the bytes on disk with Slurp. Relative names refer to the test's own
// working folder. Open files sit in numbered slots shared by the whole process, so all are closed
// before and after each test, which lets the tests expect numbering from 1. An error stays pending
// until TakeError reads it, so an empty result also covers the calls made since the last read.
class Files : public test::InFolderTest {
protected:
    Files() : InFolderTest("qx_files_") {}
    void SetUp() override {
        InFolderTest::SetUp();
        CloseAllFiles();
    }
    void TearDown() override {
        // Files are closed before the base fixture's TearDown, while the test's folder is still in
        // place.
        CloseAllFiles();
        InFolderTest::TearDown();
    }
};

TEST_F(Files, BinarySlotsHoldThirtyTwoFiles) {
    Put("data.bin", "AB");
    // The same file can be open many times at once. Each open takes the lowest free slot, so the
    // results run from 1 to 32.
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(Real("file_bin_open", {"data.bin", 0.0}), i);
    Call("file_bin_open", {"data.bin", 0.0});
    EXPECT_EQ(TakeError(), "Cannot open another file (maximum exceeded).");
    Call("file_bin_close", {7.0});
    // Slot 7 is the single free one, so the new file gets exactly that number, whatever its mode.
    EXPECT_EQ(Real("file_bin_open", {"data.bin", 2.0}), 7);
    EXPECT_EQ(TakeError(), "");
    for (int i = 1; i <= 32; ++i)
        Call("file_bin_close", {double(i)});
    EXPECT_EQ(TakeError(), "");
    // A file that does not exist takes its slot all the same, and reports.
    EXPECT_EQ(Real("file_bin_open", {"missing.bin", 1.0}), 1);
    EXPECT_EQ(TakeError(), "Error opening binary file.");
    // The failed open holds its slot, so the message is about reading and not about an unopened
    // file.
    Call("file_bin_read_byte", {1.0});
    EXPECT_EQ(TakeError(), "Error reading byte.");
    // Slot 1 is still taken by the missing file, so this open gets 2.
    EXPECT_EQ(Real("file_bin_open", {"data.bin", 0.0}), 2);
    Call("file_bin_close", {1.0});
    EXPECT_EQ(TakeError(), "Error closing file.");
    EXPECT_EQ(Real("file_bin_open", {"data.bin", 0.0}), 1) << "the slot was freed all the same";
}

TEST_F(Files, BinaryReadsWritesAndTheirErrors) {
    Put("data.bin", "");
    // Mode 2 opens for reading and writing, mode 0 for reading and mode 1 for writing.
    const double f = Real("file_bin_open", {"data.bin", 2.0});
    // Each value is rounded to a whole number and cut to its low 8 bits: 300.4 becomes 300 and
    // then 300 - 256 = 44, and -1 becomes 255.
    for (double v : {65.0, 300.4, -1.0, 66.5})
        Call("file_bin_write_byte", {f, v});
    EXPECT_EQ(Real("file_bin_size", {f}), 4);
    EXPECT_EQ(Real("file_bin_position", {f}), 4);
    // Positions count from 0, so this skips the 65 and leaves three bytes to read.
    Call("file_bin_seek", {f, 1.0});
    EXPECT_EQ(Real("file_bin_read_byte", {f}), 44) << "the low 8 bits of 300";
    EXPECT_EQ(Real("file_bin_read_byte", {f}), 255);
    EXPECT_EQ(Real("file_bin_read_byte", {f}), 66) << "66.5 rounds to even";
    // The three reads have reached position 4, the size of the file, so there is no byte left.
    Call("file_bin_read_byte", {f});
    EXPECT_EQ(TakeError(), "Error reading byte.");
    Call("file_bin_seek", {f, -3.0});
    EXPECT_EQ(TakeError(), "Error seeking.");
    // Rewriting empties the file but keeps it open, as the size check on the same slot shows.
    Call("file_bin_rewrite", {f});
    EXPECT_EQ(Real("file_bin_size", {f}), 0);
    Call("file_bin_close", {f});
    EXPECT_EQ(Slurp("data.bin"), "");

    // Read only: writing fails; write only: reading fails.
    Put("data.bin", "xyz");
    const double r = Real("file_bin_open", {"data.bin", 0.0});
    Call("file_bin_write_byte", {r, 1.0});
    EXPECT_EQ(TakeError(), "Error writing byte.");
    // Opening for writing does not empty the file: one byte written at the start turns "xyz" into
    // "Qyz".
    const double w = Real("file_bin_open", {"data.bin", 1.0});
    Call("file_bin_read_byte", {w});
    EXPECT_EQ(TakeError(), "Error reading byte.");
    Call("file_bin_write_byte", {w, 81.0});
    // The reading slot is still at position 0 after its refused write. It sees the new byte while
    // the other slot is open, so a write must not wait for the close.
    EXPECT_EQ(Real("file_bin_read_byte", {r}), 81);
    EXPECT_EQ(Slurp("data.bin"), "Qyz");

    // Slots 1 and 2 are in use here. The rows try 5, which is valid but free, and 0, -1, 33 and
    // 100, which lie outside 1 to 32. Both kinds give the same message, but rewriting and closing
    // have their own wording.
    struct Case {
        const char *function;
        std::vector<RValue> args;
        const char *message;
    } unopened[] = {
        {"file_bin_size", {5.0}, "File is not opened."},
        {"file_bin_position", {0.0}, "File is not opened."},
        {"file_bin_seek", {33.0, 0.0}, "File is not opened."},
        {"file_bin_read_byte", {-1.0}, "File is not opened."},
        {"file_bin_write_byte", {5.0, 1.0}, "File is not opened."},
        {"file_bin_rewrite", {5.0}, "Trying to rewrite unopened file."},
        {"file_bin_close", {5.0}, "Trying to close unopened file."},
        {"file_bin_close", {100.0}, "Trying to close unopened file."},
    };
    for (const Case &c : unopened) {
        Call(c.function, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.function;
    }
    // A folder is not a file to open.
    fs::create_directory("folder");
    // Opening a folder for reading can succeed at system level on Linux, so this case needs a
    // check of its own.
    Call("file_bin_open", {"folder", 0.0});
    EXPECT_EQ(TakeError(), "Error opening binary file.");
}

TEST_F(Files, TextSlotsWriteCrLfAndReadEitherLineEnd) {
    const double f = Real("file_text_open_write", {"out.txt"});
    EXPECT_EQ(f, 1);
    Call("file_text_write_string", {f, "line one"});
    Call("file_text_writeln", {f});
    // A real is written as a space and four decimals, rounded: -2/3 becomes " -0.6667". No line
    // end is added, so numbers in a row stay on one line.
    Call("file_text_write_real", {f, 3.5});
    Call("file_text_write_real", {f, -2.0 / 3.0});
    Call("file_text_write_real", {f, 123456.789012345});
    Call("file_text_writeln", {f});
    Call("file_text_close", {f});
    EXPECT_EQ(Slurp("out.txt"), "line one\r\n 3.5000 -0.6667 123456.7890\r\n");

    // The close above freed slot 1, so the append gets it again and the calls below can name it
    // directly.
    Call("file_text_open_append", {"out.txt"});
    Call("file_text_write_string", {1.0, "end"});
    Call("file_text_close", {1.0});
    EXPECT_EQ(Slurp("out.txt"), "line one\r\n 3.5000 -0.6667 123456.7890\r\nend");

    // The same three lines with CR LF, LF alone and CR alone must read alike.
    for (const char *text :
         {"first\r\n  12.5\t-3e2\r\nlast", "first\n  12.5\t-3e2\nlast", "first\r  12.5\t-3e2\rlast"}) {
        SCOPED_TRACE(text);
        Put("in.txt", text);
        const double r = Real("file_text_open_read", {"in.txt"});
        EXPECT_EQ(Text("file_text_read_string", {r}), "first");
        EXPECT_EQ(Text("file_text_read_string", {r}), "") << "a read stops at the line end";
        // Only this call moves past a line end, whichever form it has; without it the reads would
        // go on returning nothing.
        Call("file_text_readln", {r});
        // Leading spaces and the tab between the numbers are skipped, and "-3e2" is read with its
        // exponent as -300.
        EXPECT_EQ(Real("file_text_read_real", {r}), 12.5);
        EXPECT_EQ(Real("file_text_read_real", {r}), -300);
        Call("file_text_readln", {r});
        EXPECT_EQ(Real("file_text_eof", {r}), 0);
        EXPECT_EQ(Text("file_text_read_string", {r}), "last");
        // The last line has no line end, so reading its text is enough to reach the end of the
        // file.
        EXPECT_EQ(Real("file_text_eof", {r}), 1);
        Call("file_text_close", {r});
        EXPECT_EQ(TakeError(), "");
    }
    Put("in.txt", "abc 4");
    const double r = Real("file_text_open_read", {"in.txt"});
    Call("file_text_read_real", {r});
    EXPECT_EQ(TakeError(), "Error reading real.");
    // The failed read has used up "abc", so the next one finds the 4. A loop over bad input
    // therefore moves forward.
    EXPECT_EQ(Real("file_text_read_real", {r}), 4);
    Call("file_text_close", {r});
}

TEST_F(Files, TextSlotLimitsAndMessages) {
    // A missing file is no error when opened for reading. The result 0 names no slot, and none is
    // taken, as the loop below still starts at 1.
    EXPECT_EQ(Real("file_text_open_read", {"missing.txt"}), 0);
    EXPECT_EQ(TakeError(), "");
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(Real("file_text_open_write", {"f" + std::to_string(i) + ".txt"}), i);
    Call("file_text_open_write", {"one_more.txt"});
    EXPECT_EQ(TakeError(), "Cannot open another file (maximum exceeded).");
    // The limit is checked before the file is created, so a refused open leaves nothing on disk.
    EXPECT_FALSE(fs::exists("one_more.txt"));
    Call("file_text_close", {9.0});
    // Reading, writing and appending share one set of slots: the append takes the slot a written
    // file has just left.
    EXPECT_EQ(Real("file_text_open_append", {"again.txt"}), 9);
    for (int i = 1; i <= 32; ++i)
        Call("file_text_close", {double(i)});
    EXPECT_EQ(TakeError(), "");

    // Closing tells two cases apart: a number outside 1 to 32 is reported, while slot 5, valid but
    // free, closes in silence. Reading and writing report both alike. This differs from the binary
    // functions, where closing a free slot is an error.
    struct Case {
        const char *function;
        std::vector<RValue> args;
        const char *message;
    } cases[] = {
        {"file_text_close", {0.0}, "Trying to close unexisting text file."},
        {"file_text_close", {33.0}, "Trying to close unexisting text file."},
        {"file_text_close", {5.0}, ""},
        {"file_text_read_string", {5.0}, "File is not opened for reading."},
        {"file_text_read_real", {0.0}, "File is not opened for reading."},
        {"file_text_readln", {40.0}, "File is not opened for reading."},
        {"file_text_eof", {5.0}, "File is not opened for reading."},
        {"file_text_write_string", {5.0, "x"}, "File not opened for writing."},
        {"file_text_write_real", {5.0, 1.0}, "File not opened for writing."},
        {"file_text_writeln", {-2.0}, "File not opened for writing."},
    };
    for (const Case &c : cases) {
        Call(c.function, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.function;
    }
    // The mode counts: a file open for writing is not one to read, and the other way round.
    Put("in.txt", "x");
    // Slots 1 and 2 stay open to the end of the test, which is why the failed open below gets 3.
    const double r = Real("file_text_open_read", {"in.txt"});
    const double w = Real("file_text_open_write", {"w.txt"});
    Call("file_text_write_string", {r, "x"});
    EXPECT_EQ(TakeError(), "File not opened for writing.");
    Call("file_text_read_string", {w});
    EXPECT_EQ(TakeError(), "File is not opened for reading.");
    // A file in a folder that does not exist keeps its slot after the message.
    EXPECT_EQ(Real("file_text_open_write", {"no\\folder\\x.txt"}), 3);
    EXPECT_EQ(TakeError(), "Error opening file for writing.");
    // Text written to the failed slot is dropped without a message, since the error was given at
    // the open.
    Call("file_text_write_string", {3.0, "lost"});
    EXPECT_EQ(TakeError(), "");
    // The result 4 proves that slot 3 is still held.
    EXPECT_EQ(Real("file_text_open_write", {"y.txt"}), 4);
}

// The single file needs no slot number: each open replaces the file that was open before.
TEST_F(Files, TheSingleTextFile) {
    Call("file_open_write", {"single.txt"});
    Call("file_write_string", {"a"});
    Call("file_write_real", {2.0});
    Call("file_writeln");
    // A read while the file is open for writing is refused, but the file stays open and keeps its
    // text.
    Call("file_read_string");
    EXPECT_EQ(TakeError(), "File not opened for reading.");
    Call("file_open_read", {"single.txt"}); // closes the written file first
    EXPECT_EQ(Text("file_read_string"), "a 2.0000");
    Call("file_readln");
    // The written line end was the last thing in the file, so moving past it reaches the end.
    EXPECT_EQ(Real("file_eof"), 1);
    Call("file_write_string", {"x"});
    EXPECT_EQ(TakeError(), "File not opened for writing.");
    // An open of a missing file leaves the single file closed.
    Call("file_open_read", {"missing.txt"});
    Call("file_eof");
    EXPECT_EQ(TakeError(), "File not opened for reading.");
    // Closing when nothing is open is silent, unlike reading or writing.
    Call("file_close");
    EXPECT_EQ(TakeError(), "");
    Call("file_open_append", {"single.txt"});
    Call("file_write_string", {"b"});
    Call("file_close");
    EXPECT_EQ(Slurp("single.txt"), "a 2.0000\r\nb");
}

TEST_F(Files, NamesAreFoundWithoutRegardToCaseAndWithEitherSeparator) {
    fs::create_directories("Data/Levels");
    Put("Data/Levels/One.TXT", "level one");
    // A folder does not count as a file, so "data\levels" gives 0. Separators may be mixed or
    // doubled, and each part of the path is matched without case.
    struct Case {
        const char *name;
        double exists;
    } cases[] = {{"Data\\Levels\\One.TXT", 1}, {"data\\levels\\one.txt", 1}, {"DATA/levels\\ONE.txt", 1},
                 {"data\\levels", 0},          {"data\\levels\\two.txt", 0}, {"Data//Levels\\\\One.TXT", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(Real("file_exists", {c.name}), c.exists) << c.name;
    EXPECT_EQ(Real("directory_exists", {"data\\LEVELS"}), 1);
    EXPECT_EQ(Real("directory_exists", {"data\\levels\\one.txt"}), 0);
    const double r = Real("file_text_open_read", {"data\\levels\\one.txt"});
    EXPECT_EQ(Text("file_text_read_string", {r}), "level one");
    // A new file goes into the folder found, under the name given.
    const double w = Real("file_text_open_write", {"DATA\\levels\\New.txt"});
    Call("file_text_close", {w});
    // The folder keeps its spelling on disk, though the script wrote it differently, and no second
    // folder appears beside it.
    EXPECT_TRUE(fs::exists("Data/Levels/New.txt"));
}

TEST_F(Files, FilesAndFolders) {
    Put("a.txt", "A");
    Put("b.txt", "B");
    Call("file_copy", {"a.txt", "c.txt"});
    EXPECT_EQ(Slurp("c.txt"), "A");
    // The target is looked up without case as well, so this overwrites c.txt and does not create a
    // second file that differs only in case.
    Call("file_copy", {"b.txt", "C.TXT"});
    EXPECT_EQ(Slurp("c.txt"), "B") << "the copy overwrites the target";
    // Opening the target for writing would empty the source before it was read, so this case must
    // be caught.
    Call("file_copy", {"a.txt", "a.txt"});
    EXPECT_EQ(Slurp("a.txt"), "A") << "a file copied onto itself is kept";
    // A plain rename on Linux replaces an existing target, so the function has to look for one
    // first.
    Call("file_rename", {"a.txt", "b.txt"});
    EXPECT_EQ(Slurp("b.txt"), "B") << "a rename does not replace a file";
    Call("file_rename", {"A.TXT", "d.txt"});
    EXPECT_EQ(Slurp("d.txt"), "A");
    EXPECT_FALSE(fs::exists("a.txt"));
    Call("file_delete", {"D.txt"});
    EXPECT_FALSE(fs::exists("d.txt"));
    // Missing parent folders are created too.
    Call("directory_create", {"x\\y\\z"});
    EXPECT_TRUE(fs::is_directory("x/y/z"));
    Call("file_delete", {"x"});
    EXPECT_TRUE(fs::is_directory("x")) << "file_delete leaves folders";
    Call("file_delete", {"nothing.txt"});
    // None of the copies, renames and deletes above reports anything, not even for the target that
    // exists or the file that does not.
    EXPECT_EQ(TakeError(), "");

    fs::create_directory("dir");
    // The result is 1 when at least one of the bits asked for is set: the folder is not hidden,
    // yet asking for directory or hidden gives 1. It is 0 when none is set and -1 when the name is
    // missing.
    struct Case {
        const char *name;
        double attributes, expected;
    } attrs[] = {{"b.txt", FileAttrArchive, 1},
                 {"b.txt", FileAttrDirectory, 0},
                 {"dir", FileAttrDirectory, 1},
                 {"DIR", FileAttrDirectory | FileAttrHidden, 1},
                 {"missing", 63, -1}};
    for (const Case &c : attrs)
        EXPECT_EQ(Real("file_attributes", {c.name, c.attributes}), c.expected) << c.name;
}

TEST_F(Files, SecureModeRefusesNamesWithAFolder) {
    SetSecureMode(true);
    fs::create_directory("sub");
    Put("plain.txt", "p");
    // Either separator is enough for a refusal, and so is a drive prefix. A rename is refused when
    // either of its two names has a folder. The message repeats the name just as the script wrote
    // it.
    struct Case {
        const char *function;
        std::vector<RValue> args;
        const char *message;
    } cases[] = {
        {"file_text_open_write", {"sub\\w.txt"}, "In secure mode you cannot write file sub\\w.txt"},
        {"file_text_open_write", {"C:\\w.txt"}, "In secure mode you cannot write file C:\\w.txt"},
        {"file_text_open_append", {"sub/w.txt"}, "In secure mode you cannot append to file sub/w.txt"},
        {"file_open_write", {"sub/w.txt"}, "In secure mode you cannot write file sub/w.txt"},
        {"file_open_append", {"sub\\w.txt"}, "In secure mode you cannot append to file sub\\w.txt"},
        {"file_delete", {"sub\\plain.txt"}, "In Secure mode you cannot delete file sub\\plain.txt"},
        {"file_rename",
         {"plain.txt", "sub/p.txt"},
         "In Secure mode you cannot rename file plain.txt into sub/p.txt"},
        {"file_rename",
         {"sub\\p.txt", "p.txt"},
         "In Secure mode you cannot rename file sub\\p.txt into p.txt"},
        {"file_copy",
         {"plain.txt", "sub\\p.txt"},
         "In Secure mode you cannot copy file plain.txt to sub\\p.txt"},
        {"directory_create", {"sub\\deeper"}, "In Secure mode you cannot create directory sub\\deeper"},
    };
    for (const Case &c : cases) {
        Call(c.function, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.function;
    }
    // Checks the disk as well as the messages: none of the refused calls may have left something
    // behind in the folder.
    EXPECT_TRUE(fs::is_empty("sub"));
    // Plain names work, and reading is never refused.
    const double w = Real("file_text_open_write", {"w.txt"});
    EXPECT_EQ(TakeError(), "");
    Call("file_text_close", {w});
    Call("file_copy", {"plain.txt", "copy.txt"});
    Call("file_rename", {"copy.txt", "moved.txt"});
    Call("directory_create", {"made"});
    EXPECT_EQ(TakeError(), "");
    EXPECT_TRUE(fs::exists("moved.txt") && fs::is_directory("made") && fs::exists("w.txt"));
    Put("sub/r.txt", "r");
    // Slot 1 is free for this open, so the refused opens took no slot.
    EXPECT_EQ(Real("file_text_open_read", {"sub\\r.txt"}), 1);
    EXPECT_EQ(Real("file_exists", {"sub/r.txt"}), 1);
}

TEST_F(Files, TheDirectorySearchMatchesWindowsMasks) {
    for (const char *f : {"a.txt", "B.TXT", "c.dat", "noext", "long.name.txt", ".hidden"})
        Put(f, "");
    fs::create_directories("sub/inner");
    Put("sub/s.txt", "");
    // Collects a whole search: the first call starts it, the next ones go on, and an empty name
    // ends it. A mask without a match gives an empty list at once.
    auto all = [&](const std::string &mask, double attributes) {
        std::vector<std::string> names;
        for (std::string n = Text("file_find_first", {mask, attributes}); !n.empty();
             n = Text("file_find_next"))
            names.push_back(n);
        return names;
    };
    using V = std::vector<std::string>;
    // Names come in byte order, so "B.TXT" stands before "a.txt". "*.*" also matches names without
    // a dot, while "*." matches just those. Hidden files and folders are added to the ordinary
    // files when their attribute is given; they do not replace them. Wildcards work in the last
    // part only, so "s*\s.txt" finds nothing, and a mask that ends in a separator has no last part
    // to match.
    struct Case {
        const char *mask;
        double attributes;
        V expected;
    } cases[] = {
        {"*.txt", 0, {"B.TXT", "a.txt", "long.name.txt"}},
        {"*.*", 0, {"B.TXT", "a.txt", "c.dat", "long.name.txt", "noext"}},
        {"?.dat", 0, {"c.dat"}},
        {"*.", 0, {"noext"}},
        {"*", FileAttrHidden, {".hidden", "B.TXT", "a.txt", "c.dat", "long.name.txt", "noext"}},
        {"s*", 0, {}},
        {"s*", FileAttrDirectory, {"sub"}},
        {"SUB\\*", FileAttrDirectory, {".", "..", "inner", "s.txt"}},
        {"sub/../*.dat", 0, {"c.dat"}},
        {"s*\\s.txt", 0, {}},
        {"sub\\", 0, {}},
        {"", 0, {}},
        {"missing\\*", 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(all(c.mask, c.attributes), c.expected) << c.mask;
    // A new search ends the last; after the close and without any search nothing is found.
    EXPECT_EQ(Text("file_find_first", {"*.dat", 0.0}), "c.dat");
    // The first search is still open here; starting another needs no close in between.
    EXPECT_EQ(Text("file_find_first", {"a.*", 0.0}), "a.txt");
    Call("file_find_close");
    EXPECT_EQ(Text("file_find_next"), "");
}

TEST_F(Files, FileNameParts) {
    // The path keeps its last separator and the folder drops it, except at a drive's root, where
    // "C:\" stays whole. The extension starts at the last dot after the last separator, so
    // "dir.d\file" has none. For a network name, the server and share together count as the drive.
    struct Case {
        const char *name, *file, *path, *dir, *drive, *ext;
    } cases[] = {
        {"C:\\games\\save.dat", "save.dat", "C:\\games\\", "C:\\games", "C:", ".dat"},
        {"C:\\save.dat", "save.dat", "C:\\", "C:\\", "C:", ".dat"},
        {"C:save", "save", "C:", "C:", "C:", ""},
        {"data/level.one.txt", "level.one.txt", "data/", "data", "", ".txt"},
        {"dir.d\\file", "file", "dir.d\\", "dir.d", "", ""},
        {"\\\\server\\share\\f.txt", "f.txt", "\\\\server\\share\\", "\\\\server\\share", "\\\\server\\share",
         ".txt"},
        {"plain", "plain", "", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Text("filename_name", {c.name}), c.file) << c.name;
        EXPECT_EQ(Text("filename_path", {c.name}), c.path) << c.name;
        EXPECT_EQ(Text("filename_dir", {c.name}), c.dir) << c.name;
        EXPECT_EQ(Text("filename_drive", {c.name}), c.drive) << c.name;
        EXPECT_EQ(Text("filename_ext", {c.name}), c.ext) << c.name;
    }
    EXPECT_EQ(Text("filename_change_ext", {"a\\b.txt", ".dat"}), "a\\b.dat");
    // The dot in the folder's name is not taken for an extension, so the new one is added at the
    // end.
    EXPECT_EQ(Text("filename_change_ext", {"a.d\\b", ".dat"}), "a.d\\b.dat");
    // An empty extension removes the old one together with its dot.
    EXPECT_EQ(Text("filename_change_ext", {"b.txt", ""}), "b");
}

TEST_F(Files, CommandLinesSplitAsOnWindows) {
    using V = std::vector<std::string>;
    // A backslash is an ordinary character unless a quote follows the run of them, so "C:\path\"
    // survives. Before a quote, two make one: a\\"b c" gives a\b c, with the quote opening a
    // group. One backslash before a quote makes the quote literal, and so does a doubled quote
    // inside a group. An empty pair of quotes is still an argument.
    struct Case {
        const char *line;
        V args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\t b  ", {"prog", "a", "b"}},
        {"\"my prog\" \"two words\" x", {"my prog", "two words", "x"}},
        {"C:\\dir\\prog.exe C:\\path\\", {"C:\\dir\\prog.exe", "C:\\path\\"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"\"", {"p", ""}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(Files, ProgramsRunWithTheirArguments) {
    // The script writes each argument on a line of its own in brackets, so wrong splitting or lost
    // quotes show in the output.
    Put("args.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > out.txt\n");
    fs::permissions("args.sh", fs::perms::owner_all);
    // The last argument makes the call wait for the program to end, so the output can be read
    // straight away.
    Call("execute_program", {"args.sh", "one \"two words\" th\\\"ree", 1.0});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Slurp("out.txt"), "[one]\n[two words]\n[th\"ree]\n");
    Call("execute_shell", {"ARGS.SH", "shell"});
    EXPECT_EQ(TakeError(), "");
    // execute_shell does not wait, and out.txt still holds the earlier output, so the content is
    // polled for up to 100 × 20 ms = 2 seconds.
    for (int i = 0; i < 100 && Slurp("out.txt") != "[shell]\n"; ++i)
        usleep(20000);
    EXPECT_EQ(Slurp("out.txt"), "[shell]\n");
    Call("execute_program", {"no_such_program_here", "", 1.0});
    EXPECT_EQ(TakeError(), "Cannot execute no_such_program_here");
    SetSecureMode(true);
    Call("execute_program", {"args.sh", "x", 1.0});
    EXPECT_EQ(TakeError(), "In Secure mode you cannot execute program args.sh");
    Call("execute_shell", {"args.sh", "x"});
    EXPECT_EQ(TakeError(), "In Secure mode you cannot execute program args.sh");
    // Collects the child that was started without waiting for it, so that it does not stay behind
    // as a zombie.
    ReapProcesses();
}

// Addresses and documents reach the desktop's opener from PATH as a single argument, in the current
// folder, never through a shell and never from a same-named file of the game's folder.
TEST_F(Files, TheDesktopOpenerGetsTheAddressAsOneArgument) {
    // getenv returns null for an unset variable, and a string must not be built from that.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directory("bin");
    // The text goes to a temporary name and is then moved, so opened.txt appears complete and the
    // polling below cannot read half of it.
    Put("bin/xdg-open", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > opened.tmp\n"
                        "mv opened.tmp opened.txt\n");
    // A second opener lies in the current folder. If it were ever run, it would leave decoy.txt
    // behind.
    Put("xdg-open", "#!/bin/sh\necho decoy > decoy.txt\n");
    fs::permissions("bin/xdg-open", fs::perms::owner_all);
    fs::permissions("xdg-open", fs::perms::owner_all);
    // Waits up to 200 × 20 ms = 4 seconds, then removes the file so that the next wait cannot take
    // an old result for a new one.
    const auto wait_for = [](const char *file) {
        for (int i = 0; i < 200 && !fs::exists(file); ++i)
            usleep(20000);
        const std::string text = Slurp(file);
        fs::remove(file);
        return text;
    };
    const std::string here = fs::current_path().string();
    // The test's folder comes first so its opener is found before a real one; the rest stays
    // because the script itself needs mv.
    setenv("PATH", (here + "/bin:" + saved_path).c_str(), 1);
    // The semicolon, the ampersand, the spaces and the command in brackets would all act in a
    // shell. One would create the file "pwned", which is checked for below.
    const std::string address = "http://example.test/?a=1;b=$(touch pwned) & c";
    Call("action_webpage", {address});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(wait_for("opened.txt"), here + "\n[" + address + "]\n");
    // notes.txt does not exist as a program here, so the name is handed to the opener just as an
    // address is.
    Call("execute_shell", {"notes.txt", ""});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(wait_for("opened.txt"), here + "\n[notes.txt]\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("decoy.txt"));

    // No opener can be found in this PATH. The one in the current folder must not stand in for it,
    // so the call has to fail.
    setenv("PATH", (here + "/nothing_here").c_str(), 1);
    Call("action_webpage", {address});
    EXPECT_EQ(TakeError(), "Failed to open the webpage.");
    // PATH belongs to the whole process, so it is put back for the tests that follow.
    setenv("PATH", saved_path.c_str(), 1);
    SetSecureMode(true);
    Call("action_webpage", {address});
    EXPECT_EQ(TakeError(), "In secure mode you cannot open webpages.");
    ReapProcesses();
}

TEST_F(Files, ParametersAndTheEnvironment) {
    const std::vector<std::string> saved = Startup().parameters;
    // Entry 0 is the program itself. It can be read but is not counted, so three entries give a
    // count of 2.
    Startup().parameters = {"/games/mygame", "-level", "3"};
    EXPECT_EQ(Real("parameter_count"), 2);
    EXPECT_EQ(Text("parameter_string", {0.0}), "/games/mygame");
    EXPECT_EQ(Text("parameter_string", {2.0}), "3");
    // An index past the end or below 0 gives an empty string and no access to the list.
    EXPECT_EQ(Text("parameter_string", {3.0}), "");
    EXPECT_EQ(Text("parameter_string", {-1.0}), "");
    Startup().parameters = saved;
    // The environment holds UTF-8, but scripts see one byte per character: the two bytes C3 A9
    // arrive as the single byte E9.
    setenv("QX_TEST_VARIABLE", "caf\xc3\xa9", 1);
    EXPECT_EQ(Text("environment_get_variable", {"QX_TEST_VARIABLE"}), "caf\xe9");
    EXPECT_EQ(Text("environment_get_variable", {"QX_TEST_NO_SUCH_VARIABLE"}), "");
    unsetenv("QX_TEST_VARIABLE");
}

} // namespace
} // namespace qx
