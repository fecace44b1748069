// Moonrise, moonset and the lunar day at a place.
#include "app/moon/rise_set.h"

#include <glib.h>
#include <math.h>

#include "app/moon/ephemeris.h"
#include "app/moon/sign_phase_search.h"

static const double DEG_PER_RAD = 57.29577951308232;
static const double RAD_PER_DEG = 1.0 / DEG_PER_RAD;
static const double EARTH_EQUATOR_RADIUS_KM = 6378.14;
// Standard refraction at the horizon, 34'.
static const double HORIZON_REFRACTION_DEG = 34.0 / 60.0;
// The Moon's semidiameter over its horizontal parallax (its radius in Earth radii).
static const double MOON_RADIUS_PER_PARALLAX = 0.2725;
// Sampling step of the crossing search: the Moon's altitude changes by at most about 4 degrees
// in it, and a rise and a set are never this close except when grazing the horizon.
static const double CROSSING_STEP_DAYS = 1.0 / 72.0;
static const int CROSSING_BISECTIONS = 14;
// From one new moon, the next lies within this many days (29.3 to 29.8).
static const double NEXT_NEW_MOON_WITHIN_DAYS = 31.0;
// Crossings between the new moon before a month and the month's end: two a day at most.
enum { MAX_SKY_CROSSINGS = 160 };

bool geo_location_valid(double lat_deg, double lon_deg)
{
    return isfinite(lat_deg) && isfinite(lon_deg) && lat_deg >= -90.0 && lat_deg <= 90.0 &&
           lon_deg >= -180.0 && lon_deg <= 180.0;
}

double mean_sidereal_time_deg(Instant t)
{
    // Meeus, Astronomical Algorithms (2nd ed.), equation 12.4.
    const double T = t / 36525.0;
    double theta = 280.46061837 + 360.98564736629 * t + T * T * (0.000387933 - T / 38710000.0);
    theta = fmod(theta, 360.0);
    return theta < 0.0 ? theta + 360.0 : theta;
}

double altitude_deg(const GeoLocation *place, Instant t, double ra_deg, double dec_deg)
{
    // Meeus, equation 13.6, with the local hour angle H = θ0 + L(east) - α.
    const double H = (mean_sidereal_time_deg(t) + place->lon_deg - ra_deg) * RAD_PER_DEG;
    const double phi = place->lat_deg * RAD_PER_DEG, delta = dec_deg * RAD_PER_DEG;
    return asin(sin(phi) * sin(delta) + cos(phi) * cos(delta) * cos(H)) * DEG_PER_RAD;
}

namespace
{

double moon_height(Instant t, void *data)
{
    return moon_altitude_above_rising_deg((const GeoLocation *)data, t);
}

} // namespace

double moon_altitude_above_rising_deg(const GeoLocation *place, Instant t)
{
    BodyPosition moon = {t, BODY_MOON, 0.0, 0.0};
    body_position(&moon);
    // Ecliptic to equatorial coordinates, Meeus equations 13.3 and 13.4 (mean equinox of date,
    // as the mean sidereal time is).
    const double eps = mean_obliquity_deg(t) * RAD_PER_DEG;
    const double lambda = moon.lon_deg * RAD_PER_DEG, beta = moon.lat_deg * RAD_PER_DEG;
    const double ra_deg =
        atan2(sin(lambda) * cos(eps) - tan(beta) * sin(eps), cos(lambda)) * DEG_PER_RAD;
    const double dec_deg =
        asin(sin(beta) * cos(eps) + cos(beta) * sin(eps) * sin(lambda)) * DEG_PER_RAD;
    // The upper limb on the horizon, refraction included: the centre's geocentric altitude is
    // then the parallax less the semidiameter and the refraction, Meeus chapter 15
    // (h0 = 0.7275 π - 0°34').
    const double parallax_deg = asin(EARTH_EQUATOR_RADIUS_KM / moon_distance_km(t)) * DEG_PER_RAD;
    const double h0_deg = (1.0 - MOON_RADIUS_PER_PARALLAX) * parallax_deg - HORIZON_REFRACTION_DEG;
    return altitude_deg(place, t, ra_deg, dec_deg) - h0_deg;
}

int find_crossings(double (*height)(Instant t, void *data), void *data, Instant from, Instant to,
                   MoonCrossing *out, int max)
{
    int count = 0;
    Instant a = from;
    double ha = height(a, data);
    while (a < to && count < max) {
        const Instant b = fmin(a + CROSSING_STEP_DAYS, to);
        const double hb = height(b, data);
        if ((ha > 0.0) != (hb > 0.0)) {
            Instant lo = a, hi = b;
            for (int i = 0; i < CROSSING_BISECTIONS; i++) {
                const Instant mid = 0.5 * (lo + hi);
                if ((height(mid, data) > 0.0) == (ha > 0.0))
                    lo = mid;
                else
                    hi = mid;
            }
            const Instant when = 0.5 * (lo + hi);
            if (when >= from && when < to)
                out[count++] = {when, hb > 0.0 ? MOON_RISES : MOON_SETS};
        }
        a = b;
        ha = hb;
    }
    return count;
}

int find_moon_crossings(const GeoLocation *place, Instant from, Instant to, MoonCrossing *out,
                        int max)
{
    return find_crossings(moon_height, (void *)place, from, to, out, max);
}

static void add_lunar_day(MonthSky *sky, const LunarDay &day)
{
    if (sky->lunar_day_count < MONTH_SKY_MAX_LUNAR_DAYS)
        sky->lunar_days[sky->lunar_day_count++] = day;
}

void compute_month_sky(int month, int year, const GeoLocation *place, MonthSky *sky)
{
    *sky = MonthSky{};
    if (month < 1 || month > 12 || year < 1)
        return;
    // The same local days as the month table's.
    bool clock_change;
    sky->days = local_month_day_starts(year, month, sky->day_start, &clock_change);
    const Instant month_start = sky->day_start[0], month_end = sky->day_start[sky->days];

    // Every rise from the new moon before the month on: each one begins a lunar day, each new
    // moon begins day 1 again.
    const Instant first_new_moon = find_phase_time(month_start, 0.0);
    MoonCrossing crossings[MAX_SKY_CROSSINGS];
    const int count =
        find_moon_crossings(place, first_new_moon, month_end, crossings, MAX_SKY_CROSSINGS);
    LunarDay current = {1, first_new_moon, false};
    Instant next_new_moon = find_phase_time(first_new_moon + NEXT_NEW_MOON_WITHIN_DAYS, 0.0);
    int i = 0;
    for (;;) {
        const Instant rise_at = i < count ? crossings[i].when : month_end;
        LunarDay next;
        if (next_new_moon < month_end && next_new_moon <= rise_at) {
            next = {1, next_new_moon, false};
            next_new_moon = find_phase_time(next_new_moon + NEXT_NEW_MOON_WITHIN_DAYS, 0.0);
        } else if (i < count) {
            if (crossings[i++].kind != MOON_RISES)
                continue;
            next = {current.number + 1, rise_at, true};
        } else {
            break;
        }
        if (next.start >= month_start) {
            // The lunar day in force when the month begins comes first.
            if (sky->lunar_day_count == 0 && next.start > month_start)
                add_lunar_day(sky, current);
            add_lunar_day(sky, next);
        }
        current = next;
    }
    if (sky->lunar_day_count == 0) // no lunar day began in the month
        add_lunar_day(sky, current);

    int c = 0;
    for (int d = 0; d < sky->days; d++) {
        DayRiseSet &day = sky->day[d];
        day.rise = NAN;
        day.set = NAN;
        while (c < count && crossings[c].when < sky->day_start[d])
            c++;
        bool crossed = false;
        for (int k = c; k < count && crossings[k].when < sky->day_start[d + 1]; k++) {
            crossed = true;
            double &slot = crossings[k].kind == MOON_RISES ? day.rise : day.set;
            if (isnan(slot))
                slot = crossings[k].when;
        }
        if (!crossed) {
            const Instant middle = 0.5 * (sky->day_start[d] + sky->day_start[d + 1]);
            const bool up = moon_altitude_above_rising_deg(place, middle) > 0.0;
            day.up_all_day = up;
            day.down_all_day = !up;
        }
    }
}

LunarDay month_sky_lunar_day(const MonthSky *sky, Instant t)
{
    LunarDay found = {0, 0.0, false};
    for (int i = 0; i < sky->lunar_day_count; i++)
        if (sky->lunar_days[i].start <= t)
            found = sky->lunar_days[i];
    return found;
}
