// Whole games through the player: load, constants, scripts, creation code and Create events
// printing with show_debug_message.
#include "GameFixture.h"
#include "PlayerRun.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {

using test::RunResult;

// The tests change this game's data before calling Play, which runs it through the player and
// returns its exit status and both output streams. SetUp builds a game that runs without errors.
class LanguageGame : public testing::Test {
protected:
    void SetUp() override {
        game.scripts.Add("greet", Script("show_debug_message('hello ' + argument0)\rreturn argument1 * 2"));
        // Evaluating TWICE calls a script, so scripts must be ready before constants are defined.
        // The call prints its greeting and returns 21 * 2 = 42, which the room's code checks.
        game.settings.Constants = {{"GREETING", "'hi'"}, {"TWICE", "greet('constants', 21)"}};
        auto obj = std::make_unique<CObject>();
        obj->SetEvent(0, 0).actions.push_back(
            test::CodeAction("n = greet('create', 1) show_debug_message('create ' + who)"));
        game.objects.Add("obj_a", std::move(obj));
        auto room = std::make_unique<CRoom>();
        // The Create event reads who, so an instance's creation code has to run before its Create
        // event.
        room->instances.push_back({0, 0, 0, 100001, "who = 'first'"});
        room->instances.push_back({0, 0, 0, 100002, "who = 'second'"});
        room->creation_code = "show_debug_message(GREETING) if TWICE == 42 show_debug_message('constant ok')";
        game.rooms.Add("room0", std::move(room));
        game.room_order = {0};
    }
    static std::unique_ptr<CScript> Script(const std::string &text) {
        auto s = std::make_unique<CScript>();
        s->text = text;
        return s;
    }

    RunResult Play() { return test::PlayGameData(folder.path, game); }

    test::TestFolder folder;
    GameData game;
};

} // namespace

// Constants print first, once. The instances follow one at a time in room order, and the room's
// creation code comes last, after their Create events.
TEST_F(LanguageGame, ConstantsScriptsCreationCodeAndCreateEventsPrintInOrder) {
    RunResult r = Play();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hello constants\n"
                     "hello create\ncreate first\n"
                     "hello create\ncreate second\n"
                     "hi\nconstant ok\n");
}

TEST_F(LanguageGame, ErrorsInGameCodeAreReportedAndTheGameGoesOn) {
    // This text does not compile, so who is never set for the second instance. Its Create event
    // still prints "hello create" and then fails on who, which accounts for the missing "create
    // second".
    game.rooms.Get(0)->instances[1].creation_code = "who = ";
    game.rooms.Get(0)->creation_code = "x = 1 / zero show_debug_message('not reached')";
    RunResult r = Play();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hello constants\nhello create\ncreate first\nhello create\n");
    EXPECT_NE(r.err.find("COMPILATION ERROR in initialization code for instance"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Unknown variable who"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unknown variable zero"), std::string::npos) << r.err;
}

TEST_F(LanguageGame, StartUpFailuresOfCodeStopTheGame) {
    struct Case {
        const char *script;
        std::vector<std::pair<std::string, std::string>> constants;
        const char *messages[2];
    };
    const Case cases[] = {
        {"a = ", {}, {"COMPILATION ERROR in Script: broken", "Failed to compile the scripts."}},
        {"", {{"1x", "1"}}, {"Constant name 1x  is not valid.", "Failed to define the constants."}},
        {"", {{"V", "1 +"}}, {"Value for constant V  is not valid.", "Failed to define the constants."}},
    };
    for (const Case &c : cases) {
        // The script is added anew for each case and removed at the end of the pass, so the first
        // case's uncompilable text cannot stop the later ones, which are meant to get as far as
        // the constants.
        game.scripts.Add("broken", Script(c.script));
        game.settings.Constants = c.constants;
        RunResult r = Play();
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        for (const char *m : c.messages)
            EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
        game.scripts.RemoveLast();
    }
}
