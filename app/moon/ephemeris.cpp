// Geocentric ecliptic positions of the Sun and the Moon on libnova.
#include "app/moon/ephemeris.h"

#include <math.h>

#include <libnova/lunar.h>
#include <libnova/solar.h>

#include "app/moon/ephemeris_table.h"

static const double J2000_JD = 2451545.0;
static const double DEG_PER_RAD = 57.29577951308232;
static const double RAD_PER_DEG = 1.0 / DEG_PER_RAD;
static const double DEG_PER_ARCSEC = 1.0 / 3600.0;

// ΔT = TT - UT in seconds for decimal year y: the polynomials of Espenak and Meeus (NASA
// eclipse web site, 2006), except 2005 to 2025, where the yearly values observed by the IERS
// replace their prediction (which runs 2 s fast by 2020 and 5 s by 2025); from 2025 the
// difference fades out linearly until 2050.
static const double OBSERVED_DELTA_T_2005_S[] = {
    64.69, 64.85, 65.15, 65.46, 65.78, 66.07, 66.32, 66.60, 66.91, 67.28, 67.64,
    68.10, 68.59, 68.97, 69.22, 69.36, 69.36, 69.29, 69.20, 69.18, 69.14,
};

static double espenak_meeus_2005_2050(double y)
{
    const double t = y - 2000.0;
    return 62.92 + 0.32217 * t + 0.005589 * t * t;
}

static double delta_t_of_year(double y)
{
    if (y < -500.0 || y >= 2150.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 500.0) {
        const double u = y / 100.0;
        return 10583.6 +
               u * (-1014.41 +
                    u * (33.78311 + u * (-5.952053 +
                                         u * (-0.1798452 + u * (0.022174192 + u * 0.0090316521)))));
    }
    if (y < 1600.0) {
        const double u = (y - 1000.0) / 100.0;
        return 1574.2 +
               u * (-556.01 +
                    u * (71.23472 + u * (0.319781 + u * (-0.8503463 +
                                                         u * (-0.005050998 + u * 0.0083572073)))));
    }
    if (y < 1700.0) {
        const double t = y - 1600.0;
        return 120.0 + t * (-0.9808 + t * (-0.01532 + t / 7129.0));
    }
    if (y < 1800.0) {
        const double t = y - 1700.0;
        return 8.83 + t * (0.1603 + t * (-0.0059285 + t * (0.00013336 - t / 1174000.0)));
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return 13.72 +
               t * (-0.332447 +
                    t * (0.0068612 +
                         t * (0.0041116 +
                              t * (-0.00037436 + t * (0.0000121272 +
                                                      t * (-0.0000001699 + t * 0.000000000875))))));
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return 7.62 + t * (0.5737 +
                           t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
    }
    if (y < 1961.0) {
        const double t = y - 1950.0;
        return 29.07 + t * (0.407 + t * (-1.0 / 233.0 + t / 2547.0));
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return 45.45 + t * (1.067 + t * (-1.0 / 260.0 - t / 718.0));
    }
    if (y < 2005.0) {
        const double t = y - 2000.0;
        return 63.86 + t * (0.3345 + t * (-0.060374 +
                                          t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
    }
    if (y < 2025.0) {
        const double i = floor(y - 2005.0), f = y - 2005.0 - i;
        const int k = (int)i;
        return OBSERVED_DELTA_T_2005_S[k] +
               f * (OBSERVED_DELTA_T_2005_S[k + 1] - OBSERVED_DELTA_T_2005_S[k]);
    }
    if (y < 2050.0) {
        const double excess_2025 = espenak_meeus_2005_2050(2025.0) - OBSERVED_DELTA_T_2005_S[20];
        return espenak_meeus_2005_2050(y) - excess_2025 * (2050.0 - y) / 25.0;
    }
    const double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
}

double delta_t_seconds(Instant x)
{
    // Decimal year: 2000.0 falls on 2000-01-01 00:00, half a day before J2000.0.
    return delta_t_of_year(2000.0 + (x + 0.5) / 365.2425);
}

// Rigorous precession of ecliptic coordinates, Meeus, Astronomical Algorithms (2nd ed.),
// equations 21.5 and 21.7, from the fixed epoch J2000.0 (T = 0; IAU 1976 quantities of Lieske).
void ecliptic_j2000_to_date(double jde, double *lon_deg, double *lat_deg)
{
    const double t = (jde - J2000_JD) / 36525.0;
    const double eta = (47.0029 + t * (-0.03302 + t * 0.000060)) * t * DEG_PER_ARCSEC * RAD_PER_DEG;
    const double pi_deg = 174.876384 + (-869.8089 + 0.03536 * t) * t * DEG_PER_ARCSEC;
    const double p_deg = (5029.0966 + t * (1.11113 - t * 0.000006)) * t * DEG_PER_ARCSEC;
    const double lon0 = *lon_deg * RAD_PER_DEG, lat0 = *lat_deg * RAD_PER_DEG;
    const double pi_rad = pi_deg * RAD_PER_DEG;
    const double a = cos(eta) * cos(lat0) * sin(pi_rad - lon0) - sin(eta) * sin(lat0);
    const double b = cos(lat0) * cos(pi_rad - lon0);
    const double c = cos(eta) * sin(lat0) + sin(eta) * cos(lat0) * sin(pi_rad - lon0);
    double lon = p_deg + pi_deg - atan2(a, b) * DEG_PER_RAD;
    lon = fmod(lon, 360.0);
    if (lon < 0.0)
        lon += 360.0;
    if (lon >= 360.0) // a tiny negative remainder plus 360
        lon -= 360.0;
    *lon_deg = lon;
    *lat_deg = asin(c) * DEG_PER_RAD;
}

// One remembered position per body: the phase search asks for both bodies at the same instant
// again when its first correction starts where its estimate was measured.
struct CachedPosition {
    bool valid;
    Instant instant;
    double lon_deg;
    double lat_deg;
};
static thread_local CachedPosition cached_sun, cached_moon;

void body_position(BodyPosition *position)
{
    position->lon_deg = 0.0;
    position->lat_deg = 0.0;
    if (position->body != BODY_SUN && position->body != BODY_MOON)
        return;
    CachedPosition *cached = position->body == BODY_SUN ? &cached_sun : &cached_moon;
    if (cached->valid && cached->instant == position->instant) {
        position->lon_deg = cached->lon_deg;
        position->lat_deg = cached->lat_deg;
        return;
    }
    const double jd_ut = position->instant + J2000_JD;
    const double jde = jd_ut + delta_t_seconds(position->instant) * (1.0 / 86400.0);
    double lon_deg, lat_deg;
    // The built-in fits of the series cost a fraction of a microsecond where a truncated series
    // costs about 0.09 ms; outside their years the series themselves are summed.
    if (table_ecliptic_j2000(position->body, jde, &lon_deg, &lat_deg)) {
        lon_deg = fmod(lon_deg, 360.0);
        if (lon_deg < 0.0)
            lon_deg += 360.0;
    } else if (position->body == BODY_SUN) {
        // The Earth's heliocentric position turned through 180 degrees (VSOP87, J2000 frame).
        struct ln_helio_posn sun;
        ln_get_solar_geom_coords(jde, &sun);
        lon_deg = sun.L;
        lat_deg = sun.B;
    } else {
        struct ln_lnlat_posn moon;
        ln_get_lunar_ecl_coords(jde, &moon, MOON_SERIES_PRECISION);
        lon_deg = moon.lng;
        lat_deg = moon.lat;
    }
    ecliptic_j2000_to_date(jde, &lon_deg, &lat_deg);
    *cached = CachedPosition{true, position->instant, lon_deg, lat_deg};
    position->lon_deg = lon_deg;
    position->lat_deg = lat_deg;
}

double moon_distance_km(Instant x)
{
    const double jde = x + J2000_JD + delta_t_seconds(x) * (1.0 / 86400.0);
    double distance_km;
    if (table_moon_distance_km(jde, &distance_km))
        return distance_km;
    struct ln_rect_posn moon;
    ln_get_lunar_geo_posn(jde, &moon, MOON_SERIES_PRECISION);
    return sqrt(moon.X * moon.X + moon.Y * moon.Y + moon.Z * moon.Z);
}

// Meeus, Astronomical Algorithms (2nd ed.), equations 25.2 to 25.5: the Earth's orbit as a
// Keplerian ellipse with the equation of the centre, good to about 1e-5 AU.
double sun_distance_km(Instant x)
{
    static const double KM_PER_AU = 149597870.7;
    const double t = (x + delta_t_seconds(x) * (1.0 / 86400.0)) / 36525.0;
    const double mean_anomaly = (357.52911 + t * (35999.05029 - 0.0001537 * t)) * RAD_PER_DEG;
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double centre_deg = (1.914602 - t * (0.004817 + 0.000014 * t)) * sin(mean_anomaly) +
                              (0.019993 - 0.000101 * t) * sin(2.0 * mean_anomaly) +
                              0.000289 * sin(3.0 * mean_anomaly);
    const double true_anomaly = mean_anomaly + centre_deg * RAD_PER_DEG;
    return KM_PER_AU * 1.000001018 * (1.0 - e * e) / (1.0 + e * cos(true_anomaly));
}

// Meeus, equation 22.2 (Laskar's expression is not needed over the calendar's centuries).
double mean_obliquity_deg(Instant x)
{
    const double t = (x + delta_t_seconds(x) * (1.0 / 86400.0)) / 36525.0;
    return 23.4392911111 + t * (-46.8150 + t * (-0.00059 + t * 0.001813)) * DEG_PER_ARCSEC;
}
