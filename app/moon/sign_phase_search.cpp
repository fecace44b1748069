#include "app/moon/sign_phase_search.h"

#include <glib.h>
#include <math.h>

#include "app/moon/ephemeris.h"

// A boundary is found when the longitude is within this of it; a phase when the elongation is.
static const double BOUNDARY_TOLERANCE_DEG = 5e-7;
static const double PHASE_TOLERANCE_DEG = 1e-5;
static const int SEARCH_BUDGET = 100;
// Every boundary search starts with a step of this length, in the direction of the boundary.
static const double FIRST_STEP_DAYS = 4.0;

static double longitude_deg(char body, Instant x)
{
    BodyPosition position = {x, body == 's' ? BODY_SUN : BODY_MOON, 0.0, 0.0};
    body_position(&position);
    double lon = fmod(position.lon_deg, 360.0);
    return lon < 0.0 ? lon + 360.0 : lon;
}

// The difference of two angles reduced into (-180°, 180°].
static double short_way_deg(double deg)
{
    if (deg > 180.0)
        return deg - 360.0;
    if (deg <= -180.0)
        return deg + 360.0;
    return deg;
}

// Instant near t at which the body's longitude is target_deg, by secant steps: the sign of the
// remaining angle gives the direction, the ratio of remaining angle to last movement the length.
static Instant boundary_search(char body, Instant t, double lon_t_deg, double target_deg)
{
    Instant x = t;
    double step = FIRST_STEP_DAYS;
    double lon_prev = lon_t_deg;
    double e = lon_t_deg - target_deg;
    for (int count = 0;
         (e > BOUNDARY_TOLERANCE_DEG || e < -BOUNDARY_TOLERANCE_DEG) && count < SEARCH_BUDGET;
         count++) {
        if (e > 0.0)
            x -= step;
        else
            x += step;
        const double lon = longitude_deg(body, x);
        // Both differences go the short way round the circle: the 0°/360° seam is one
        // boundary for Pisces and Aries, and a step that carries a fast Moon more than 60°
        // across the seam still reads as the movement it was.
        const double e_next = short_way_deg(lon - target_deg);
        const double d = short_way_deg(lon - lon_prev);
        if (fabs(d) < 1e-10)
            break;
        step = fabs(e_next * step / d);
        lon_prev = lon;
        e = e_next;
    }
    // The last estimate stands, but not without a word (a NaN never compares as converged).
    if (!(fabs(e) <= BOUNDARY_TOLERANCE_DEG))
        g_warning("search for longitude %.6f deg of the %s near day %.5f did not converge: "
                  "%.3g deg off",
                  target_deg, body == 's' ? "Sun" : "Moon", t, e);
    return x;
}

// Sign of the band whose middle is mid_deg; 0 for a value that is not a number.
static ZodiacSign sign_of_band_middle(double mid_deg)
{
    double lon = fmod(mid_deg, 360.0);
    if (lon < 0.0)
        lon += 360.0;
    for (int sign = 1; sign <= 12; sign++)
        if ((sign - 1) * 30.0 <= lon && lon < sign * 30.0)
            return sign;
    return 0;
}

ZodiacSign find_sign_period(char body, Instant t, Instant *start, Instant *end)
{
    const double lon0 = longitude_deg(body, t);
    const double band_start = lon0 - fmod(lon0, 30.0);
    const double band_end = band_start + 30.0;
    *start = boundary_search(body, t, lon0, band_start);
    *end = boundary_search(body, t, lon0, band_end);
    return sign_of_band_middle(band_end - 15.0);
}

ZodiacSign find_sign_end(char body, Instant t, Instant *end)
{
    const double lon0 = longitude_deg(body, t);
    const double band_end = lon0 - fmod(lon0, 30.0) + 30.0;
    *end = boundary_search(body, t, lon0, band_end);
    return sign_of_band_middle(band_end - 15.0);
}

// Moon's longitude minus the Sun's minus angle_deg, unreduced.
static double excess_deg(Instant x, double angle_deg)
{
    BodyPosition moon = {x, BODY_MOON, 0.0, 0.0};
    BodyPosition sun = {x, BODY_SUN, 0.0, 0.0};
    body_position(&moon);
    body_position(&sun);
    return moon.lon_deg - sun.lon_deg - angle_deg;
}

static double wrap_half_turn(double deg)
{
    if (deg < -180.0)
        deg += 360.0;
    if (deg > 180.0)
        deg -= 360.0;
    return deg;
}

Instant find_phase_time(Instant t, double angle_deg)
{
    angle_deg = fmod(angle_deg, 360.0);
    if (angle_deg < 0.0)
        angle_deg += 360.0;
    // How far the Moon has gone past the wanted elongation, at 0.083 days per degree (close to
    // the mean 1/12.19), lands the first estimate near the last crossing, not the next one.
    double past_deg = fmod(excess_deg(t, angle_deg), 360.0);
    if (past_deg < 0.0)
        past_deg += 360.0;
    const Instant t1 = t - 0.083 * past_deg;
    // Days per degree, measured once over the day after the estimate.
    const double h = fmod(excess_deg(t1, angle_deg), 360.0);
    const double rate_deg_per_day =
        wrap_half_turn(fmod(excess_deg(t1 + 1.0, angle_deg) - h, 360.0));
    double gain = 1.0 / rate_deg_per_day;
    if (gain < 0.05 || gain > 0.12)
        gain = 0.0833;
    if (h >= -PHASE_TOLERANCE_DEG && h <= PHASE_TOLERANCE_DEG)
        return t1;
    Instant c = t1, last_evaluated = t1;
    for (int pass = 1; pass < SEARCH_BUDGET; pass++) {
        const double f = wrap_half_turn(fmod(excess_deg(c, angle_deg), 360.0));
        if (f >= -PHASE_TOLERANCE_DEG && f <= PHASE_TOLERANCE_DEG)
            return c;
        last_evaluated = c;
        c -= gain * f;
    }
    g_warning("search for elongation %.6f deg before day %.5f did not converge", angle_deg, t);
    return last_evaluated;
}
