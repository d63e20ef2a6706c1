// Conversions between reals and strings and the string_ functions: positions from 1, edges of
// index and count, replacement without rescanning, and refusal of results too long to hold.
#include "FunctionFixture.h"

#include "code/Function_String.h"

using namespace qx;
using namespace qx::test;

namespace {

// Calls string functions by name with literal arguments and compares the kind, the value and the
// error text of each result with a table row. Braces in a row turn into RValues, so a number
// becomes a real and quoted text a string. Tests whose rows must raise no error hand their table
// to Check; those that expect errors, or call a second conversion path, loop over a table of their
// own.
struct TextCase {
    const char *name;
    std::vector<RValue> args;
    RValue expected;
};

class Strings : public FunctionTest {
protected:
    // The kind of the actual result picks the field compared, since only one of str and real is
    // meaningful for it. EXPECT is used so that the rows after a failing one still run.
    void Check(const std::vector<TextCase> &cases) {
        for (const TextCase &c : cases) {
            RValue r = Call(c.name, c.args);
            // The label shows only the text of the first argument, so a row that starts with a
            // real reads as "chr(...)".
            const std::string label =
                std::string(c.name) + "(" + (c.args.empty() ? "" : c.args[0].str.str()) + "...)";
            EXPECT_EQ(r.kind, c.expected.kind) << label;
            if (r.kind == ty_string)
                EXPECT_EQ(r.str.str(), c.expected.str.str()) << label;
            else
                EXPECT_EQ(r.real, c.expected.real) << label;
            EXPECT_EQ(TakeError(), "") << label;
        }
    }
};

} // namespace

// Whole values print without decimals, others with two. Rounding looks at the stored binary value:
// 0.125 is an exact tie and goes away from zero to 0.13, while 2.675 is stored slightly below the
// tie and gives 2.67. A result that rounds to zero loses its minus sign, as -0.001 shows.
TEST_F(Strings, RealToText) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {5, "5"},
        {-3, "-3"},
        {2.5, "2.50"},
        {1.0 / 3, "0.33"},
        {3.14159, "3.14"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {-0.5, "-0.50"},
        {0.375, "0.38"},
        {2.675, "2.67"},
        {0.145, "0.14"},
        {0.005, "0.01"},
        {99.995, "100.00"},
        {9.999, "10.00"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {-0.001, "0.00"},
        {1.005, "1.00"},
        {1e20, "100000000000000000000"},
    };
    for (const auto &c : cases) {
        // The script function and the C++ helper must give the same text.
        EXPECT_EQ(Text("string", {c.value}), c.text) << c.value;
        EXPECT_EQ(RealToString(c.value), c.text) << c.value;
    }
    EXPECT_EQ(Text("string", {"as is"}), "as is");
}

// The arguments are value, width and decimals. The width is a minimum, filled with spaces on the
// left after rounding: 999.9996 becomes "1000.000", 8 characters, and gets one space to reach 9.
// Decimals are held to 0 to 18, so 25 prints 18 and -2 prints none. A text value comes back
// without padding.
TEST_F(Strings, FixedFormat) {
    Check({
        {"string_format", {3.14159, 8.0, 3.0}, "   3.142"},
        {"string_format", {0.125, 0.0, 2.0}, "0.13"},
        {"string_format", {2.5, 0.0, 0.0}, "3"},
        {"string_format", {-2.5, 0.0, 0.0}, "-3"},
        {"string_format", {12345.0, 3.0, 0.0}, "12345"},
        {"string_format", {1.0, 0.0, 25.0}, "1.000000000000000000"},
        {"string_format", {1.0, 0.0, -2.0}, "1"},
        {"string_format", {0.1, 0.0, 18.0}, "0.100000000000000006"},
        {"string_format", {999.9996, 9.0, 3.0}, " 1000.000"},
        {"string_format", {"text", 10.0, 2.0}, "text"},
    });
}

// Blanks around the number are dropped and blank text is 0 without an error. What remains must be
// a decimal number as a whole, so forms that the C library's strtod would take, such as 0x10 and
// inf, are errors here.
TEST_F(Strings, TextToReal) {
    const struct {
        const char *text;
        double value;
        bool error;
    } cases[] = {
        {"12", 12, false},      {"  -3.5e2 ", -350, false},
        {"", 0, false},         {"   ", 0, false},
        {"+4", 4, false},       {".5", 0.5, false},
        {"5.", 5, false},       {"1E3", 1000, false},
        {"2e-3", 0.002, false}, {"\t7\r\n", 7, false},
        {"abc", 0, true},       {"1.5.2", 0, true},
        {"1e", 0, true},        {"e5", 0, true},
        {"1,5", 0, true},       {"- 1", 0, true},
        {"0x10", 0, true},      {"inf", 0, true},
        {"1e999", 0, true},     {".", 0, true},
    };
    for (const auto &c : cases) {
        RValue r = Call("real", {c.text});
        // A failed conversion still returns a real, 0; the failure shows only in the error text.
        EXPECT_EQ(r.kind, ty_real) << c.text;
        EXPECT_DOUBLE_EQ(r.real, c.value) << c.text;
        EXPECT_EQ(TakeError(), c.error ? "Error in function real()." : "") << c.text;
    }
    EXPECT_EQ(Real("real", {7.25}), 7.25);
}

// Codes wrap by 256: 321 - 256 and -191 + 256 both give 65. ord reads the first byte as unsigned,
// hence 233 and not a negative number.
TEST_F(Strings, CharactersAndCodes) {
    Check({
        {"chr", {65.0}, "A"},
        {"chr", {321.0}, "A"}, // the low 8 bits
        {"chr", {-191.0}, "A"},
        {"chr", {65.5}, "B"}, // rounded, ties to even
        {"ord", {"ABC"}, 65.0},
        {"ord", {""}, 0.0},
        {"ord", {"\xe9t\xe9"}, 233.0},
        {"ord", {66.0}, 0.0}, // a real has no text
    });
    // The size is checked because a zero byte would end a C string literal, so a table row could
    // not express this result.
    EXPECT_EQ(Call("chr", {0.0}).str.size(), 1u);
}

// Out-of-range positions are treated differently by each function. string_copy takes a start below
// 1 as 1 and keeps the full count, string_delete leaves the text alone, and string_insert moves
// the position to the nearer end.
TEST_F(Strings, PositionsCopiesAndEdits) {
    // Matches do not overlap, so "aa" occurs once in "aaa", and an empty search text matches
    // nothing. Replaced text is not searched again, or turning "a" into "aa" would never finish.
    Check({
        {"string_length", {"hello"}, 5.0},
        {"string_length", {12.0}, 0.0},
        {"string_pos", {"lo", "hello lo"}, 4.0},
        {"string_pos", {"x", "hello"}, 0.0},
        {"string_pos", {"", "hello"}, 0.0},
        {"string_copy", {"hello", 2.0, 3.0}, "ell"},
        {"string_copy", {"hello", 0.0, 2.0}, "he"},
        {"string_copy", {"hello", -5.0, 2.0}, "he"},
        {"string_copy", {"hello", 4.0, 100.0}, "lo"},
        {"string_copy", {"hello", 6.0, 1.0}, ""},
        {"string_copy", {"hello", 2.0, -1.0}, ""},
        {"string_copy", {"hello", 2.0, 0.0}, ""},
        {"string_char_at", {"hello", 1.0}, "h"},
        {"string_char_at", {"hello", 0.0}, "h"},
        {"string_char_at", {"hello", 9.0}, ""},
        {"string_delete", {"hello", 2.0, 2.0}, "hlo"},
        {"string_delete", {"hello", 4.0, 10.0}, "hel"},
        {"string_delete", {"hello", 0.0, 2.0}, "hello"},
        {"string_delete", {"hello", 6.0, 1.0}, "hello"},
        {"string_delete", {"hello", 1.0, 0.0}, "hello"},
        {"string_insert", {"XY", "hello", 3.0}, "heXYllo"},
        {"string_insert", {"XY", "hello", -2.0}, "XYhello"},
        {"string_insert", {"XY", "hello", 6.0}, "helloXY"},
        {"string_insert", {"XY", "hello", 60.0}, "helloXY"},
        {"string_lower", {"MiXeD \xc9 1"}, "mixed \xc9 1"},
        {"string_upper", {"MiXeD \xe9 z"}, "MIXED \xe9 Z"},
        {"string_repeat", {"ab", 3.0}, "ababab"},
        {"string_repeat", {"ab", 0.0}, ""},
        {"string_repeat", {"ab", -4.0}, ""},
        {"string_letters", {"a1-B2_c3"}, "aBc"},
        {"string_digits", {"a1-B2_c3"}, "123"},
        {"string_lettersdigits", {"a1-B2_c3 \xe9"}, "a1B2c3"},
        {"string_replace", {"one two one", "one", "1"}, "1 two one"},
        {"string_replace", {"One", "one", "1"}, "One"},
        {"string_replace_all", {"one two one", "one", "1"}, "1 two 1"},
        {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},
        {"string_replace_all", {"abab", "ab", "b"}, "bb"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_count", {"aa", "aaaa"}, 2.0},
        {"string_count", {"aa", "aaa"}, 1.0},
        {"string_count", {"", "aaa"}, 0.0},
        {"string_count", {"b", "abcb"}, 2.0},
    });
}

// The last row would need 1048576 * 300 = 314572800 bytes, from arguments that are themselves
// small enough to build.
TEST_F(Strings, ResultsTooLongAreRefused) {
    const struct {
        const char *name;
        std::vector<RValue> args;
        const char *message;
    } cases[] = {
        {"string_repeat", {"ab", 1e12}, "Error in function string_repeat(): the result would be too long."},
        {"string_repeat", {"x", 4e9}, "Error in function string_repeat(): the result would be too long."},
        {"string_format", {1.0, 1e10, 0.0}, "Error in function string_format(): the width is too large."},
        {"string_replace_all",
         {std::string(1 << 20, 'a'), "a", std::string(300, 'b')},
         "Error in function string_replace_all(): the result would be too long."},
    };
    for (const auto &c : cases) {
        RValue r = Call(c.name, c.args);
        // A refused call gives the real 0, not an empty string.
        EXPECT_EQ(r.kind, ty_real) << c.name;
        EXPECT_EQ(r.real, 0.0) << c.name;
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
    // A long result below the limit is built.
    EXPECT_EQ(Call("string_repeat", {"abcd", 1e6}).str.size(), 4000000u);
}
