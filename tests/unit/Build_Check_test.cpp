// Checked builds: every code error of a project named by the file, line and column it was written
// at, and where the player would report it.
#include "Build_Check.h"
#include "Build_Project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace qx {
namespace {

namespace fs = std::filesystem;

// Runs the code checker over small projects written into temporary folders and compares the
// reported text with what is expected, down to line and column. One route stays in process: Check
// loads a project, lets the load fill both the game and the record of its sources, and hands the
// two together to the checker, which needs the sources to place an error in a file. The other
// route runs qxbuild through the shell and judges it by its exit status, its error text and the
// files it leaves.
struct TempProject {
    fs::path path;
    TempProject() {
        std::string pattern = (fs::temp_directory_path() / "qxcheck_test_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempProject() { fs::remove_all(path); }
    // The parent folder is made first because a file stream does not create folders. Binary mode
    // keeps CR LF pairs and byte order marks exactly as the case gives them, which the expected
    // columns depend on.
    void Write(const std::string &rel, const std::string &text) const {
        fs::create_directories((path / rel).parent_path());
        std::ofstream(path / rel, std::ios::binary) << text;
    }
    std::string operator/(const std::string &rel) const { return (path / rel).string(); }
};

// Joins the formatted problems in the order the checker returns them, so the callers test the
// order too. An empty string means that no problem was found.
std::string Check(const std::string &project) {
    GameData g;
    ProjectSources sources;
    LoadProject(project, g, {&sources, {}});
    std::string out;
    for (const CodeProblem &p : CheckProjectCode(g, sources))
        out += FormatProblem(p);
    return out;
}

struct Case {
    const char *name;
    std::string game_json;
    std::map<std::string, std::string> files;
    std::string expected;
};

TEST(CheckedBuild, EachErrorIsPlacedInTheFileThatHoldsTheCode) {
    // Closes the JSON of the cases that have no room of their own, since a project without a room
    // does not load. It starts with a line break, so it never shifts the lines a case reports on.
    const std::string room = "\n  \"rooms\": [{\"name\": \"rm\"}]\n}\n";
    const Case cases[] = {
        {"script in a code file with LF line ends",
         "{\n  \"scripts\": [{\"name\": \"scr_move\", \"file\": \"code/move.qxs\"}]," + room,
         {{"code/move.qxs", "x = 1;\nif (x > 0) {\n    draw_sprit(0, 0, x, 4);\n}\n"}},
         "code/move.qxs:3:5: error: Unknown function or script: draw_sprit\n  in script scr_move\n"},
        {"script in a code file with CR LF line ends and a byte order mark",
         "{\n  \"scripts\": [{\"name\": \"scr_move\", \"file\": \"code/move.qxs\"}]," + room,
         {{"code/move.qxs",
           "\xEF\xBB\xBFx = 1;\r\n// \xC3\xA9t\xC3\xA9\r\nif (x > 0) {\r\n  y = \xC3\xA9;\r\n}\r\n"}},
         "code/move.qxs:4:7: error: Unexpected symbol.\n  in script scr_move\n"},
        {"inline code of an object's event, after a line break escape",
         "{\n  \"objects\": [\n    {\"name\": \"obj_player\", \"events\": {\"step\": [{\"code\": \"x = "
         "1;\\ny = "
         "draw_sprit(0);\"}]}}\n  ]," +
             room,
         {},
         "game.json:3:70: error: Unknown function or script: draw_sprit\n  in action number 1 of Step Event "
         "for object obj_player\n"},
        {"escapes before the error count as the characters written",
         "{\n  \"objects\": [{\"name\": \"o\", \"events\": {\"create\": [{\"code\": \"s = "
         "\\\"\\u00e9\\t\\\"; "
         "t = s +* 2;\"}]}}]," +
             room,
         {},
         "game.json:2:86: error: Unexpected symbol in expression.\n  in action number 1 of Create Event for "
         "object o\n"},
        {"an action of a time line moment, and code in a file without CR LF conversion",
         "{\n  \"timelines\": [{\"name\": \"tl_intro\", \"moments\": [\n    {\"step\": 30, \"actions\": [\n"
         "      {\"code\": \"a = 1;\"},\n      {\"code_file\": \"tl.qxs\", \"code_line_ends\": "
         "\"keep\"}]}]}]," +
             room,
         {{"tl.qxs", "a = 2;\nb = (a;\n"}},
         "tl.qxs:2:7: error: Symbol ) expected.\n  in action number 2 at time step 30 of time line "
         "tl_intro\n"},
        {"room creation code and instance creation code",
         "{\n  \"objects\": [{\"name\": \"obj_wall\"}],\n  \"rooms\": [{\"name\": \"rm_start\",\n"
         "    \"creation_code_file\": \"rooms/start.qxs\",\n"
         "    \"instances\": [{\"object\": \"obj_wall\", \"id\": 100005, \"code\": \"image_speed = "
         ";\"}]}]\n}\n",
         {{"rooms/start.qxs", "// set up\r\nwith (obj_wall) {\r\n  visible = false\r\n"}},
         "game.json:5:79: error: Unexpected symbol in expression.\n  in creation code of instance 100005 in "
         "room rm_start\nrooms/start.qxs:3:18: error: Symbol } expected.\n  in creation code of room "
         "rm_start\n"},
        {"constants: a bad value, a bad name, and a good one that later code cannot assign",
         "{\n  \"settings\": {\"constants\": {\n    \"SPEED\": 4,\n    \"LIMIT\": \"SPEED * (2\",\n"
         "    \"9lives\": \"1\"}},\n  \"objects\": [{\"name\": \"o\", \"events\": {\"create\": "
         "[{\"code\": \"SPEED = 3;\"}]}}]," +
             room,
         {},
         "game.json:4:24: error: Symbol ) expected.\n  in value of constant LIMIT\ngame.json:5:6: error: "
         "Constant name 9lives is not valid.\n  in constant 9lives\ngame.json:6:67: error: Variable name "
         "expected.\n  in action number 1 of Create Event for object o\n"},
        {"a variable action's value and an action function's argument",
         "{\n  \"objects\": [{\"name\": \"o\", \"events\": {\"create\": [\n"
         "    {\"kind\": \"variable\", \"args\": [\"hp\", \"max(1,\"], \"relative\": true},\n"
         "    {\"action_set_hspeed\": \"speed * \"}]}}]," +
             room,
         {},
         "game.json:3:47: error: Symbol ) expected.\n  in action number 1 of Create Event for "
         "object o\ngame.json:4:35: error: Unexpected symbol in expression.\n  in argument 0 of action "
         "number "
         "2 "
         "of Create Event for object o\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempProject p;
        p.Write("game.json", c.game_json);
        for (const auto &[name, text] : c.files)
            p.Write(name, text);
        // The whole text is compared, so an extra problem or another order fails as well. For
        // example, both constants are reported before the object's code.
        EXPECT_EQ(Check(p.path.string()), c.expected);
    }
}

TEST(CheckedBuild, LoneCodeFileAndCleanProject) {
    TempProject p;
    p.Write("hello.qxs", "x = 1;\r\n\r\nshow_message(x;\r\n");
    EXPECT_EQ(
        Check(p / "hello.qxs"),
        "hello.qxs:3:15: error: Symbol , or ) expected.\n  in action number 1 of Create Event for object "
        "object0\n");
    // The project goes into the same folder as hello.qxs but does not name that file, so the
    // faulty code there must not be reported. The call scr_a(2) also shows that a script of the
    // project counts as a known function.
    p.Write("game.json",
            "{\"scripts\": [{\"name\": \"scr_a\", \"code\": \"return argument0 + 1;\"}],"
            " \"objects\": [{\"name\": \"o\", \"events\": {\"create\": [{\"code\": \"x = scr_a(2);\"}]}}],"
            " \"rooms\": [{\"name\": \"rm\"}]}");
    EXPECT_EQ(Check(p.path.string()), "");
}

// The result is the raw status of std::system, so the tests only compare it with zero and do not
// read an exit code from it.
int Shell(const std::string &command) {
    return std::system(command.c_str());
}

std::string Slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(CheckedBuild, CheckWritesNothingBuildWritesAnywayStrictRefuses) {
    TempProject p;
    p.Write("proj/game.json", "{\"objects\": [{\"name\": \"obj_player\", \"events\": {\"step\": "
                              "[{\"code_file\": \"code/step.qxs\"}]}}], \"rooms\": [{\"name\": \"rm\"}]}");
    std::string code;
    for (int i = 1; i < 12; ++i)
        code += "x += " + std::to_string(i) + ";\n";
    p.Write("proj/code/step.qxs", code + "    draw_sprit(0, 0, x, y);\n");
    const std::string qxbuild = QX_QXBUILD, proj = p / "proj";
    const std::string expected = "code/step.qxs:12:5: error: Unknown function or script: draw_sprit\n"
                                 "  in action number 1 of Step Event for object obj_player\n";

    // The / operator binds tighter than +, so each path is joined to its folder before it is added
    // to the command.
    EXPECT_NE(Shell(qxbuild + " --check " + proj + " 2> " + p / "check.txt"), 0);
    EXPECT_EQ(Slurp(p / "check.txt"), expected + "1 error in the code\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(p.path), fs::directory_iterator()), 2); // proj, check.txt

    EXPECT_NE(Shell(qxbuild + " " + proj + " --strict -o " + p / "strict" + " 2> " + p / "strict.txt"), 0);
    EXPECT_EQ(Slurp(p / "strict.txt"), expected + "1 error in the code\n");
    // With --strict an error in the code must leave no game behind, while the same project without
    // it builds below and exits with 0.
    EXPECT_FALSE(fs::exists(p / "strict"));

    EXPECT_EQ(Shell(qxbuild + " " + proj + " -o " + p / "game" + " 2> " + p / "build.txt"), 0);
    EXPECT_EQ(Slurp(p / "build.txt"), expected + "1 error in the code; the game is written all the same\n");
    EXPECT_TRUE(fs::exists(p / "game"));

    // Writes the same file again without the bad call, so the only difference from the failing
    // runs is that line.
    p.Write("proj/code/step.qxs", code);
    EXPECT_EQ(Shell(qxbuild + " --check " + proj + " 2> " + p / "clean.txt"), 0);
    EXPECT_EQ(Slurp(p / "clean.txt"), "");
}

} // namespace
} // namespace qx
