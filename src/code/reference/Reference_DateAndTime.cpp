// Reference of the built-in functions: date and time.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Lists the date and time functions for the reference, one row of name, parameters and text each.
// The texts imply one representation: a date-time is a real counted in days, with the time of day
// as its fraction. A value of 100.75 therefore splits into the date part 100 and the time part
// 0.75, which is 18:00. The creating functions return 0 for parts that make no valid date, so a
// caller has to check for 0, or ask the date_valid_ functions first, before calculating with the
// result.
const ReferenceTable
    table("Date and time", ReferenceKind::Function,
          {
              {"date_current_datetime", "", "The current date and time."},
              {"date_current_date", "", "The current date, at midnight."},
              {"date_current_time", "", "The current time of day."},
              {"date_create_datetime", "year, month, day, hour, minute, second",
               "The date-time, or 0 when the date or time is not valid."},
              {"date_create_date", "year, month, day", "The date, or 0 when not valid."},
              {"date_valid_datetime", "year, month, day, hour, minute, second",
               "1 when the parts make a valid date and time, else 0."},
              {"date_valid_date", "year, month, day", "1 when the parts make a valid date, else 0."},
              {"date_valid_time", "hour, minute, second", "1 when the parts make a valid time, else 0."},
              {"date_inc_year", "d, n", "D plus n years."},
              {"date_inc_month", "d, n", "D plus n months."},
              {"date_inc_week", "d, n", "D plus n weeks."},
              {"date_inc_day", "d, n", "D plus n days."},
              {"date_inc_hour", "d, n", "D plus n hours."},
              {"date_inc_minute", "d, n", "D plus n minutes."},
              {"date_inc_second", "d, n", "D plus n seconds."},
              {"date_get_year", "d", "Calendar parts of d."},
              {"date_get_month", "d", "Calendar parts of d."},
              {"date_get_day", "d", "Calendar parts of d."},
              {"date_get_week", "d", "The ISO 8601 week number."},
              {"date_get_hour", "d", "Time parts of d."},
              {"date_get_minute", "d", "Time parts of d."},
              {"date_get_second", "d", "Time parts of d."},
              {"date_get_weekday", "d", "The day of the week of d (1 Sunday to 7 Saturday)."},
              {"date_get_day_of_year", "d", "The day of the year of d."},
              {"date_get_hour_of_year", "d",
               "Hours (minutes, seconds) since the start of d's year, counting from 0."},
              {"date_get_minute_of_year", "d",
               "Hours (minutes, seconds) since the start of d's year, counting from 0."},
              {"date_get_second_of_year", "d",
               "Hours (minutes, seconds) since the start of d's year, counting from 0."},
              {"date_year_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_month_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_week_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_day_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_hour_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_minute_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_second_span", "d1, d2",
               "The distance between d1 and d2 in days (never negative), divided by 365.25, divided by "
               "30.4375, divided by 7, unchanged, times 24, times 1440, times 86400 (reals, not rounded)."},
              {"date_compare_datetime", "d1, d2", "-1, 0 or 1 as d1 is before, at or after d2."},
              {"date_compare_date", "d1, d2", "-1, 0 or 1 comparing the dates of d1 and d2."},
              {"date_compare_time", "d1, d2", "-1, 0 or 1 comparing the times of d1 and d2."},
              {"date_date_of", "d", "The date part (midnight), the time part (fraction)."},
              {"date_time_of", "d", "The date part (midnight), the time part (fraction)."},
              {"date_datetime_string", "d", "The date and time of d as text."},
              {"date_date_string", "d", "The date of d as text."},
              {"date_time_string", "d", "The time of d as text."},
              {"date_days_in_month", "d", "The number of days in the month of d."},
              {"date_days_in_year", "d", "The number of days in the year of d."},
              {"date_leap_year", "d", "1 when the year of d is a leap year, else 0."},
              {"date_is_today", "d", "1 when d is today, else 0."},
          });

} // namespace
} // namespace qx
