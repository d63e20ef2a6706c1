// The date_ functions: date-time values are days since 30 December 1899 with the time of day as
// the fraction, on the proleptic Gregorian calendar, in the system's local time zone.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Text.h"

#include <cmath>
#include <ctime>
#include <locale.h>

namespace qx {

namespace {

// Builds, splits, shifts, compares and prints date-time values held in a single real. Handlers
// first turn an argument into linear time with ToLinear, do their arithmetic there, and turn a
// resulting date back with FromLinear. Calendar parts come from Decode, which rounds to the
// millisecond, checks the range and fills an RDateTime that the small part functions read.
// DayFromCivil and CivilFromDay convert between day numbers and year, month and day. Invalid dates
// give 0, or an empty text, instead of an error.
constexpr int64_t MsPerDay = 86400000;
constexpr double OneMs = 1.0 / double(MsPerDay);

// Day numbers of 1 January 1 and 31 December 9999, the range every date must lie in.
constexpr int64_t FirstDay = -693593;
constexpr int64_t LastDay = 2958465;

// 1900 is not a leap year, 2000 is.
bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// The month indexes the table directly and must be 1 to 12.
int DaysInMonth(int64_t y, int64_t m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Day number (0 = 30 December 1899) of a civil date, and back.
int64_t DayFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end of a year.
    y -= m <= 2;
    // Integer division rounds toward zero. Subtracting 399 first makes it round down for negative
    // years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: the formula gives 0 for March, 31 for April and 61 for May without a
    // table.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. For 1 January 1970 the era is 4 and doe is 135080, together
    // 719468, which the subtraction brings to 0 before 25569 is added.
    return era * 146097 + doe - 719468 + 25569; // 25569: 1 January 1970 in this numbering
}
void CivilFromDay(int64_t day, int64_t &y, int64_t &m, int64_t &d) {
    const int64_t z = day - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // era. Day 0 has doe 109511, which becomes 109438 and gives 299: with era 4 that is the
    // March-based year 1899.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

// Before day 0 a value's fraction counts forward from its (negative) whole day: -1.25 is 29
// December 1899, 6:00. The linear form is plain time, which arithmetic and comparison need.
double ToLinear(double d) {
    if (d >= 0) return d;
    // For -1.25 the whole day is -1 and the fraction 0.25, so the linear time is -0.75.
    double day = std::trunc(d);
    return day + (day - d);
}
double FromLinear(double t) {
    if (t >= 0) return t;
    // The reverse: -0.75 has floor -1 and time 0.25, which is written as -1.25.
    double day = std::floor(t), time = t - day;
    return day < 0 ? day - time : day + time;
}

// Filled by Decode. day_number is on the linear scale, so differences between two of them are true
// day counts.
struct RDateTime {
    int64_t year, month, day, hour, minute, second, ms;
    int64_t day_number; // whole days since day 0
};

// A date-time value split to the millisecond; false outside years 1 to 9999.
bool Decode(double d, RDateTime &out) {
    double t = ToLinear(d);
    // A coarse check that keeps NaN, infinities and huge values away from llround. It leaves a day
    // of slack at both ends, and the exact test follows once the value is rounded.
    if (!std::isfinite(t) || t < double(FirstDay) - 1 || t > double(LastDay) + 1) return false;
    int64_t total = int64_t(std::llround(t * double(MsPerDay)));
    int64_t day = total / MsPerDay, rest = total % MsPerDay;
    // The remainder of a negative total is negative or zero. For -0.75 it is -64800000 with day 0,
    // which becomes 21600000 and day -1: 6:00 on 29 December 1899.
    if (rest < 0) rest += MsPerDay, --day;
    if (day < FirstDay || day > LastDay) return false;
    out.day_number = day;
    CivilFromDay(day, out.year, out.month, out.day);
    out.hour = rest / 3600000;
    out.minute = rest / 60000 % 60;
    out.second = rest / 1000 % 60;
    out.ms = rest % 1000;
    return true;
}

bool ValidDate(int64_t y, int64_t m, int64_t d) {
    // The month must be tested before the day, because DaysInMonth indexes its table with it.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}
bool ValidTime(int64_t h, int64_t mi, int64_t s) {
    // 24:00:00 is accepted and encodes as a full day, which is midnight of the following day.
    return (h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59) || (h == 24 && mi == 0 && s == 0);
}
double EncodeTime(int64_t h, int64_t mi, int64_t s, int64_t ms) {
    // Summed as integers and divided once, so there is a single rounding. 6:00 gives 21600000 /
    // 86400000 = 0.25.
    return double(((h * 60 + mi) * 60 + s) * 1000 + ms) / double(MsPerDay);
}
double Encode(int64_t day_number, double time) {
    return FromLinear(double(day_number) + time);
}

double Now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    // tm counts years from 1900 and months from 0.
    return Encode(DayFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                  EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ts.tv_nsec / 1000000));
}
int64_t Today() {
    return int64_t(std::floor(ToLinear(Now())));
}

#define QX_DATE(name) void name(QX_ARGS)
// D0 and D1 read args of the handler they stand in.
#define D0 ArgReal(args[0])
#define D1 ArgReal(args[1])

QX_DATE(date_current_datetime) {
    result.SetReal(Now());
}
QX_DATE(date_current_date) {
    result.SetReal(Encode(Today(), 0));
}
QX_DATE(date_current_time) {
    // The fraction is taken on the linear scale, where it runs forward from midnight for negative
    // days too.
    double t = ToLinear(Now());
    result.SetReal(t - std::floor(t));
}

QX_DATE(date_create_datetime) {
    int64_t v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = ArgInt(args[i]);
    // 0 is also the value of 30 December 1899 at midnight, so the result alone cannot tell that
    // date from invalid input. The date_valid functions can.
    if (!ValidDate(v[0], v[1], v[2]) || !ValidTime(v[3], v[4], v[5])) return result.SetReal(0.0);
    result.SetReal(Encode(DayFromCivil(v[0], v[1], v[2]), EncodeTime(v[3], v[4], v[5], 0)));
}
QX_DATE(date_create_date) {
    int64_t y = ArgInt(args[0]), m = ArgInt(args[1]), d = ArgInt(args[2]);
    result.SetReal(ValidDate(y, m, d) ? Encode(DayFromCivil(y, m, d), 0) : 0.0);
}
QX_DATE(date_valid_datetime) {
    int64_t v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = ArgInt(args[i]);
    result.SetReal(ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]) ? 1.0 : 0.0);
}
QX_DATE(date_valid_date) {
    result.SetReal(ValidDate(ArgInt(args[0]), ArgInt(args[1]), ArgInt(args[2])) ? 1.0 : 0.0);
}
QX_DATE(date_valid_time) {
    result.SetReal(ValidTime(ArgInt(args[0]), ArgInt(args[1]), ArgInt(args[2])) ? 1.0 : 0.0);
}

// n months later (back for negative n), the day cut to the month's length, the time kept.
void IncMonths(RValue &result, double d, int64_t months) {
    RDateTime t;
    if (!Decode(d, t) || months < -12 * 10000 || months > 12 * 10000) return result.SetReal(0.0);
    // Months are counted from year 0. For 31 January 2024 plus one month the index is 24289, which
    // is month 2 of 2024, and the day is cut to 29.
    int64_t index = t.year * 12 + (t.month - 1) + months;
    // A negative index gets year -1, so the range check below refuses it before the month is used.
    int64_t y = index >= 0 ? index / 12 : -1, m = index % 12 + 1;
    if (y < 1 || y > 9999) return result.SetReal(0.0);
    int64_t day = std::min<int64_t>(t.day, DaysInMonth(y, m));
    double time = ToLinear(d) - std::floor(ToLinear(d));
    result.SetReal(Encode(DayFromCivil(y, m, day), time));
}
QX_DATE(date_inc_year) {
    const int64_t n = ArgInt(args[1]);
    if (n < -10000 || n > 10000) return result.SetReal(0.0); // beyond the calendar's range
    IncMonths(result, D0, n * 12);
}
QX_DATE(date_inc_month) {
    IncMonths(result, D0, ArgInt(args[1]));
}

// d plus n units of DaysPerUnit / UnitsPerDay days.
template <int DaysPerUnit, int UnitsPerDay> QX_DATE(IncBy) {
    result.SetReal(
        FromLinear(ToLinear(D0) + double(ArgInt(args[1])) * double(DaysPerUnit) / double(UnitsPerDay)));
}

// Calendar and time parts; an invalid date gives 0.
template <int64_t (*Part)(const RDateTime &)> QX_DATE(Get) {
    RDateTime t;
    result.SetReal(Decode(D0, t) ? double(Part(t)) : 0.0);
}
int64_t Year(const RDateTime &t) {
    return t.year;
}
int64_t Month(const RDateTime &t) {
    return t.month;
}
int64_t Day(const RDateTime &t) {
    return t.day;
}
int64_t Hour(const RDateTime &t) {
    return t.hour;
}
int64_t Minute(const RDateTime &t) {
    return t.minute;
}
int64_t Second(const RDateTime &t) {
    return t.second;
}
int64_t Weekday(const RDateTime &t) {
    // 1 is Sunday and 7 Saturday: day 0 gives 13 % 7 + 1 = 7. Adding 7 keeps the sum positive for
    // days before day 0.
    return ((t.day_number % 7) + 7 + 6) % 7 + 1;
} // day 0 was a Saturday
int64_t DayOfYear(const RDateTime &t) {
    return t.day_number - DayFromCivil(t.year, 1, 1) + 1;
}
int64_t HourOfYear(const RDateTime &t) {
    // Counts whole hours since the year began, so the first hour is 0 although the day of the year
    // starts at 1. The minute and second counts build on this.
    return (DayOfYear(t) - 1) * 24 + t.hour;
}
int64_t MinuteOfYear(const RDateTime &t) {
    return HourOfYear(t) * 60 + t.minute;
}
int64_t SecondOfYear(const RDateTime &t) {
    return MinuteOfYear(t) * 60 + t.second;
}
int64_t DaysInMonthOf(const RDateTime &t) {
    return DaysInMonth(t.year, t.month);
}
int64_t DaysInYearOf(const RDateTime &t) {
    return IsLeap(t.year) ? 366 : 365;
}
int64_t LeapYearOf(const RDateTime &t) {
    return IsLeap(t.year) ? 1 : 0;
}
int64_t IsToday(const RDateTime &t) {
    return t.day_number == Today() ? 1 : 0;
}

// The ISO 8601 week: weeks start on Monday and week 1 holds the year's first Thursday.
int64_t IsoWeek(const RDateTime &t) {
    const int64_t iso_weekday = (t.day_number % 7 + 7 + 5) % 7 + 1; // 1 Monday to 7 Sunday
    // The Thursday of the same week decides which year the week belongs to. 1 January 2021 was a
    // Friday, so its Thursday is 31 December 2020, 365 days after that year's start: 365 / 7 + 1 =
    // week 53.
    const int64_t thursday = t.day_number - iso_weekday + 4;
    int64_t y, m, d;
    CivilFromDay(thursday, y, m, d);
    return (thursday - DayFromCivil(y, 1, 1)) / 7 + 1;
}

// The distance in days, divided by the unit's length in days (Num / Den, exact in a double) or
// multiplied by the units in a day.
template <int Num, int Den> QX_DATE(SpanIn) {
    // The order of the two dates does not matter and the result keeps its fraction: 12 hours are
    // 0.5 days.
    result.SetReal(std::fabs(ToLinear(D0) - ToLinear(D1)) / (double(Num) / double(Den)));
}
template <int Factor> QX_DATE(SpanTimes) {
    result.SetReal(std::fabs(ToLinear(D0) - ToLinear(D1)) * double(Factor));
}

double Compare(double a, double b, double tolerance) {
    if (std::fabs(a - b) < tolerance) return 0.0;
    return a < b ? -1.0 : 1.0;
}
QX_DATE(date_compare_datetime) {
    result.SetReal(Compare(ToLinear(D0), ToLinear(D1), OneMs));
}
QX_DATE(date_compare_date) {
    // Both sides are whole numbers, so any tolerance between 0 and 1 separates different days.
    result.SetReal(Compare(std::floor(ToLinear(D0)), std::floor(ToLinear(D1)), 0.5));
}
QX_DATE(date_compare_time) {
    double a = ToLinear(D0), b = ToLinear(D1);
    result.SetReal(Compare(a - std::floor(a), b - std::floor(b), OneMs));
}
QX_DATE(date_date_of) {
    result.SetReal(FromLinear(std::floor(ToLinear(D0))));
}
QX_DATE(date_time_of) {
    double t = ToLinear(D0);
    result.SetReal(t - std::floor(t));
}

// The date or time as the system's locale writes it (%x the short date, %X the time).
std::string LocaleText(const RDateTime &t, const char *format) {
    // Made on the first call and kept for all later ones. newlocale returns null when the wanted
    // locale cannot be had, and the "C" locale then takes its place.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", locale_t(0));
        return l ? l : newlocale(LC_ALL_MASK, "C", locale_t(0));
    }();
    tm parts{};
    parts.tm_year = int(t.year - 1900);
    parts.tm_mon = int(t.month - 1);
    parts.tm_mday = int(t.day);
    parts.tm_hour = int(t.hour);
    parts.tm_min = int(t.minute);
    parts.tm_sec = int(t.second);
    // tm counts weekdays from Sunday as 0 and days of the year from 0, one less than the functions
    // here.
    parts.tm_wday = int(Weekday(t) - 1);
    parts.tm_yday = int(DayOfYear(t) - 1);
    // A negative value means it is not known whether daylight saving time applies.
    parts.tm_isdst = -1;
    char buf[256];
    size_t n = strftime_l(buf, sizeof buf, format, &parts, loc);
    // The locale's text is UTF-8; game text is Windows-1252.
    std::optional<std::string> text = Utf8ToCp1252(std::string(buf, n));
    // Text that cannot be converted is returned as the locale wrote it.
    return text ? *text : std::string(buf, n);
}
template <int Which> QX_DATE(DateText) {
    RDateTime t;
    if (!Decode(D0, t)) return result.SetString(RString());
    // 0 gives date and time with a space between, 1 the date, 2 the time.
    if (Which == 0) return result.SetString(LocaleText(t, "%x") + " " + LocaleText(t, "%X"));
    result.SetString(LocaleText(t, Which == 1 ? "%x" : "%X"));
}

void Add() {
    AddFunction("date_current_datetime", date_current_datetime, 0);
    AddFunction("date_current_date", date_current_date, 0);
    AddFunction("date_current_time", date_current_time, 0);
    AddFunction("date_create_datetime", date_create_datetime, 6);
    AddFunction("date_create_date", date_create_date, 3);
    AddFunction("date_valid_datetime", date_valid_datetime, 6);
    AddFunction("date_valid_date", date_valid_date, 3);
    AddFunction("date_valid_time", date_valid_time, 3);
    AddFunction("date_inc_year", date_inc_year, 2);
    AddFunction("date_inc_month", date_inc_month, 2);
    // The pair is days per unit and units per day: a week is 7 / 1 days, an hour 1 / 24.
    AddFunction("date_inc_week", IncBy<7, 1>, 2);
    AddFunction("date_inc_day", IncBy<1, 1>, 2);
    AddFunction("date_inc_hour", IncBy<1, 24>, 2);
    AddFunction("date_inc_minute", IncBy<1, 1440>, 2);
    AddFunction("date_inc_second", IncBy<1, 86400>, 2);
    AddFunction("date_get_year", Get<Year>, 1);
    AddFunction("date_get_month", Get<Month>, 1);
    AddFunction("date_get_day", Get<Day>, 1);
    AddFunction("date_get_week", Get<IsoWeek>, 1);
    AddFunction("date_get_hour", Get<Hour>, 1);
    AddFunction("date_get_minute", Get<Minute>, 1);
    AddFunction("date_get_second", Get<Second>, 1);
    AddFunction("date_get_weekday", Get<Weekday>, 1);
    AddFunction("date_get_day_of_year", Get<DayOfYear>, 1);
    AddFunction("date_get_hour_of_year", Get<HourOfYear>, 1);
    AddFunction("date_get_minute_of_year", Get<MinuteOfYear>, 1);
    AddFunction("date_get_second_of_year", Get<SecondOfYear>, 1);
    // Average lengths: 1461 / 4 is 365.25 days for a year, and 487 / 16 is 30.4375 days for a
    // month, exactly a twelfth of that.
    AddFunction("date_year_span", SpanIn<1461, 4>, 2);
    AddFunction("date_month_span", SpanIn<487, 16>, 2);
    AddFunction("date_week_span", SpanIn<7, 1>, 2);
    AddFunction("date_day_span", SpanIn<1, 1>, 2);
    AddFunction("date_hour_span", SpanTimes<24>, 2);
    AddFunction("date_minute_span", SpanTimes<1440>, 2);
    AddFunction("date_second_span", SpanTimes<86400>, 2);
    AddFunction("date_compare_datetime", date_compare_datetime, 2);
    AddFunction("date_compare_date", date_compare_date, 2);
    AddFunction("date_compare_time", date_compare_time, 2);
    AddFunction("date_date_of", date_date_of, 1);
    AddFunction("date_time_of", date_time_of, 1);
    AddFunction("date_datetime_string", DateText<0>, 1);
    AddFunction("date_date_string", DateText<1>, 1);
    AddFunction("date_time_string", DateText<2>, 1);
    AddFunction("date_days_in_month", Get<DaysInMonthOf>, 1);
    AddFunction("date_days_in_year", Get<DaysInYearOf>, 1);
    AddFunction("date_leap_year", Get<LeapYearOf>, 1);
    AddFunction("date_is_today", Get<IsToday>, 1);
}

const FunctionRegistrar registrar(Add);

} // namespace

} // namespace qx
