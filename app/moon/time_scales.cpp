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

Instant local_clock_instant(int year, int month, int day, double hour)
{
    const DateTimeRecord civil = {(double)year, (double)month, (double)day, hour, 0, 0};
    const Instant reading = datetime_to_instant(&civil);
    const int64_t first = zone_first_instant_at_clock(instant_unix_seconds(reading));
    const long offset_s = zone_utc_offset_seconds(first);
    // A reading the clock shows keeps the form "reading less the offset" of every other day.
    if (instant_unix_seconds(reading) - offset_s == first)
        return reading - hours_of_offset_seconds(offset_s) / 24.0;
    return unix_seconds_instant(first);
}

Instant local_day_start(int year, int month, int day)
{
    const DateTimeRecord civil = {(double)year, (double)month, (double)day, 0, 0, 0};
    const int64_t midnight = instant_unix_seconds(datetime_to_instant(&civil));
    const int64_t first = zone_first_instant_at_clock(midnight);
    const long offset_s = zone_utc_offset_seconds(first);
    if (midnight - offset_s != first)
        return unix_seconds_instant(first); // midnight skipped: the change opens the day
    // Midnight as the hour -offset of the day, as the month table has always placed it.
    const DateTimeRecord start = {
        (double)year, (double)month, (double)day, -hours_of_offset_seconds(offset_s), 0, 0};
    return datetime_to_instant(&start);
}

int local_month_day_starts(int year, int month, Instant *starts, bool *clock_change)
{
    const int days = g_date_get_days_in_month((GDateMonth)month, (GDateYear)year);
    starts[0] = local_day_start(year, month, 1);
    const Instant end = local_day_start(month == 12 ? year + 1 : year, month % 12 + 1, 1);
    // The month runs 24-hour days from a midnight the clock shows unless its offset changes
    // within it or a change skipped its first midnight.
    const DateTimeRecord first_midnight = {(double)year, (double)month, 1, 0, 0, 0};
    const int64_t start_s = instant_unix_seconds(starts[0]);
    *clock_change = zone_next_change(start_s) < instant_unix_seconds(end) ||
                    start_s + zone_utc_offset_seconds(start_s) !=
                        instant_unix_seconds(datetime_to_instant(&first_midnight));
    for (int d = 1; d < days; d++)
        starts[d] = *clock_change ? local_day_start(year, month, d + 1) : starts[0] + d;
    starts[days] = *clock_change ? end : starts[0] + days;
    return days;
}
