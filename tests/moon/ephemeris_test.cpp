#include <gtest/gtest.h>

#include <math.h>

#include <libnova/lunar.h>
#include <libnova/solar.h>

#include "app/moon/ephemeris.h"
#include "tests/moon/reference_data.h"

namespace
{

double arcsec_between(double a_deg, double b_deg)
{
    return fabs(remainder(a_deg - b_deg, 360.0)) * 3600.0;
}

Instant year_start(int year)
{
    const DateTimeRecord civil = {(double)year, 1, 1, 0, 0, 0};
    return datetime_to_instant(&civil);
}

// ΔT observed at the start of each year: IERS, as tabulated by the US Naval Observatory
// (deltat.data) and in the Astronomical Almanac. Tolerance 2 s. Up to 2000 they check the
// Espenak-Meeus polynomials; from 2005 the model interpolates these very values, so those rows
// check only the lookup.
TEST(DeltaT, StaysNearObservedValuesFrom1900To2025)
{
    const struct {
        int year;
        double delta_t_s;
    } observed[] = {
        {1900, -2.72}, {1910, 10.46}, {1920, 21.16}, {1930, 24.02}, {1940, 24.33}, {1950, 29.15},
        {1960, 33.15}, {1970, 40.18}, {1980, 50.54}, {1990, 56.86}, {2000, 63.83}, {2005, 64.69},
        {2010, 66.07}, {2015, 67.64}, {2020, 69.36}, {2023, 69.20},
    };
    double largest_s = 0.0;
    for (const auto &o : observed) {
        const double error_s = fabs(delta_t_seconds(year_start(o.year)) - o.delta_t_s);
        EXPECT_LE(error_s, 2.0) << o.year;
        largest_s = fmax(largest_s, error_s);
    }
    printf("largest ΔT error against observed values: %.2f s\n", largest_s);
}

TEST(DeltaT, HasNoJumpsBetweenItsPieces)
{
    for (double y = -600.0; y < 2300.0; y += 0.25) {
        const Instant x = (y - 2000.0) * 365.2425 - 0.5;
        EXPECT_LE(fabs(delta_t_seconds(x + 0.25 * 365.2425) - delta_t_seconds(x)), 6.0) << y;
    }
}

// Geometric positions of date from PyEphem (libastro, an independent implementation of VSOP87
// and ELP 2000-82 with its own precession and ΔT), 1950 to 2050. The two ΔT models differ by up
// to 15 s by 2050 (8" of the Moon's motion) and libastro truncates its lunar series; 10" for
// the Moon and 1" for the Sun cover both.
TEST(BodyPosition, AgreesWithAnIndependentEphemeris)
{
    const ReferenceData reference = load_reference_data();
    ASSERT_GE(reference.positions.size(), 30u);
    double moon_lon = 0, moon_lat = 0, sun_lon = 0, sun_lat = 0;
    for (const ReferencePosition &p : reference.positions) {
        BodyPosition moon = {p.instant, BODY_MOON, -1, -1};
        BodyPosition sun = {p.instant, BODY_SUN, -1, -1};
        body_position(&moon);
        body_position(&sun);
        EXPECT_GE(moon.lon_deg, 0.0);
        EXPECT_LT(moon.lon_deg, 360.0);
        moon_lon = fmax(moon_lon, arcsec_between(moon.lon_deg, p.moon_lon_deg));
        moon_lat = fmax(moon_lat, fabs(moon.lat_deg - p.moon_lat_deg) * 3600.0);
        sun_lon = fmax(sun_lon, arcsec_between(sun.lon_deg, p.sun_lon_deg));
        sun_lat = fmax(sun_lat, fabs(sun.lat_deg - p.sun_lat_deg) * 3600.0);
    }
    printf("largest differences from PyEphem: Moon %.2f\" in longitude, %.2f\" in latitude; "
           "Sun %.3f\", %.3f\"\n",
           moon_lon, moon_lat, sun_lon, sun_lat);
    EXPECT_LE(moon_lon, 10.0);
    EXPECT_LE(moon_lat, 10.0);
    EXPECT_LE(sun_lon, 1.0);
    EXPECT_LE(sun_lat, 1.0);
}

// The lunar series is cut short for speed; the cut must cost less than 1" against the full
// series, turned to the same frame at the same ephemeris time, from 1900 to 2200.
TEST(BodyPosition, TruncatedMoonStaysWithinOneArcsecondOfTheFullSeries)
{
    double largest_lon = 0.0, largest_lat = 0.0;
    for (Instant x = year_start(1900); x < year_start(2200); x += 101.3) {
        BodyPosition moon = {x, BODY_MOON, 0, 0};
        body_position(&moon);
        const double jde = x + 2451545.0 + delta_t_seconds(x) / 86400.0;
        struct ln_lnlat_posn full;
        ln_get_lunar_ecl_coords(jde, &full, 0.0);
        double lon = full.lng, lat = full.lat;
        ecliptic_j2000_to_date(jde, &lon, &lat);
        largest_lon = fmax(largest_lon, arcsec_between(moon.lon_deg, lon));
        largest_lat = fmax(largest_lat, fabs(moon.lat_deg - lat) * 3600.0);
    }
    printf("largest truncation error: %.3f\" in longitude, %.3f\" in latitude\n", largest_lon,
           largest_lat);
    EXPECT_LE(largest_lon, 1.0);
    EXPECT_LE(largest_lat, 1.0);
}

TEST(BodyPosition, LeavesZerosForOtherBodies)
{
    for (int body : {-1, 0, 7, 10}) {
        BodyPosition p = {1234.5, body, 99.0, 99.0};
        body_position(&p);
        EXPECT_EQ(p.lon_deg, 0.0) << body;
        EXPECT_EQ(p.lat_deg, 0.0) << body;
    }
}

} // namespace
