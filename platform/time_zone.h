// The system's time-zone description, read from the POSIX rule that describes the zone's
// current offsets: $TZ as a rule or a zone name, else the footer of /etc/localtime; and the
// offset of any instant from the zone database with the zone's whole history.
#pragma once

#include <stdint.h>

// A transition of summer time: the week-th Sunday (5 = the last) of month, as in a Windows
// SYSTEMTIME of a TIME_ZONE_INFORMATION. week 0 means the rule gave no such date (an absolute
// day of the year, which this record cannot hold).
struct ZoneTransitionDate {
    int month;       // 1..12, 0 when absent
    int week;        // 1..5, 0 when absent
    int day_of_week; // 0 Sunday .. 6 Saturday, as the rule gives it
    int hour;        // local clock time of the change; may be negative or above 23
    int minute;
};

struct TimeZoneRule {
    int bias_min;          // Universal Time minus standard local time, in minutes (east < 0)
    int daylight_bias_min; // summer time minus standard time, negated (one hour ahead: -60)
    ZoneTransitionDate daylight_date; // start of summer time
    ZoneTransitionDate standard_date; // its end
};

// Parses a POSIX TZ rule such as "EET-2EEST,M3.5.0/3,M10.5.0/4" or "<+03>-3". A summer-time
// name without dates takes the run-time library's default dates, M3.2.0 and M11.1.0.
bool time_zone_rule_parse(const char *text, TimeZoneRule *rule);

// The rule of the zone the process runs in, read afresh on every call: $TZ when set and not
// empty (":name", a zone file path, a zone name under $TZDIR or /usr/share/zoneinfo, or a
// rule), else /etc/localtime. False when no rule can be had.
bool time_zone_rule_read(TimeZoneRule *rule);

// Makes the zone setting safe for the C library and GLib, which open the zone file and wait on
// it: when $TZ (or /etc/localtime with TZ unset) names something that exists and is not a
// regular file, such as a FIFO or a terminal, or is a file larger than any zone file (the C
// library would read it whole), TZ becomes Universal Time with a message on the log. True when
// the setting was kept as it was. Never opens the path.
bool time_zone_make_safe(void);

// Local time minus Universal Time in seconds at unix_seconds (seconds since 1970 UT), as the
// zone database has it for that date: its history, its transition clock times and its current
// rule beyond the last listed transition. The zone is read once and again only when $TZ
// changes; a zone path that is not a regular file is never opened.
long zone_utc_offset_seconds(int64_t unix_seconds);
