// A native library for the external call tests: functions of every signature class the player
// must call. The qx_mix_ functions describe their arguments as text ("2.5|abc|..."), so a test sees
// each argument arrive in its place with its value.
#include <stdio.h>
#include <string.h>

// The letters given to the MIX macros are pasted into names: R selects the type A_R and the writer
// put_R, S selects A_S and put_S. A further letter would need both a type and a writer.
#define A_R double
#define A_S const char *

// One buffer serves all the qx_mix_ functions, so a returned text is valid only until the next of
// them is called. A caller that needs it longer must copy it first.
static char out[4096];
static void put_R(double v) {
    size_t n = strlen(out);
    // Appends at the end of the text so far, with a bar only when there is text already. As the
    // text always ends within the buffer, at least one byte is left for snprintf, which cuts off
    // what does not fit. %g writes 2.5 as "2.5" and 3.0 as "3".
    snprintf(out + n, sizeof out - n, "%s%g", n ? "|" : "", v);
}
static void put_S(const char *s) {
    size_t n = strlen(out);
    snprintf(out + n, sizeof out - n, "%s%s", n ? "|" : "", s);
}

// Clearing the first byte discards the text of the call before; without it the arguments would be
// appended to the old result.
#define MIX1(t1)                                                                                             \
    const char *qx_mix_##t1(A_##t1 a) {                                                                      \
        out[0] = 0;                                                                                          \
        put_##t1(a);                                                                                         \
        return out;                                                                                          \
    }
// MIX2(R, S) defines qx_mix_RS(double a, const char *b), and calling it with 2.5 and "abc" returns
// "2.5|abc". The writers are separate statements, so the text follows the order of the parameters.
#define MIX2(t1, t2)                                                                                         \
    const char *qx_mix_##t1##t2(A_##t1 a, A_##t2 b) {                                                        \
        out[0] = 0;                                                                                          \
        put_##t1(a);                                                                                         \
        put_##t2(b);                                                                                         \
        return out;                                                                                          \
    }
// Many calling conventions pass doubles and pointers in different registers, so the order of the
// types matters as well as their number.
#define MIX3(t1, t2, t3)                                                                                     \
    const char *qx_mix_##t1##t2##t3(A_##t1 a, A_##t2 b, A_##t3 c) {                                          \
        out[0] = 0;                                                                                          \
        put_##t1(a);                                                                                         \
        put_##t2(b);                                                                                         \
        put_##t3(c);                                                                                         \
        return out;                                                                                          \
    }
#define MIX4(t1, t2, t3, t4)                                                                                 \
    const char *qx_mix_##t1##t2##t3##t4(A_##t1 a, A_##t2 b, A_##t3 c, A_##t4 d) {                            \
        out[0] = 0;                                                                                          \
        put_##t1(a);                                                                                         \
        put_##t2(b);                                                                                         \
        put_##t3(c);                                                                                         \
        put_##t4(d);                                                                                         \
        return out;                                                                                          \
    }

// Every order of R and S for one to four arguments: 2 + 4 + 8 + 16 = 30 functions.
MIX1(R)
MIX1(S)
MIX2(R, R)
MIX2(R, S)
MIX2(S, R)
MIX2(S, S)
MIX3(R, R, R)
MIX3(R, R, S)
MIX3(R, S, R)
MIX3(R, S, S)
MIX3(S, R, R)
MIX3(S, R, S)
MIX3(S, S, R)
MIX3(S, S, S)
MIX4(R, R, R, R)
MIX4(R, R, R, S)
MIX4(R, R, S, R)
MIX4(R, R, S, S)
MIX4(R, S, R, R)
MIX4(R, S, R, S)
MIX4(R, S, S, R)
MIX4(R, S, S, S)
MIX4(S, R, R, R)
MIX4(S, R, R, S)
MIX4(S, R, S, R)
MIX4(S, R, S, S)
MIX4(S, S, R, R)
MIX4(S, S, R, S)
MIX4(S, S, S, R)
MIX4(S, S, S, S)

// Real results: no arguments, a mix, and 5 to 12 reals weighted by their place (1 a1 + 2 a2 + ...).
double qx_answer(void) {
    return 42.0;
}
double qx_length_plus(const char *s, double x) {
    // Takes a pointer and a double but returns a double: "abc" and 1.5 give 4.5.
    return (double)strlen(s) + x;
}
double qx_w5(double a1, double a2, double a3, double a4, double a5) {
    // The weights show arguments that arrive in the wrong place: 1, 2, 3, 4, 5 give 55, but with
    // the first two exchanged the sum is 54. Equal arguments would hide such an exchange.
    return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5;
}
double qx_w6(double a1, double a2, double a3, double a4, double a5, double a6) {
    // Each longer function adds one weighted argument to the sum of the one before, so 1 to 6 give
    // 55 + 36 = 91.
    return qx_w5(a1, a2, a3, a4, a5) + 6 * a6;
}
double qx_w7(double a1, double a2, double a3, double a4, double a5, double a6, double a7) {
    return qx_w6(a1, a2, a3, a4, a5, a6) + 7 * a7;
}
double qx_w8(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) {
    return qx_w7(a1, a2, a3, a4, a5, a6, a7) + 8 * a8;
}
double qx_w9(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
             double a9) {
    // With nine doubles, some conventions run out of registers: on 64-bit Linux for x86 the first
    // eight travel in registers and the ninth on the stack.
    return qx_w8(a1, a2, a3, a4, a5, a6, a7, a8) + 9 * a9;
}
double qx_w10(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
              double a9, double a10) {
    return qx_w9(a1, a2, a3, a4, a5, a6, a7, a8, a9) + 10 * a10;
}
double qx_w11(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
              double a9, double a10, double a11) {
    return qx_w10(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10) + 11 * a11;
}
double qx_w12(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
              double a9, double a10, double a11, double a12) {
    // The arguments 1 to 12 give 650.
    return qx_w11(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11) + 12 * a12;
}

// String results: none at all, and one from no arguments.
const char *qx_null(void) {
    // A null pointer, not an empty string, so the caller has to test the result before reading it.
    return NULL;
}
const char *qx_hello(void) {
    // The text is a constant inside the library, so the caller must neither free nor change it.
    return "hello";
}

// State kept by the library between calls.
static double counter;
// The counter starts at 0 and is raised before it is returned, so the first call gives 1 and the
// second 2. The count goes on only while the library stays loaded; a fresh load begins at 1 again.
double qx_count(void) {
    return ++counter;
}
