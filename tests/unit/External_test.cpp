// Calls into a native library built with the tests: every signature class, the define checks and
// their messages, freeing, secure mode and the library lookup rule.
#include "FunctionFixture.h"
#include "runner/Runner_Form.h"
#include "services/Secure_Mode.h"
#include "services/Support_DLL.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// The tests define functions of a native test library through the script functions external_define
// and external_call, in their general and numbered forms, and compare what comes back. A
// definition yields an id, which is then the first argument of each call. Definitions, loaded
// libraries and secure mode are shared by the whole process, so they are reset before and after
// each test, and ids start again at 0. Errors wait until TakeError reads them, so an empty result
// also covers the calls made since the last read.
class ExternalTest : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        ClearExternals();
        SetSecureMode(false);
    }
    void TearDown() override {
        ClearExternals();
        SetSecureMode(false);
    }
    static RValue Lib() { return RValue(QX_TEST_EXTERNAL); }
    // external_define with the cdecl convention and the given types.
    static double Define(const std::string &name, int result_type, const std::vector<int> &types,
                         const RValue &library = Lib()) {
        // The order is library, name, convention, result type, argument count, then one type per
        // argument, so n types make 5 + n values. Type 0 is a real and 1 is a string.
        std::vector<RValue> a{library, RValue(name), RValue(0.0), RValue(double(result_type)),
                              RValue(double(types.size()))};
        for (int t : types)
            a.push_back(RValue(double(t)));
        return Real("external_define", a);
    }
};

// Every mix of reals and strings up to four arguments arrives in place, through external_define and
// external_call and through the numbered forms.
TEST_F(ExternalTest, EveryMixOfUpToFourArgumentsRoundTrips) {
    // One function exists for each pattern of types, so 2 + 4 + 8 + 16 = 30 functions are called.
    for (int n = 1; n <= 4; ++n) {
        for (int mask = 0; mask < (1 << n); ++mask) {
            std::string letters, expected;
            std::vector<int> types;
            std::vector<RValue> call_args;
            for (int i = 0; i < n; ++i) {
                // Bit i of the mask makes argument i a string. With n = 2 and mask = 1 the
                // function is qx_mix_SR and the expected text is "s0|1.25".
                const bool text = mask & (1 << i);
                letters += text ? 'S' : 'R';
                types.push_back(text ? 1 : 0);
                const std::string shown = text ? "s" + std::to_string(i) : std::to_string(i) + ".25";
                // Each value differs by position, so swapped arguments show up in the text. A
                // quarter is exact in binary, so 1.25 prints as written.
                call_args.push_back(text ? RValue(shown) : RValue(i + 0.25));
                expected += (i ? "|" : "") + shown;
            }
            const double id = Define("qx_mix_" + letters, 1, types);
            ASSERT_GE(id, 0) << letters << TakeError();
            std::vector<RValue> a{RValue(id)};
            a.insert(a.end(), call_args.begin(), call_args.end());
            EXPECT_EQ(Text("external_call", a), expected) << letters;

            // The numbered forms: library, name, the types, result type; id and the arguments.
            std::vector<RValue> d{Lib(), RValue("qx_mix_" + letters)};
            for (int t : types)
                d.push_back(RValue(double(t)));
            // The numbered form takes the result type last and has neither a convention nor a
            // count, because the count is part of the function's name.
            d.push_back(RValue(1.0));
            const double id2 = Real("external_define" + std::to_string(n), d);
            ASSERT_GE(id2, 0) << letters;
            // Only the id changes, so both forms are called with the same arguments.
            a[0] = RValue(id2);
            EXPECT_EQ(Text("external_call" + std::to_string(n), a), expected) << letters;
        }
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ExternalTest, FiveToTwelveRealsRoundTrip) {
    // With 11 types Define sends 5 + 11 = 16 values, just the limit; 12 would need 17. Calling is
    // no problem, as the id and 12 arguments make 13.
    for (int n = 5; n <= 12; ++n) {
        // A call holds at most 16 arguments: 12 types do not fit into external_define.
        const double id = n <= 11
                              ? Define("qx_w" + std::to_string(n), 0, std::vector<int>(size_t(n), 0))
                              : DefineExternal(QX_TEST_EXTERNAL, "qx_w12", 0, 0, std::vector<int32_t>(12, 0));
        ASSERT_GE(id, 0) << n;
        std::vector<RValue> a{RValue(id)};
        double expected = 0;
        for (int i = 1; i <= n; ++i) {
            a.push_back(RValue(i + 0.5));
            // Weighting by position makes the sum depend on the order: swapping any two arguments
            // changes it. For n = 5 it is 1.5 + 5 + 10.5 + 18 + 27.5 = 62.5.
            expected += i * (i + 0.5);
        }
        EXPECT_DOUBLE_EQ(Real("external_call", a), expected) << n;
        // From five arguments on, the numbered define takes no argument types, just the library,
        // the name and the result type, since all arguments are reals.
        if (n <= 8) {
            const double id2 = Real("external_define" + std::to_string(n),
                                    {Lib(), RValue("qx_w" + std::to_string(n)), RValue(0.0)});
            a[0] = RValue(id2);
            EXPECT_DOUBLE_EQ(Real("external_call" + std::to_string(n), a), expected) << n;
        }
    }
}

TEST_F(ExternalTest, ResultsAndArgumentsOfEachKind) {
    // n = 0 with five arguments to external_define.
    const double answer = Define("qx_answer", 0, {});
    EXPECT_EQ(Real("external_call", {RValue(answer)}), 42.0);
    EXPECT_EQ(
        Real("external_call0", {RValue(Real("external_define0", {Lib(), RValue("qx_answer"), RValue(0.0)}))}),
        42.0);
    EXPECT_EQ(Text("external_call", {RValue(Define("qx_hello", 1, {}))}), "hello");
    // A null string result reads as the empty string.
    EXPECT_EQ(Text("external_call", {RValue(Define("qx_null", 1, {}))}), "");
    // The native side sees a string up to its first zero; a real given for a string is empty.
    const double len = Define("qx_length_plus", 0, {1, 0});
    // The explicit length 5 keeps the zero inside the string. The native side counts "ab", so the
    // result is 2 + 0.5 = 2.5.
    EXPECT_EQ(Real("external_call", {RValue(len), RValue(std::string("ab\0cd", 5)), RValue(0.5)}), 2.5);
    // The real 7 arrives as an empty string of length 0, which leaves 0 + 1 = 1.
    EXPECT_EQ(Real("external_call", {RValue(len), RValue(7.0), RValue(1.0)}), 1.0);
    // A type that rounds to 1 is a string; 2 is a real.
    EXPECT_GE(Define("qx_mix_SR", 1, {1, 2}), 0);
    // Ids are handed out in order, so the count less one is the id of the definition just made.
    EXPECT_EQ(Text("external_call", {RValue(ExternalCount() - 1.0), RValue("x"), RValue(3.0)}), "x|3");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ExternalTest, DefineChecksInOrder) {
    struct Case {
        std::vector<RValue> args;
        const char *message;
    };
    // Builds otherwise valid arguments for n types, of which just the first can be a string. The
    // name stays qx_w5 for every n, since the rows built with it fail on their counts or types.
    auto types = [](int n, int first) {
        std::vector<RValue> a{Lib(), RValue("qx_w5"), RValue(0.0), RValue(0.0), RValue(double(n))};
        for (int i = 0; i < n; ++i)
            a.push_back(RValue(i == 0 ? double(first) : 0.0));
        return a;
    };
    // One value short of the five that come before any types.
    std::vector<RValue> four{Lib(), RValue("qx_answer"), RValue(0.0), RValue(0.0)};
    std::vector<RValue> mismatch = types(2, 0);
    // The count still says 2 but one type is left: six values in place of seven.
    mismatch.pop_back();
    const Case cases[] = {
        {four, "Wrong number of arguments to external_define()"},
        {mismatch, "Wrong number of arguments to external_define()"},
        {types(13, 0), "DLL functions can have at most 12 arguments"},
        {types(5, 1), "DLL functions with more than 4 arguments cannot have string arguments"},
        {{RValue("no_such_library.dll"), RValue("f"), RValue(0.0), RValue(0.0), RValue(0.0)},
         "Error defining an external function."},
        {{Lib(), RValue("qx_no_such_function"), RValue(0.0), RValue(0.0), RValue(0.0)},
         "Error defining an external function."},
        // A zero inside the name would load a different file than the one named.
        {{RValue(std::string(QX_TEST_EXTERNAL) + std::string("\0x", 2)), RValue("qx_answer"), RValue(0.0),
          RValue(0.0), RValue(0.0)},
         "Error defining an external function."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Real("external_define", c.args), -1.0) << c.message;
        // Reading the message also clears it, so one row's error cannot pass for the next one's.
        EXPECT_EQ(TakeError(), c.message);
    }
    // A failed definition takes no id.
    EXPECT_EQ(ExternalCount(), 0);
    // The numbered form reports a missing library with the same message and the same result of -1.
    EXPECT_EQ(Real("external_define1", {RValue("no_such_library"), RValue("f"), RValue(0.0), RValue(0.0)}),
              -1.0);
    EXPECT_EQ(TakeError(), "Error defining an external function.");
}

TEST_F(ExternalTest, OneLoadPerLibraryAndCallsAfterFreeDoNothing) {
    // Later checks compare with this starting value, so loads made by earlier tests do not matter.
    const int64_t loads = ExternalLibraryLoads();
    std::string upper = QX_TEST_EXTERNAL;
    // The whole path changes case, folders included, so it can only match through the library
    // already loaded. The lambda takes unsigned char because toupper is undefined for negative
    // values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // This comes first so that the library is loaded under its real spelling before the upper-case
    // name is used.
    const double a = Define("qx_count", 0, {});
    const double b = Define("qx_answer", 0, {}, RValue(upper));
    ASSERT_GE(b, 0) << "a name differing in case names the loaded library";
    EXPECT_EQ(ExternalLibraryLoads(), loads + 1);
    // The counter inside the library goes on from 1 to 2, so its state lives on between calls.
    EXPECT_EQ(Real("external_call", {RValue(a)}), 1.0);
    EXPECT_EQ(Real("external_call", {RValue(a)}), 2.0);

    // Wrong counts and unknown ids are silent no-ops.
    EXPECT_EQ(Real("external_call", {RValue(b), RValue(1.0)}), 0.0);
    EXPECT_EQ(Real("external_call", {RValue(99.0)}), 0.0);
    EXPECT_EQ(Real("external_call", {RValue(-1.0)}), 0.0);

    // Freed under the other spelling, the library stops answering for both ids, including the one
    // defined with the original name.
    Call("external_free", {RValue(upper)});
    EXPECT_EQ(Real("external_call", {RValue(a)}), 0.0);
    EXPECT_EQ(Real("external_call", {RValue(b)}), 0.0);
    EXPECT_EQ(TakeError(), "");
    // Defining again loads the library anew; the old ids stay taken.
    const double c = Define("qx_answer", 0, {});
    // Ids 0 and 1 belong to the freed definitions, so the next one is 2, and a stale id cannot
    // reach a new function.
    EXPECT_EQ(c, 2.0);
    EXPECT_EQ(ExternalLibraryLoads(), loads + 2);
    EXPECT_EQ(Real("external_call", {RValue(c)}), 42.0);
}

TEST_F(ExternalTest, SecureModeRefusesAllButWindowHandle) {
    // Defined before secure mode is on, so that the refused calls below have a valid id and the
    // last check has something to call.
    const double id = Define("qx_answer", 0, {});
    SetSecureMode(true);
    // The arguments would be accepted outside secure mode, so secure mode is the one reason for
    // each refusal.
    const std::vector<std::pair<std::string, std::vector<RValue>>> calls = {
        {"external_define", {Lib(), RValue("qx_answer"), RValue(0.0), RValue(0.0), RValue(0.0)}},
        {"external_define0", {Lib(), RValue("qx_answer"), RValue(0.0)}},
        {"external_define5", {Lib(), RValue("qx_w5"), RValue(0.0)}},
        {"external_call", {RValue(id)}},
        {"external_call0", {RValue(id)}},
        {"external_free", {Lib()}},
    };
    for (const auto &[name, args] : calls) {
        const RValue r = Call(name, args);
        EXPECT_EQ(TakeError(), "In secure mode you cannot use DLLs") << name;
        // A refused definition is a failed one.
        if (name.rfind("external_define", 0) == 0) {
            // The prefix test picks the general define and its numbered forms. For the calls and
            // the free, just the message is checked.
            EXPECT_EQ(r.real, -1.0) << name;
        }
    }
    // The one definition is the one made at the start; the refused ones added nothing.
    EXPECT_EQ(ExternalCount(), 1);
    EXPECT_GE(Real("window_handle"), 0.0);
    EXPECT_EQ(TakeError(), "");
    SetSecureMode(false);
    // The answer still comes, so the refused external_free left the library loaded.
    EXPECT_EQ(Real("external_call", {RValue(id)}), 42.0);
}

TEST_F(ExternalTest, LibraryLookupRule) {
    // The process id in the name keeps test runs at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("qx_external_" + std::to_string(getpid()));
    fs::create_directories(dir / "extracted");
    // The copy has a capital letter and a "lib" prefix that the script's "plugin.dll" lacks, so
    // finding it needs both differences bridged.
    fs::copy_file(QX_TEST_EXTERNAL, dir / "libPlugin.so", fs::copy_options::overwrite_existing);
    fs::copy_file(QX_TEST_EXTERNAL, dir / "extracted" / "Helper.so", fs::copy_options::overwrite_existing);
    const std::string game = dir.string(), extracted = (dir / "extracted" / "Helper.so").string();

    struct Case {
        const char *name;
        std::vector<std::string> expected;
    };
    // Candidates are listed in the order to try. A name with a folder is not looked for beside the
    // game: "sub\x.dll" gives the name with slashes, then ".so", then the "lib" prefix. For a bare
    // name, a file found beside the game or among the extracted ones comes first, under its real
    // spelling. Names already ending in ".so" or ".so.6" stay as they are.
    const Case cases[] = {
        {"sub\\x.dll", {"sub/x.dll", "sub/x.so", "sub/libx.so"}},
        {"/opt/lib/x.so", {"/opt/lib/x.so"}},
        {"plugin.DLL", {game + "/libPlugin.so", "plugin.DLL", "plugin.so", "libplugin.so"}},
        {"helper.dll", {extracted, "helper.dll", "helper.so", "libhelper.so"}},
        {"libm.so.6", {"libm.so.6"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LibraryCandidates(c.name, game, {extracted}), c.expected) << c.name;

    // A game ported from Windows names its library "plugin.dll" and ships libPlugin.so beside it.
    StartupState saved = Startup();
    // No game.exe is created: the path is here for its folder, where libPlugin.so lies.
    Startup().game_file = (dir / "game.exe").string();
    Startup().ExtractedFiles = {extracted};
    EXPECT_GE(Define("qx_answer", 0, {}, RValue("plugin.dll")), 0);
    const double helper = Define("qx_hello", 1, {}, RValue("HELPER.DLL"));
    EXPECT_EQ(Text("external_call", {RValue(helper)}), "hello");
    Startup() = saved;
    // The definitions go before the folder their libraries were loaded from is removed.
    ClearExternals();
    fs::remove_all(dir);
}

} // namespace
} // namespace qx::test
