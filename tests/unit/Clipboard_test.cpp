// The clipboard functions: text goes out as UTF-8 with LF line breaks and comes back as
// Windows-1252 with CR LF; without a video system the clipboard reads as empty.
#include "FunctionFixture.h"

#include "platform/Platform_Clipboard.h"
#include "platform/Platform_Window.h"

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
