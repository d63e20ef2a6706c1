// The functions that reach the machine: the clipboard, whose text goes out as UTF-8 with LF line
// breaks and comes back as Windows-1252 with CR LF (without a video system it reads as empty), and
// the program priority.
#include "FunctionFixture.h"

#include "platform/Platform_Clipboard.h"
#include "platform/Platform_Window.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qx;
using namespace qx::test;

namespace {
class Clipboard : public FunctionTest {};
} // namespace

TEST_F(Clipboard, RoundTripConvertsAtTheEdge) {
    if (!StartVideo()) GTEST_SKIP() << "no video system";
    Call("clipboard_set_text", {"caf\xe9 \x80\r\nline"});
    EXPECT_EQ(ClipboardGetText(), "caf\xc3\xa9 \xe2\x82\xac\nline");
    EXPECT_EQ(Real("clipboard_has_text"), 1);
    EXPECT_EQ(Text("clipboard_get_text"), "caf\xe9 \x80\r\nline");
    // Text from elsewhere: a character Windows-1252 cannot hold becomes "?".
    ClipboardSetText("a\xe2\x9c\x93z\nb\r\nc");
    EXPECT_EQ(Text("clipboard_get_text"), "a?z\r\nb\r\nc");
    Call("clipboard_set_text", {""});
    EXPECT_EQ(Real("clipboard_has_text"), 0);

    StopVideo();
    EXPECT_EQ(Real("clipboard_has_text"), 0);
    EXPECT_EQ(Text("clipboard_get_text"), "");
    Call("clipboard_set_text", {"ignored"});
    EXPECT_EQ(TakeError(), "");
}

TEST_F(Clipboard, ProgramPriorityLowersTheNiceLevel) {
    // In a child process, so that the test run keeps its own priority.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        const struct {
            double level;
            int nice;
        } steps[] = {{0, 0}, {-1, 5}, {-2, 10}, {-3, 19}};
        for (const auto &s : steps) {
            if (getpriority(PRIO_PROCESS, 0) > s.nice) continue; // started lower than this level
            Call("set_program_priority", {s.level});
            if (getpriority(PRIO_PROCESS, 0) != s.nice) ++failures;
        }
        _exit(failures);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
