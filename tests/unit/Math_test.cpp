// Math functions: rounding, arithmetic and trigonometry, their error messages, min, max, mean,
// median, choose, directions, and the shared random generator.
#include "FunctionFixture.h"

#include "code/Code_Random.h"
#include "runner/Runner_Form.h"

using namespace qx;
using namespace qx::test;

namespace {

// One table row: the function's name as a script writes it, its arguments and the real it must
// return. The arguments are values, so a row can mix reals and strings, as {4.0, "x"} does for
// mean.
struct RealCase {
    const char *name;
    std::vector<RValue> args;
    double expected;
};

class Math : public FunctionTest {
protected:
    // Calls each row by name and expects a real result and an empty error text. The expectations
    // are non-fatal, so one failing row does not hide the rows after it.
    void Check(const std::vector<RealCase> &cases) {
        for (const RealCase &c : cases) {
            RValue r = Call(c.name, c.args);
            EXPECT_EQ(r.kind, ty_real) << c.name;
            EXPECT_DOUBLE_EQ(r.real, c.expected)
                << c.name << "(" << (c.args.empty() ? 0 : c.args[0].real) << ", ...)";
            EXPECT_EQ(TakeError(), "") << c.name;
        }
    }
};

const double Pi = 3.141592653589793;

} // namespace

TEST_F(Math, ArithmeticAndRounding) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. frac keeps
    // the sign of its argument, and logn takes the base first: logn(2, 8) is 3.
    Check({
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"round", {-2.6}, -3},
        {"round", {1e20 + 0.0}, 1e20},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"ceil", {1.0000001}, 2},
        {"abs", {-3.25}, 3.25},
        {"sign", {-0.001}, -1},
        {"sign", {0.0}, 0},
        {"sign", {7.0}, 1},
        {"frac", {-1.25}, -0.25},
        {"frac", {3.75}, 0.75},
        {"sqr", {-3.0}, 9},
        {"sqrt", {2.25}, 1.5},
        {"exp", {0.0}, 1},
        {"ln", {1.0}, 0},
        {"log2", {1024.0}, 10},
        {"log10", {0.001}, -3},
        {"logn", {2.0, 8.0}, 3},
        {"logn", {10.0, 100.0}, 2},
        {"power", {2.0, 10.0}, 1024},
        {"power", {2.0, -2.0}, 0.25},
        {"power", {-2.0, 3.0}, -8},
        {"power", {0.0, 3.0}, 0},
        {"power", {0.0, 0.0}, 1},
        {"power", {-5.0, 0.0}, 1},
        {"power", {4.0, 0.5}, 2},
        {"power", {-1.0, 1e15 + 1}, -1}, // a huge integer exponent is still exact and quick
        {"power", {2.0, -1e15}, 0},
        {"sin", {Pi / 2}, 1},
        {"cos", {Pi}, -1},
        {"tan", {Pi / 4}, std::tan(Pi / 4)},
        {"arcsin", {1.0}, Pi / 2},
        {"arccos", {-1.0}, Pi},
        {"arctan", {1.0}, Pi / 4},
        {"arctan2", {1.0, 0.0}, Pi / 2}, // (y, x): the point straight up the y axis
        {"arctan2", {0.0, -1.0}, Pi},
        {"degtorad", {180.0}, Pi},
        {"radtodeg", {Pi / 2}, 90},
    });
}

// logn fails for base 1 because the logarithm of the base is 0 and cannot be divided by; power(-8,
// 1/3) fails because a negative base needs an integer exponent.
TEST_F(Math, DomainErrorsReportAndGiveZero) {
    const struct {
        const char *name;
        std::vector<RValue> args;
        const char *message;
    } cases[] = {
        {"ln", {0.0}, "Error in function ln()."},
        {"ln", {-1.0}, "Error in function ln()."},
        {"log2", {0.0}, "Error in function log2()."},
        {"log10", {-5.0}, "Error in function log10()."},
        {"arcsin", {1.5}, "Error in function arcsin()."},
        {"arccos", {-1.0001}, "Error in function arccos()."},
        {"power", {0.0, -1.0}, "Error in function power()."},
        {"power", {-8.0, 1.0 / 3}, "Error in function power()."},
        {"logn", {1.0, 5.0}, "Error in function logn()."},
        {"logn", {2.0, 0.0}, "Error in function logn()."},
        {"logn", {-2.0, 4.0}, "Error in function logn()."},
        {"sqrt", {-4.0}, "Error in function sqrt()."},
        {"arctan2", {std::nan(""), 1.0}, "Error in function arctan2()."},
    };
    for (const auto &c : cases) {
        RValue r = Call(c.name, c.args);
        EXPECT_EQ(r.kind, ty_real) << c.name;
        // NaN is equal to nothing and infinity is not 0, so this also catches a function that
        // reports the error but still hands back the C library's result.
        EXPECT_EQ(r.real, 0.0) << c.name;
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
}

TEST_F(Math, TypeTestsAndStringArguments) {
    EXPECT_EQ(Real("is_real", {1.0}), 1);
    EXPECT_EQ(Real("is_real", {"1"}), 0);
    EXPECT_EQ(Real("is_string", {"1"}), 1);
    EXPECT_EQ(Real("is_string", {2.0}), 0);
    // A string where a real is expected reads as 0, whatever real part the value carried before.
    RValue stale(5.0);
    // Made as 5 and then turned into a string: abs must give 0, and a 5 would mean that the old
    // number shows through.
    stale.SetString("x");
    EXPECT_EQ(Real("abs", {stale}), 0);
    EXPECT_EQ(Real("sqr", {"3"}), 0);
}

// For four values, sorted 1, 2, 3, 4, the median is the second one, not the 2.5 between the middle
// two. No arguments at all give 0 without an error.
TEST_F(Math, MinMaxMeanMedian) {
    Check({
        {"min", {3.0, 1.0, 2.0}, 1},
        {"max", {3.0, 1.0, 2.0}, 3},
        {"min3", {3.0, 1.0, 2.0}, 1},
        {"max3", {-3.0, -1.0, -2.0}, -1},
        {"min", {}, 0},
        {"max", {7.0}, 7},
        {"mean", {1.0, 2.0, 3.0, 4.0}, 2.5},
        {"mean", {}, 0},
        {"mean", {4.0, "x"}, 2}, // a string counts with its real part, 0
        {"median", {5.0, 1.0, 3.0}, 3},
        {"median", {4.0, 1.0, 3.0, 2.0}, 2}, // the lower middle
        {"median", {7.0}, 7},
        {"median", {}, 0},
        {"median", {2.0, 2.0, 1.0, 2.0, 9.0}, 2},
    });
    // Ties keep the earlier argument: 0 and -0 are equal but tell themselves apart by the sign.
    EXPECT_FALSE(std::signbit(Real("max", {0.0, -0.0})));
    EXPECT_TRUE(std::signbit(Real("max", {-0.0, 0.0})));
    EXPECT_TRUE(std::signbit(Real("min", {-0.0, 0.0, 0.0})));
    // Strings compare by their bytes; a real is smaller than a string.
    EXPECT_EQ(Text("min", {"b", "a", "c"}), "a");
    // "B" is 0x42 and "a" is 0x61, so "a" is the larger; an order that ignored case would pick
    // "B".
    EXPECT_EQ(Text("max", {"B", "a"}), "a");
    EXPECT_EQ(Real("min", {"a", 5.0}), 5);
    EXPECT_EQ(Text("max", {5.0, "a", 7.0}), "a");
}

// y grows downwards, so the direction to a point with a larger y is 270 and lengthdir_y(10, 90) is
// -10. Two equal points have no direction and give 0.
TEST_F(Math, Directions) {
    Check({
        {"point_direction", {0.0, 0.0, 0.0, 10.0}, 270},
        {"point_direction", {0.0, 0.0, 0.0, -10.0}, 90},
        {"point_direction", {0.0, 0.0, -1.0, 0.0}, 180},
        {"point_direction", {0.0, 0.0, 1.0, 0.0}, 0},
        {"point_direction", {0.0, 0.0, 1.0, -1.0}, 45},
        {"point_direction", {0.0, 0.0, 1.0, 1.0}, 315},
        {"point_direction", {5.0, 5.0, 5.0, 5.0}, 0},
        {"point_distance", {1.0, 2.0, 4.0, 6.0}, 5},
        {"lengthdir_x", {10.0, 90.0}, 0},
        {"lengthdir_y", {10.0, 90.0}, -10},
        {"lengthdir_x", {10.0, 180.0}, -10},
        {"lengthdir_y", {10.0, 270.0}, 10},
        {"lengthdir_x", {10.0, 60.0}, 5},
        {"lengthdir_x", {10.0, 45.0}, 10 * std::cos(Pi / 4)},
    });
    // Snapped to the integer, not merely close to it.
    EXPECT_EQ(Real("lengthdir_x", {10.0, 90.0}), 0.0);
    // In floating point the sine of 180 degrees is about 1.2e-16, so an unsnapped result would
    // fail this exact comparison.
    EXPECT_EQ(Real("lengthdir_y", {3.0, 180.0}), 0.0);
}

TEST_F(Math, GeneratorSequenceAndDraws) {
    // seed × 134775813 + 1 modulo 2^32, advanced before each use.
    SetRandomSeed(0);
    EXPECT_EQ(RandomReal(), 1.0 / 4294967296.0);
    EXPECT_EQ(RandomSeed(), 1u);
    EXPECT_EQ(RandomReal(), 134775814.0 / 4294967296.0);
    EXPECT_EQ(RandomReal(), 3698175007.0 / 4294967296.0);
    // An integer draw is the high half of the 64-bit product with n.
    SetRandomSeed(12345);
    // From 12345 the next seed is 1655067934, which is 0.3853 of 2^32; times 10 that is 3.853, and
    // the high half keeps the 3.
    EXPECT_EQ(RandomInteger(10), 3u);
    EXPECT_EQ(RandomInteger(10), 2u);
    EXPECT_EQ(RandomInteger(10), 0u);
    // random(r) scales a real draw; choose picks with an integer draw below the argument count.
    SetRandomSeed(12345);
    EXPECT_DOUBLE_EQ(Real("random", {100.0}), 38.53505323641002);
    // Set again because the draw above moved the seed on. The same first step gives index 3 out of
    // ten, which is "d".
    SetRandomSeed(12345);
    RValue picked = Call("choose", {"a", "b", "c", "d", 4.0, "f", "g", "h", "i", "j"});
    EXPECT_EQ(picked.kind, ty_string);
    EXPECT_EQ(picked.str.str(), "d");
    EXPECT_EQ(Real("choose", {}), 0);
}

TEST_F(Math, ChooseReachesEveryArgument) {
    // A fixed seed gives the same counts in each run. 500 draws over five arguments average 100
    // each, so asking for more than 50 leaves wide room.
    SetRandomSeed(7);
    int seen[5] = {};
    for (int i = 0; i < 500; ++i) {
        RValue r = Call("choose", {0.0, 1.0, 2.0, 3.0, 4.0});
        // Fatal, since the value indexes seen on the next line and one out of range would write
        // outside the array.
        ASSERT_TRUE(r.real >= 0 && r.real <= 4);
        ++seen[int(r.real)];
    }
    for (int n : seen)
        EXPECT_GT(n, 50);
    for (int i = 0; i < 1000; ++i) {
        double r = Real("random", {1.0});
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST_F(Math, GameStartSeedsFromTheAutomationSeed) {
    // The options outlive this test, so a copy is kept and put back at the end; otherwise later
    // tests in the process would see the fixed seed.
    AutomationOptions saved = Automation();
    Automation().has_seed = true;
    Automation().seed = 4242;
    // Another seed first, so that the 4242 below can only come from the game start.
    SetRandomSeed(1);
    RandomizeAtGameStart();
    EXPECT_EQ(RandomSeed(), 4242u);
    Automation() = saved;
}
