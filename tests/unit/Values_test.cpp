// Values, variable stores with their arrays and save format, and the error path.
#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "platform/Platform_Dialog.h"
#include "runner/Support_Stream.h"
#include "world/Event_Context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qx;

// Exercises values, the variable store and error reporting directly through their C++ interfaces.
// The store tests each get an empty store and address a cell by one key, row * ArrayRowSize +
// column, then look at both the lookup result and the rows that were grown. The error tests work
// on state shared by the whole process, so their fixture sets it to a known start before each test
// and moves into a temporary folder, where the log is written.
TEST(Values, RoundingIsToNearestWithTiesToEven) {
    const std::pair<double, int64_t> cases[] = {{2.5, 2},   {3.5, 4},  {-0.5, 0},
                                                {-1.5, -2}, {0.49, 0}, {1e10, 10000000000}};
    for (auto [v, expected] : cases)
        EXPECT_EQ(RoundToInt64(v), expected) << v;
    EXPECT_EQ(RoundToInt32(4294967297.0), 1); // the low 32 bits
}

TEST(Values, StringsAreSharedNotCopied) {
    RValue a(std::string(1000, 'x'));
    RValue b = a;
    // Equal addresses, not merely equal text, show that the copy shares the buffer.
    EXPECT_EQ(a.str.data(), b.str.data());
    // After this b is a real that still carries its old text, so kind must be looked at before str
    // is used.
    b.SetReal(3);
    EXPECT_EQ(b.str.size(), 1000u) << "producing a real leaves the string part alone";
    EXPECT_EQ(a.str, b.str);
}

class VariableStore : public testing::Test {
protected:
    // The flag is global: left on, it would make the lookups that later tests expect to fail
    // succeed.
    void TearDown() override { TreatUninitializedAsZero = false; }
    CVariableList store;
    int32_t a = FindVariableId("store_a");
};

TEST_F(VariableStore, PlainValueIsElementZero) {
    store.SetValue(a, 0, RValue(5.0));
    RValue v;
    // The plain value, index 0 and the index pair 0, 0 all come to key 0.
    for (int64_t k : {int64_t(0), int64_t(0) * ArrayRowSize + 0}) {
        ASSERT_TRUE(store.GetValue(a, k, v));
        EXPECT_EQ(v.real, 5);
    }
}

TEST_F(VariableStore, OneIndexArrays) {
    // Writing index 3 grows row 0 to four cells, and the three before it read as the real 0. Index
    // 4 lies past the end, so its lookup fails.
    store.SetValue(a, 3, RValue(7.0));
    RValue v;
    ASSERT_TRUE(store.GetValue(a, 2, v));
    EXPECT_EQ(v.real, 0);
    EXPECT_FALSE(store.GetValue(a, 4, v));
    ASSERT_TRUE(store.GetValue(a, 0, v));
    EXPECT_EQ(v.real, 0);
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0].cells.size(), 1u);
    EXPECT_EQ(store.items()[0].cells[0].size(), 4u);
    // With the flag on, a miss succeeds and gives 0, even for a variable that was never stored.
    TreatUninitializedAsZero = true;
    ASSERT_TRUE(store.GetValue(a, 4, v));
    EXPECT_EQ(v.real, 0);
    ASSERT_TRUE(store.GetValue(FindVariableId("never_set"), 0, v));
}

TEST_F(VariableStore, TwoIndexArrays) {
    // Rows have lengths of their own: this write makes three rows, but only row 2 gets cells, 5 +
    // 1 = 6 of them.
    store.SetValue(a, 2 * ArrayRowSize + 5, RValue(1.0));
    RValue v;
    EXPECT_FALSE(store.GetValue(a, 1 * ArrayRowSize + 0, v)) << "row 1 is empty";
    ASSERT_TRUE(store.GetValue(a, 2 * ArrayRowSize + 4, v));
    EXPECT_EQ(v.real, 0);
    EXPECT_EQ(store.items()[0].cells.size(), 3u);
    EXPECT_EQ(store.items()[0].cells[2].size(), 6u);
}

// The data covers a plain text, a cell in a later row, an empty row between and cells filled in by
// growth, as each has to survive the round trip.
TEST_F(VariableStore, SaveAndLoadKeepEverything) {
    int32_t b = FindVariableId("store_b");
    store.SetValue(a, 0, RValue("text"));
    store.SetValue(a, 2 * ArrayRowSize + 1, RValue(2.5));
    store.SetValue(b, 4, RValue("cell"));
    CStream s;
    store.SaveTo(s);
    // Writing leaves the position at the end, so it goes back to the start before loading.
    s.SetPosition(0);
    CVariableList back;
    back.LoadFrom(s);
    ASSERT_EQ(back.count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // Items are paired by index, so loading must also keep their order.
        const RVariable &x = store.items()[size_t(i)], &y = back.items()[size_t(i)];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.value.kind, y.value.kind);
        EXPECT_EQ(x.value.str, y.value.str);
        ASSERT_EQ(x.cells.size(), y.cells.size());
        for (size_t r = 0; r < x.cells.size(); ++r) {
            ASSERT_EQ(x.cells[r].size(), y.cells[r].size());
            for (size_t c = 0; c < x.cells[r].size(); ++c) {
                EXPECT_EQ(x.cells[r][c].kind, y.cells[r][c].kind);
                EXPECT_EQ(x.cells[r][c].real, y.cells[r][c].real);
                EXPECT_EQ(x.cells[r][c].str, y.cells[r][c].str);
            }
        }
    }
    // A stream of another version loads as an empty store.
    CStream other;
    other.WriteInt(439);
    other.SetPosition(0);
    // back still holds two variables here, so a count of 0 also shows that loading drops the
    // earlier content.
    back.LoadFrom(other);
    EXPECT_EQ(back.count(), 0);
}

TEST(VariableNames, IdsAreStableAndNamedBack) {
    int32_t id = FindVariableId("some_user_name");
    EXPECT_GE(id, FirstUserVariableId);
    EXPECT_EQ(FindVariableId("some_user_name"), id);
    EXPECT_NE(FindVariableId("Some_User_Name"), id) << "names are case-sensitive";
    EXPECT_EQ(VariableName(id), "some_user_name");
    EXPECT_EQ(VariableName(499), "<unknown built-in variable>");
    // An id far above those handed out gets a placeholder text instead of an out-of-range read.
    EXPECT_EQ(VariableName(FirstUserVariableId + 10000000), "<unknown variable>");
}

// The error log is written to the working directory: each test runs in a folder of its own, so that
// test processes running side by side do not write into each other's log.
class ErrorPath : public testing::Test {
protected:
    void SetUp() override {
        SetNonInteractive(true);
        CodeErrorFlag = false;
        Errors() = ErrorState();
        ErrorOptions() = ErrorSettings{false, false, false};
        NewRoom = -1;
        saved_directory = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "qx_error_log_XXXXXX").string();
        // mkdtemp fills in the X's within pattern itself, so the folder's name is read from
        // pattern afterwards. If it fails, SetUp stops and directory stays empty, which TearDown
        // checks before removing anything.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::filesystem::current_path(directory);
    }
    void TearDown() override {
        // The process leaves the folder before it is deleted.
        std::filesystem::current_path(saved_directory);
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
        Errors() = ErrorState();
        ErrorOptions() = ErrorSettings();
        NewRoom = -1;
    }
    std::filesystem::path saved_directory, directory;
    // Opens the log by its relative name, so it must run while the test's folder is current. A
    // missing log reads as empty text.
    static std::string ReadLog() {
        std::ifstream f(ErrorLogName, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(ErrorPath, CodeErrorPositions) {
    struct Case {
        std::string text;
        int kind, pos;
        std::string expected;
    };
    // Positions count from 1 and a line ends at the \r, so the \n opens the next line. Position 21
    // is 21 - 15 = 6 in the third line, the question mark. Positions outside the text move to its
    // nearest end: 99 becomes 5, and 5 in an empty expression becomes 0.
    const Case cases[] = {
        {"a = 1;\r\nb = 2;\r\nc = ?;", CodeKindProgram, 21,
         "Error in code at line 3:\r   \nc = ?;\r\rat position 6: boom"},
        {"x = 1", CodeKindProgram, 0, "Error in code at line 1:\r   x = 1\r\rat position 1: boom"},
        {"x = 1", CodeKindProgram, 99, "Error in code at line 1:\r   x = 1\r\rat position 5: boom"},
        {"1 + ", CodeKindExpression, 3, "Error in expression:1 + \r position 3: boom"},
        {"", CodeKindExpression, 5, "Error in expression:\r position 0: boom"},
    };
    for (const Case &c : cases) {
        // Without this reset the reports after the first would be ignored.
        CodeErrorFlag = false;
        ReportCodeError(c.text, c.kind, c.pos, "boom");
        EXPECT_EQ(CodeErrorMessage, c.expected) << c.text;
    }
    // Only the first error of a compilation is kept.
    ReportCodeError("other", CodeKindProgram, 1, "second");
    EXPECT_EQ(CodeErrorMessage, cases[4].expected);
}

TEST_F(ErrorPath, AbortWithoutDisplayOrLogEndsTheGame) {
    ErrorOptions().AbortOnError = true;
    // The call itself is not marked fatal; AbortOnError makes it so.
    ShowError("first", false);
    EXPECT_TRUE(Errors().aborting);
    EXPECT_EQ(NewRoom, -400);
    EXPECT_EQ(Errors().error_last, "first");
    EXPECT_TRUE(Errors().error_occurred);
    ShowError("second", false);
    EXPECT_EQ(Errors().error_last, "first") << "nothing after a fatal error";
}

TEST_F(ErrorPath, LogIsRecreatedThenAppended) {
    {
        // The inner block closes the file, so the old text is on disk before the first error is
        // reported.
        std::ofstream old(ErrorLogName);
        old << "from an earlier run";
    }
    ErrorOptions().WriteErrors = true;
    ShowError("one", false);
    ShowError("two", false);
    EXPECT_EQ(ReadLog(), "one\r\n\r\n\r\ntwo\r\n\r\n\r\n");
    EXPECT_EQ(NewRoom, -1) << "not fatal";
}

TEST_F(ErrorPath, ActionErrorHeaders) {
    ErrorOptions().WriteErrors = true;
    EventType = 3;
    EventNumber = 1;
    EventObject = 12345; // no such object
    // Actions are stored from 0 and reported from 1, so 2 appears as action number 3.
    EventAction = 2;
    ReportActionError("msg", false);
    EXPECT_EQ(Errors().error_last,
              "ERROR in\r\naction number 3\r\nof Begin Step Event\r\nfor object <undefined>:\r\n\r\nmsg");
    // With this marker as the type, EventNumber is read as a time step and EventObject as a time
    // line.
    EventType = TimeLineEventMarker;
    EventNumber = 40;
    EventObject = 7;
    EventAction = 0;
    ReportActionError("bad", true);
    EXPECT_EQ(Errors().error_last,
              "FATAL ERROR in\r\naction number 1\r\nat time step 40\r\nof time line <undefined>:\r\n\r\nbad");
    EXPECT_EQ(NewRoom, -400);
}

TEST(EventNames, Texts) {
    // An unknown number keeps the wording of its event type, while an unknown type replaces the
    // whole name. User events are numbered from 10, so 25 is User Defined 15.
    const std::tuple<int, int, const char *> cases[] = {
        {0, 0, "Create Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 0, " Step Event"},
        {3, 2, "End Step Event"},
        {3, 7, "<unknown> Step Event"},
        {5, 65, "Keyboard Event for A-key Key"},
        {9, 100, "Key Press Event for Keypad 4 Key"},
        {10, 123, "Key Release Event for F12 Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {6, 12, "Mouse Event for <unknown>"},
        {6, 27, "Mouse Event for Joystick 1 Button 7"},
        {6, 34, "Mouse Event for Joystick 2 Down"},
        {6, 58, "Mouse Event for Glob Middle Released"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 8, "Other Event: End Of Path"},
        {11, 0, "<Unknown Event>"},
    };
    for (auto [type, number, text] : cases)
        EXPECT_EQ(EventName(type, number), text) << type << " " << number;
}
