// Moonrise and moonset at a place on the Earth, and the lunar day counted from them: day 1 runs
// from the new moon to the first moonrise after it, each next lunar day from one moonrise to
// the next.
#pragma once

#include "app/moon/time_scales.h"

struct GeoLocation {
    double lat_deg; // north positive, -90..90
    double lon_deg; // east positive, -180..180
};

// Whether lat_deg and lon_deg are numbers within their ranges.
bool geo_location_valid(double lat_deg, double lon_deg);

// Geocentric altitude of the Moon's centre at t minus the altitude at which its upper limb
// touches the horizon with standard refraction (34'): positive while the Moon is up.
double moon_altitude_above_rising_deg(const GeoLocation *place, Instant t);

// Geocentric altitude at place and instant t of a body at right ascension ra_deg and
// declination dec_deg (referred to the mean equinox of date).
double altitude_deg(const GeoLocation *place, Instant t, double ra_deg, double dec_deg);

// Greenwich mean sidereal time at t (Universal Time), degrees 0..360.
double mean_sidereal_time_deg(Instant t);

enum MoonCrossingKind { MOON_RISES, MOON_SETS };

struct MoonCrossing {
    Instant when;
    int kind; // MoonCrossingKind
};

// Instants in [from, to) at which height(t, data) changes sign, earliest first, at most max of
// them; a rise where it turns positive. Sampled every few minutes and refined to under a
// second: two crossings closer together than a sample (a body grazing the horizon near the
// poles) may be missed as a pair.
int find_crossings(double (*height)(Instant t, void *data), void *data, Instant from, Instant to,
                   MoonCrossing *out, int max);

// Rises and sets of the Moon's upper limb in [from, to), as find_crossings gives them.
int find_moon_crossings(const GeoLocation *place, Instant from, Instant to, MoonCrossing *out,
                        int max);

// The Moon over one local day [start, end): its first rise and first set (NAN when there is
// none), and, when it neither rises nor sets, whether it stays up.
struct DayRiseSet {
    double rise;
    double set;
    bool up_all_day;
    bool down_all_day;
};

// The lunar day in force at an instant: its number (1..30 or more near the poles) and its
// beginning, a moonrise, or the new moon for day 1.
struct LunarDay {
    int number;
    Instant start;
    bool started_by_rise;
};

enum { MONTH_SKY_MAX_DAYS = 31, MONTH_SKY_MAX_LUNAR_DAYS = 40 };

// The Moon over the days of a month at a place: each day's rise and set, and the lunar days
// that begin from the first one in force at the month start to the month end.
struct MonthSky {
    int days;
    Instant day_start[MONTH_SKY_MAX_DAYS + 1]; // local_month_day_starts; [days] ends the month
    DayRiseSet day[MONTH_SKY_MAX_DAYS];
    LunarDay lunar_days[MONTH_SKY_MAX_LUNAR_DAYS];
    int lunar_day_count;
};

// Fills sky for month (1..12) of year at place.
void compute_month_sky(int month, int year, const GeoLocation *place, MonthSky *sky);

// The lunar day of sky in force at t (t within the month); number 0 when none is known.
LunarDay month_sky_lunar_day(const MonthSky *sky, Instant t);
