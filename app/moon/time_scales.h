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

// Local time minus Universal Time in hours at instant x, from the zone of the running system.
double utc_offset_hours(Instant x);
// The same for a given zone rule: its standard offset, plus its summer time between 00:00 UT
// of the two transition Sundays of x's year (across the year end when summer time starts later
// in the year than it ends).
double zone_offset_hours(const TimeZoneRule *zone, Instant x);
double fallback_utc_offset_hours(void);
