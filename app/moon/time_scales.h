// Instants, civil dates and the local offset from Universal Time.
#pragma once

#include "platform/time_zone.h"

// Days since J2000.0 (2000-01-01 12:00, Julian Date 2451545.0), read as Universal Time.
typedef double Instant;

// Broken-down civil date and time; the day may carry a fraction on input.
struct DateTimeRecord {
    double year;
    double month; // 1..12
    double day;   // 1..31
    double hour;
    double minute;
    double second;
};

Instant datetime_to_instant(const DateTimeRecord *record);
void instant_to_datetime(Instant x, DateTimeRecord *record);

// Local time minus Universal Time in hours at instant x, from the zone database of the running
// system with the rules in force at that date.
double utc_offset_hours(Instant x);
// The instant at which the wall clock first reads hour (0 to 24, a fraction counts) of the civil
// date. When a change of the clock skips that reading, the change itself; when the clock shows
// it twice, the first time.
Instant local_clock_instant(int year, int month, int day, double hour);
// The start of a local day: the instant at which the wall clock first shows 00:00 of the given
// day, or, when a change of the clock skips midnight, the change (the first instant of that
// date on the clock). Every local day of the engine, the reports and the exports starts here.
Instant local_day_start(int year, int month, int day);
// The local day starts of month (1..12) of year, from day 1 to the next month's day 1:
// starts[0 .. days], room for 32. Returns the number of days. clock_change tells whether the
// days are anything but 24 hours from a midnight that the clock shows; without a change, day d
// starts at starts[0] + d exactly.
int local_month_day_starts(int year, int month, Instant *starts, bool *clock_change);
// An offset of whole seconds in hours.
double hours_of_offset_seconds(long seconds);
// Instant x as seconds since 1970 UT, to the nearest second, and back.
int64_t instant_unix_seconds(Instant x);
Instant unix_seconds_instant(int64_t seconds);
