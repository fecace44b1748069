// Instants, civil dates and the local offset from Universal Time.
#include "app/moon/time_scales.h"

#include <glib.h>
#include <math.h>
#include <time.h>

#include <libnova/julian_day.h>

// Julian Date of J2000.0, the origin of Instant.
static const double J2000_JD = 2451545.0;
// Days in four Julian-calendar years: shifting a date by this keeps month and day.
static const double JULIAN_CYCLE_DAYS = 1461.0;
// 2000-01-01 12:00 UT in seconds since 1970.
static const int64_t J2000_UNIX_SECONDS = 946728000;

Instant datetime_to_instant(const DateTimeRecord *record)
{
    const double Y = record->year, M = record->month, D = record->day;
    // Julian Day Number of a March-based count of months from year -4800; the reciprocal
    // multiplications are part of the definition, they decide the floor at exact multiples.
    const double a = (Y + 4800.0) * 12.0 + M - 3.0;
    const double m_march = a - 12.0 * floor(a * (1.0 / 12.0));
    double J = floor((2.0 * m_march + 365.0 * a + 7.0) * (1.0 / 12.0)) + floor(a * (1.0 / 48.0)) +
               D - 32083.0;
    if (J > 2299171.0) // after 1582-10-15 of the Julian calendar: a Gregorian date
        J = J + floor(a * (1.0 / 4800.0)) - floor(a * (1.0 / 1200.0)) + 38.0;
    return J + record->second * (1.0 / 86400.0) + record->minute * (1.0 / 1440.0) +
           record->hour * (1.0 / 24.0) - J2000_JD - 0.5;
}

// Civil date of the day whose noon is Julian Date noon_jd, through libnova. libnova switches to
// the Gregorian calendar at 1582-10-15 as wanted, but counts years astronomically (a year 0)
// and truncates instead of flooring before Julian Date 0; both are corrected here.
static void civil_date_of_noon(double noon_jd, DateTimeRecord *record)
{
    double cycles = 0.0;
    if (noon_jd < 0.0) {
        cycles = ceil(-noon_jd / JULIAN_CYCLE_DAYS);
        noon_jd += cycles * JULIAN_CYCLE_DAYS;
    }
    struct ln_date date;
    ln_get_date(noon_jd, &date);
    double year = date.years - 4.0 * cycles;
    if (year <= 0.0) // astronomical year 0 is 1 BC, written -1
        year -= 1.0;
    record->year = year;
    record->month = date.months;
    record->day = date.days;
}

void instant_to_datetime(Instant x, DateTimeRecord *record)
{
    *record = DateTimeRecord{};
    // Days are counted from midnight: x + 0.5 is a whole number at 00:00 UT.
    double day_number = floor(x + 0.5);
    double seconds = floor((x + 0.5 - day_number) * 86400.0 + 0.5);
    if (seconds >= 86400.0) { // within half a second of midnight: the next day's 00:00:00
        seconds -= 86400.0;
        day_number += 1.0;
    }
    civil_date_of_noon(J2000_JD + day_number, record);
    record->second = fmod(seconds, 60.0);
    record->minute = fmod(floor(seconds / 60.0), 60.0);
    record->hour = floor(seconds / 3600.0);
}

double fallback_utc_offset_hours(void)
{
    time_zone_make_safe();
    tzset();
    return -(double)timezone * (1.0 / 3600.0) + (daylight ? 1.0 : 0.0);
}

// Day of month of the transition: the week-th Sunday of month in year, or the last Sunday
// for week 5. 0 when the year is outside GLib's calendar.
static int transition_day(const ZoneTransitionDate *date, int year)
{
    if (year < 1 || year > 65535)
        return 0;
    GDateMonth month = (GDateMonth)date->month;
    if (date->week == 5) {
        int last = g_date_get_days_in_month(month, (GDateYear)year);
        GDate *day = g_date_new_dmy((GDateDay)last, month, (GDateYear)year);
        int weekday = g_date_get_weekday(day); // Monday 1 .. Sunday 7
        g_date_free(day);
        return last - weekday % 7;
    }
    GDate *first = g_date_new_dmy(1, month, (GDateYear)year);
    int weekday = g_date_get_weekday(first);
    g_date_free(first);
    return 8 - weekday + 7 * (date->week - 1);
}

static bool valid_transition(const ZoneTransitionDate *date)
{
    return date->week >= 1 && date->week <= 5 && date->month >= 1 && date->month <= 12;
}

double zone_offset_hours(const TimeZoneRule *zone, Instant x)
{
    const double base = -zone->bias_min * (1.0 / 60.0);
    // A missing end date (which no zone file gives) is read as no summer time at all.
    if (zone->daylight_bias_min == 0 || !valid_transition(&zone->daylight_date) ||
        !valid_transition(&zone->standard_date))
        return base;
    DateTimeRecord civil;
    instant_to_datetime(x, &civil);
    const int year = (int)civil.year;
    const int start_day = transition_day(&zone->daylight_date, year);
    const int end_day = transition_day(&zone->standard_date, year);
    if (start_day == 0 || end_day == 0)
        return base;
    // The transitions are taken at 00:00 of their day, read as Universal Time.
    const DateTimeRecord start_civil = {
        civil.year, (double)zone->daylight_date.month, (double)start_day, 0, 0, 0};
    const DateTimeRecord end_civil = {
        civil.year, (double)zone->standard_date.month, (double)end_day, 0, 0, 0};
    const Instant start = datetime_to_instant(&start_civil);
    const Instant end = datetime_to_instant(&end_civil);
    const bool summer = start <= end ? (start <= x && x < end) : (x >= start || x < end);
    return summer ? base - zone->daylight_bias_min * (1.0 / 60.0) : base;
}

double hours_of_offset_seconds(long seconds)
{
    // Whole minutes in the form the zone descriptions give them (minutes times 1/60), so that
    // an offset reads the same however it was had.
    if (seconds % 60 == 0)
        return (double)(seconds / 60) * (1.0 / 60.0);
    return (double)seconds * (1.0 / 3600.0);
}

int64_t instant_unix_seconds(Instant x)
{
    return J2000_UNIX_SECONDS + (int64_t)llround(x * 86400.0);
}

Instant unix_seconds_instant(int64_t seconds)
{
    return (double)(seconds - J2000_UNIX_SECONDS) * (1.0 / 86400.0);
}

double utc_offset_hours(Instant x)
{
    return hours_of_offset_seconds(zone_utc_offset_seconds(instant_unix_seconds(x)));
}

Instant local_day_start(int year, int month, int day)
{
    // The offset in force at the day's noon read as UT places midnight on all but change days.
    const DateTimeRecord noon = {(double)year, (double)month, (double)day, 12, 0, 0};
    const double first_hours = utc_offset_hours(datetime_to_instant(&noon));
    const DateTimeRecord first_midnight = {(double)year, (double)month, (double)day,
                                           -first_hours, 0, 0};
    const Instant first = datetime_to_instant(&first_midnight);
    const double at_first_hours = utc_offset_hours(first);
    if (at_first_hours == first_hours)
        return first;
    const DateTimeRecord other_midnight = {(double)year, (double)month, (double)day,
                                           -at_first_hours, 0, 0};
    const Instant other = datetime_to_instant(&other_midnight);
    if (utc_offset_hours(other) == at_first_hours)
        return other;
    // Neither offset holds at its own midnight: the clock skips midnight, and the day begins
    // at the change, which lies between the two readings.
    int64_t low = instant_unix_seconds(first < other ? first : other);
    int64_t high = instant_unix_seconds(first < other ? other : first);
    const long before = zone_utc_offset_seconds(low);
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        if (zone_utc_offset_seconds(middle) == before)
            low = middle;
        else
            high = middle;
    }
    return unix_seconds_instant(high);
}
