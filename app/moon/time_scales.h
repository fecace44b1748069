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
// The instant at which the wall clock first shows 00:00 of the given day. When a change of the
// clock skips midnight, the day begins at the change; when midnight comes twice, at the first.
Instant local_day_start(int year, int month, int day);
// An offset of whole seconds in hours.
double hours_of_offset_seconds(long seconds);
// Instant x as seconds since 1970 UT, to the nearest second, and back.
int64_t instant_unix_seconds(Instant x);
Instant unix_seconds_instant(int64_t seconds);
// The same for a given zone rule: its standard offset, plus its summer time between 00:00 UT
// of the two transition Sundays of x's year (across the year end when summer time starts later
// in the year than it ends).
double zone_offset_hours(const TimeZoneRule *zone, Instant x);
double fallback_utc_offset_hours(void);
