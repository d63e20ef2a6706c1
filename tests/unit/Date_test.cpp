// The date_ functions: creating and validating, calendar parts and ISO weeks, month arithmetic
// with the day cut, values before 30 December 1899, spans, comparisons with their tolerance, and
// the current date in the local time zone.
#include "FunctionFixture.h"

using namespace qx;
using namespace qx::test;

namespace {

// Fixture for the date tests. A date is a double whose whole part counts days from 30 December
// 1899 and whose fraction is the time of day, so noon on 1 January 2000 is 36526.5.
class Dates : public FunctionTest {
protected:
    // Both helpers call the tested functions themselves, so a fault in date_create_date also shows
    // in tests that only use it to build an expected value.
    static double Date(double y, double m, double d) { return Real("date_create_date", {y, m, d}); }
    static double DateTime(double y, double mo, double d, double h, double mi, double s) {
        return Real("date_create_datetime", {y, mo, d, h, mi, s});
    }
};

// One millisecond as a fraction of a day, which has 86,400,000 of them. The tests use it to step
// just inside or outside the comparison tolerance.
constexpr double Ms = 1.0 / 86400000;

} // namespace

TEST_F(Dates, CreateAndValidate) {
    const struct {
        double y, m, d;
        // Day zero itself has the value 0, so a result of 0 alone cannot tell 30 December 1899
        // from an invalid date.
        double value; // 0: not valid
    } dates[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2},       {2000, 1, 1, 36526}, {2004, 2, 29, 38046},
        {2001, 2, 29, 0},  {1900, 2, 29, 0},      {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
        {0, 1, 1, 0},      {10000, 1, 1, 0},      {2000, 13, 1, 0},    {2000, 4, 31, 0},
        {2000, 0, 10, 0},  {1600, 3, 1, -109511},
    };
    for (const auto &c : dates) {
        EXPECT_EQ(Date(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        // The year 1899 is let through because its one row is a valid date with value 0. An
        // invalid date of 1899 added to the table would wrongly be expected as valid here.
        EXPECT_EQ(Real("date_valid_date", {c.y, c.m, c.d}), c.value != 0 || c.y == 1899 ? 1 : 0) << c.y;
    }
    // Hour 24 is accepted only as 24:00:00, the end of the day; one second or one minute more is
    // refused.
    const struct {
        double h, m, s, valid;
    } times[] = {{0, 0, 0, 1},  {23, 59, 59, 1}, {24, 0, 0, 1},  {24, 0, 1, 0},
                 {24, 1, 0, 0}, {12, 60, 0, 0},  {12, 0, 60, 0}, {-1, 0, 0, 0}};
    for (const auto &t : times)
        EXPECT_EQ(Real("date_valid_time", {t.h, t.m, t.s}), t.valid) << t.h << ":" << t.m << ":" << t.s;

    EXPECT_EQ(DateTime(2000, 1, 1, 12, 0, 0), 36526.5);
    // 24:00 on 1 January is the same value as midnight on 2 January, 36526 + 1.
    EXPECT_EQ(DateTime(2000, 1, 1, 24, 0, 0), 36527);
    EXPECT_EQ(DateTime(2000, 2, 30, 12, 0, 0), 0);
    EXPECT_EQ(DateTime(2000, 1, 1, 12, 0, 61), 0);
    EXPECT_EQ(Real("date_valid_datetime", {2000.0, 2.0, 29.0, 23.0, 59.0, 59.0}), 1);
    EXPECT_EQ(Real("date_valid_datetime", {2000.0, 2.0, 29.0, 23.0, 60.0, 59.0}), 0);
    EXPECT_EQ(TakeError(), ""); // invalid dates give 0 silently
}

TEST_F(Dates, CalendarParts) {
    // A leap day late in its ISO week. 59 whole days precede it, so the hour of the year is 59 *
    // 24 + 13 = 1429 and the minute is 1429 * 60 + 45 = 85785. Week 1 began on Monday 29 December
    // 2003, and this Sunday is the 63rd day from there, the last of week 9.
    const double d = DateTime(2004, 2, 29, 13, 45, 30);
    const struct {
        const char *name;
        double expected;
    } parts[] = {
        {"date_get_year", 2004},
        {"date_get_month", 2},
        {"date_get_day", 29},
        {"date_get_hour", 13},
        {"date_get_minute", 45},
        {"date_get_second", 30},
        {"date_get_weekday", 1}, // a Sunday
        {"date_get_week", 9},
        {"date_get_day_of_year", 60},
        {"date_get_hour_of_year", 59 * 24 + 13},
        {"date_get_minute_of_year", (59 * 24 + 13) * 60 + 45},
        {"date_get_second_of_year", ((59 * 24 + 13) * 60 + 45) * 60 + 30},
        {"date_days_in_month", 29},
        {"date_days_in_year", 366},
        {"date_leap_year", 1},
    };
    for (const auto &p : parts) {
        EXPECT_EQ(Real(p.name, {d}), p.expected) << p.name;
        // The last valid day is 2958465, so 1e12 is far out of range and each part must give 0,
        // even the month and year lengths.
        EXPECT_EQ(Real(p.name, {1e12}), 0) << p.name << " of a value beyond year 9999";
    }
    // ISO weeks at the turn of the year.
    EXPECT_EQ(Real("date_get_week", {Date(2005, 1, 1)}), 53);
    // This Monday's week holds Thursday 1 January 2009, which makes it week 1 of the next year. In
    // the same way, Saturday 1 January 2005 still belongs to week 53 of 2004.
    EXPECT_EQ(Real("date_get_week", {Date(2008, 12, 29)}), 1);
    // A Friday whose week runs on into year 10000, so the week number has to come out right
    // although that week's Sunday is not a valid date.
    EXPECT_EQ(Real("date_get_week", {Date(9999, 12, 31)}), 52);
    // Weekdays count from Sunday as 1 to Saturday as 7, unlike the ISO weeks above, which start on
    // Monday.
    EXPECT_EQ(Real("date_get_weekday", {Date(2000, 1, 1)}), 7); // a Saturday
    // 1900 divides by 100 but not by 400, so it is no leap year.
    EXPECT_EQ(Real("date_days_in_month", {Date(1900, 2, 1)}), 28);
    EXPECT_EQ(Real("date_leap_year", {Date(1900, 6, 1)}), 0);
    // 23:59:59.9996 reads as the next day's midnight, not as second 60.
    EXPECT_EQ(Real("date_get_day", {Date(2000, 1, 1) + 1 - 0.4 * Ms}), 2);
    EXPECT_EQ(Real("date_get_second", {Date(2000, 1, 1) + 1 - 0.4 * Ms}), 0);
}

TEST_F(Dates, Increments) {
    const double jan31 = DateTime(2004, 1, 31, 6, 30, 0);
    const double time = 6.5 / 24;
    // The day is cut to the length of the target month and the time of day is kept: 31 January
    // plus 1 month is 29 February 2004, plus 13 is 28 February 2005, and minus 2 is 30 November
    // 2003.
    EXPECT_DOUBLE_EQ(Real("date_inc_month", {jan31, 1.0}), Date(2004, 2, 29) + time);
    EXPECT_DOUBLE_EQ(Real("date_inc_month", {jan31, 13.0}), Date(2005, 2, 28) + time);
    EXPECT_DOUBLE_EQ(Real("date_inc_month", {jan31, -2.0}), Date(2003, 11, 30) + time);
    EXPECT_DOUBLE_EQ(Real("date_inc_year", {Date(2004, 2, 29), 1.0}), Date(2005, 2, 28));
    EXPECT_DOUBLE_EQ(Real("date_inc_year", {Date(2004, 2, 29), -4.0}), Date(2000, 2, 29));
    // A result after year 9999 gives 0. So must an amount as large as 1e18, which would not fit a
    // 32-bit integer.
    EXPECT_EQ(Real("date_inc_year", {Date(9999, 1, 1), 1.0}), 0);
    EXPECT_EQ(Real("date_inc_year", {Date(2000, 1, 1), 1e18}), 0);
    EXPECT_DOUBLE_EQ(Real("date_inc_week", {Date(2000, 1, 1), 2.0}), Date(2000, 1, 15));
    EXPECT_DOUBLE_EQ(Real("date_inc_day", {Date(2000, 3, 1), -1.0}), Date(2000, 2, 29));
    EXPECT_DOUBLE_EQ(Real("date_inc_hour", {Date(2000, 1, 1), 36.0}), Date(2000, 1, 2) + 0.5);
    EXPECT_DOUBLE_EQ(Real("date_inc_minute", {Date(2000, 1, 1), 90.0}), Date(2000, 1, 1) + 1.5 / 24);
    EXPECT_DOUBLE_EQ(Real("date_inc_second", {Date(2000, 1, 1), 30.0}), Date(2000, 1, 1) + 30.0 / 86400);
}

TEST_F(Dates, BeforeDayZeroTheFractionCountsForward) {
    // 29 December 1899, 6:00 is -1.25: the whole day -1 and a quarter day after its midnight.
    const double d = DateTime(1899, 12, 29, 6, 0, 0);
    // Plain arithmetic fails on such values: the sign belongs to the day, while the fraction still
    // runs forward from midnight.
    EXPECT_EQ(d, -1.25);
    EXPECT_EQ(Real("date_get_hour", {d}), 6);
    EXPECT_EQ(Real("date_get_day", {d}), 29);
    // The day is found by truncating toward zero; rounding down would give -2, the day before.
    EXPECT_EQ(Real("date_date_of", {d}), -1);
    EXPECT_EQ(Real("date_time_of", {d}), 0.25);
    // 6:00 plus 18 hours is midnight of day zero. Adding 0.75 directly to -1.25 would give -0.5
    // instead.
    EXPECT_DOUBLE_EQ(Real("date_inc_hour", {d, 18.0}), 0);
    EXPECT_DOUBLE_EQ(Real("date_inc_hour", {d, 12.0}), -1.75); // 29 December, 18:00
    // The span is 18 hours, not the 30 that the bare difference of 1.25 days would make.
    EXPECT_DOUBLE_EQ(Real("date_hour_span", {d, 0.0}), 18);
    // -1.75 is the smaller number but the later time, 18:00 against 6:00, so the first date counts
    // as earlier.
    EXPECT_EQ(Real("date_compare_datetime", {d, -1.75}), -1);
}

TEST_F(Dates, SpansAndComparisons) {
    const double a = Date(2000, 1, 1), b = Date(2001, 1, 1) + 0.5;
    const double days = b - a;
    // Year and month spans divide by average lengths, 365.25 days and a twelfth of that, 30.4375.
    // The 366.5 days here therefore make about 1.0034 years, not a count of calendar years.
    const struct {
        const char *name;
        double expected;
    } spans[] = {
        {"date_year_span", days / 365.25},  {"date_month_span", days / 30.4375},
        {"date_week_span", days / 7},       {"date_day_span", days},
        {"date_hour_span", days * 24},      {"date_minute_span", days * 1440},
        {"date_second_span", days * 86400},
    };
    for (const auto &s : spans) {
        EXPECT_DOUBLE_EQ(Real(s.name, {a, b}), s.expected) << s.name;
        EXPECT_DOUBLE_EQ(Real(s.name, {b, a}), s.expected) << s.name << " is never negative";
    }
    // The result is -1, 0 or 1 as the first value is earlier, equal or later. Half a millisecond
    // counts as equal and two do not. Date comparison looks only at the day: 0.1 and 0.9 of one
    // day are equal, while 0.9 and 1.1 differ across midnight. Time comparison ignores the day.
    const struct {
        const char *name;
        double d1, d2, expected;
    } compares[] = {
        {"date_compare_datetime", a, a + 0.5 * Ms, 0},
        {"date_compare_datetime", a, a + 2 * Ms, -1},
        {"date_compare_datetime", a + 2 * Ms, a, 1},
        {"date_compare_date", a + 0.1, a + 0.9, 0},
        {"date_compare_date", a + 0.9, a + 1.1, -1},
        {"date_compare_date", b, a, 1},
        {"date_compare_time", a + 0.25, b - 0.25, 0},
        {"date_compare_time", a + 0.25, a + 1.25 + 0.5 * Ms, 0},
        {"date_compare_time", a + 0.75, b, 1},
        {"date_compare_time", a, b, -1},
    };
    for (const auto &c : compares)
        EXPECT_EQ(Real(c.name, {c.d1, c.d2}), c.expected) << c.name;
    EXPECT_EQ(Real("date_date_of", {b}), Date(2001, 1, 1));
    EXPECT_EQ(Real("date_time_of", {b}), 0.5);
}

TEST_F(Dates, NowAndText) {
    const double now = Real("date_current_datetime");
    const double today = Real("date_current_date");
    const double time = Real("date_current_time");
    EXPECT_EQ(today, std::floor(today));
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 1);
    EXPECT_NEAR(now, today + time, 2.0 / 86400); // read a moment apart
    EXPECT_EQ(Real("date_is_today", {now}), 1);
    EXPECT_EQ(Real("date_is_today", {today - 1}), 0);
    EXPECT_GE(Real("date_get_year", {now}), 2020);

    const double d = DateTime(2004, 2, 29, 13, 45, 30);
    // Only the day and the minute are looked for, so the test does not fix the order or separators
    // of the text.
    const std::string date = Text("date_date_string", {d}), clock = Text("date_time_string", {d});
    EXPECT_NE(date.find("29"), std::string::npos) << date;
    EXPECT_NE(clock.find("45"), std::string::npos) << clock;
    EXPECT_EQ(Text("date_datetime_string", {d}), date + " " + clock);
    // A value out of range gives an empty text, where the numeric functions give 0.
    EXPECT_EQ(Text("date_date_string", {1e12}), "");
}
