// The bytecode of small programs, as listed: a wrong compilation (a jump to the wrong place, an
// operand in the wrong register, a shape left to the tree evaluator) shows here in review.
#include "CodeFixture.h"

#include "code/Code_Bytecode.h"

namespace qx::test {
namespace {

// One program and the exact text its bytecode must disassemble to. The test below compiles each
// entry in turn and compares the whole listing as one string, so a changed register, constant
// index, jump target or even column spacing fails it. Nothing is run here, so an entry says
// nothing about the values a program computes.
struct Listing {
    const char *name;
    // Passed on to CCode: true compiles the text as a bare expression that yields a value, false
    // as a program of statements.
    bool expression;
    const char *text;
    // Instructions are numbered from 0, and a number after an arrow is the instruction jumped to.
    const char *listing;
};

// To check an entry by hand, follow its jumps. In the while loop the test at 0 leaves for 10,
// continue becomes the jump at 4 back to 0, and break the jump at 6 to 10. In the repeat loop the
// jump at 2 enters at the test at 16, so a count below 1 skips the body. There the outer call
// takes its arguments in r0..r3 while the nested min uses r16..r17, so the inner call leaves the
// outer arguments already loaded alone.
const Listing listings[] = {
    {"expression: operands, a constant operand, a built-in variable", true, "hp * 2 + x",
     "  0  beginresult   r0 = result\n"
     "  1  binaryinplace r0 = hp * 2\n"
     "  2  getbuiltin    r1 = x\n"
     "  3  binary        r0 = r0 + r1\n"
     "  4  return        result = r0\n"},
    {"counted loop over locals with a compound assignment", false,
     "var i, s; s = 0; for (i = 0; i < 10; i += 1) s += i * 2",
     "  0  assignslot    s = K0=0\n"
     "  1  assignslot    i = K1=0 (scratch)\n"
     "  2  fortest       unless i < 10 -> 6\n"
     "  3  binaryinplace r2 = i * 2\n"
     "  4  assignslot    s += r2\n"
     "  5  forstep       i += K4=1 -> 2\n"
     "  6  exit\n"},
    {"while with continue, break, if and else", false,
     "while (n < 5) { n += 1; if (n == 2) continue; if (n > 3) break else m = n }",
     "  0  comparejumpk  unless n < K0=5 -> 10\n"
     "  1  budget        at 7\n"
     "  2  assignself    n += K1=1\n"
     "  3  comparejumpk  unless n == K2=2 -> 5\n"
     "  4  jump          -> 0\n"
     "  5  comparejumpk  unless n > K3=3 -> 8\n"
     "  6  jump          -> 10\n"
     "  7  jump          -> 9\n"
     "  8  assignself    m = n\n"
     "  9  jump          -> 0\n"
     " 10  exit\n"},
    {"repeat with calls: arguments in their area, a nested call a level up", false,
     "repeat (3) total += point_distance(0, 0, x, min(y, 1)) + add3(1, 2, global.g)",
     "  0  loadk         r32 = K0=3\n"
     "  1  repeatinit    r32 = count r32\n"
     "  2  jump          -> 16\n"
     "  3  loadk         r0 = K1=0\n"
     "  4  loadk         r1 = K2=0\n"
     "  5  getbuiltin    r2 = x\n"
     "  6  getbuiltin    r16 = y\n"
     "  7  loadk         r17 = K3=1\n"
     "  8  callbuiltin   r3 = min(r16..r17)\n"
     "  9  callbuiltin   r33 = point_distance(r0..r3)\n"
     " 10  loadk         r0 = K4=1\n"
     " 11  loadk         r1 = K5=2\n"
     " 12  getglobal     r2 = g\n"
     " 13  callscript    r34 = add3(r0..r2)\n"
     " 14  binary        r33 = r33 + r34\n"
     " 15  assignself    total += r33\n"
     " 16  repeatloop    while r32 >= 1 -> 3\n"
     " 17  exit\n"},
    {"do until, return, a with statement whose break leaves the loop when it names one instance, and the "
     "tree evaluator for an array cell assignment",
     false,
     "do { k -= 1; with (other) { if (hp < 0) break; hp -= 1 } a[k] = k } until (k <= 0) return a[1] + "
     "other.hp",
     "  0  budget        at 4\n"
     "  1  assignself    k -= K0=1\n"
     "  2  loadk         r0 = K1=-2\n"
     "  3  withbegin     over r0, else -> 10\n"
     "  4  comparejumpk  unless hp < K2=0 -> 6\n"
     "  5  jump          -> 9\n"
     "  6  assignself    hp -= K3=1\n"
     "  7  withnext      -> 4\n"
     "  8  jump          -> 10\n"
     "  9  withbreak     -> 10, one instance -> 12\n"
     " 10  assigncell    a[...] = k, else assignment at 58, break -> 12, continue -> 11\n"
     " 11  comparejumpk  unless k <= K4=0 -> 0\n"
     " 12  beginresult   r0 = result\n"
     " 13  binaryinplace r0 = a[...] + other.hp\n"
     " 14  return        result = r0\n"
     " 15  exit\n"},
    {"a computed cell value: the indices first, the tree evaluator when they cannot be read; a "
     "recursive script call and a return read in place",
     false,
     "var i, j; i = 1; j = 2; b[i, j] = add3(i, j, 0) * 2; if (argument0 < 2) return argument0; return b[i, "
     "j]",
     "  0  assignslot    i = K0=1\n"
     "  1  assignslot    j = K1=2\n"
     "  2  cellindex     r18 = element of b, else -> 9\n"
     "  3  getslot       r0 = i (r16)\n"
     "  4  getslot       r1 = j (r17)\n"
     "  5  loadk         r2 = K2=0\n"
     "  6  callscript    r19 = add3(r0..r2)\n"
     "  7  binaryk       r19 = r19 * K3=2\n"
     "  8  storecell     b[r18] = r19 -> 10\n"
     "  9  exec          assignment at 25, break -> 13, continue -> 13\n"
     " 10  comparejumpk  unless argument0 < K4=2 -> 12\n"
     " 11  return        result = argument0\n"
     " 12  return        result = b[...]\n"
     " 13  exit\n"},
    {"locals in frame slots beside a local array, which stays in the store", false,
     "var a, n; a[2] = 1; n = a[2] + 1; a = string(n); n = a",
     "  0  assigncell    a[...] = 1, else assignment at 11, break -> 7, continue -> 7\n"
     "  1  binaryinplace r17 = a[...] + 1\n"
     "  2  assignslot    n = r17\n"
     "  3  getslot       r0 = n (r16)\n"
     "  4  callbuiltin   r17 = string(r0..r0)\n"
     "  5  assignlocal   a = r17\n"
     "  6  assignslot    n = a\n"
     "  7  exit\n"},
};

// Compiles and disassembles the entries in table order.
TEST_F(CodeTest, BytecodeListings) {
    // The repeat and cell entries call add3, and a name that is neither a function nor a script is
    // a compile error, so the script has to exist before the loop. SetUp clears the scripts for
    // each test.
    AddScript("add3", "return argument0 + argument1 + argument2");
    ASSERT_TRUE(CompileScripts());
    for (const Listing &l : listings) {
        CCode code(l.text, l.expression);
        // A failed compile ends the whole test, leaving later entries unchecked; the entry's name
        // tells which one stopped it.
        ASSERT_TRUE(code.Compile()) << l.name << ": " << CodeErrorMessage;
        // Compile can succeed without this pointer being set, and the next line dereferences it.
        ASSERT_TRUE(code.bytecode) << l.name;
        // A mismatch does not stop the loop, so one run shows every listing that a compiler change
        // has altered.
        EXPECT_EQ(Disassemble(*code.bytecode), l.listing) << l.name;
    }
}

} // namespace
} // namespace qx::test
