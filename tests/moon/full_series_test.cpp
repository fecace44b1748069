// The engine's positions come from Chebyshev fits of libnova's series; these tests hold the
// fits and the month tables built on them to libnova's full series, summed here directly, with
// precession and ΔT taken from published sources rather than from the engine.
#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"

#include <math.h>

#include <libnova/lunar.h>
#include <libnova/solar.h>

#include "app/moon/ephemeris.h"
#include "app/moon/ephemeris_table.h"
#include "app/moon/month_table.h"

namespace
{

const double J2000_JD = 2451545.0;

double arcsec_off(double a_deg, double b_deg)
{
    return fabs(remainder(a_deg - b_deg, 360.0)) * 3600.0;
}

// Precession from the J2000 ecliptic and equinox to the mean ecliptic and equinox of jde, in
// ecliptic coordinates: J. Meeus, Astronomical Algorithms, 2nd ed., chapter 21 (21.5 and the
// formulae after it, with T = 0), written out here apart from the engine's own.
void meeus_precess_from_j2000(double jde, double *lon_deg, double *lat_deg)
{
    const double t = (jde - J2000_JD) / 36525.0;
    const double arcsec = M_PI / (180.0 * 3600.0), deg = M_PI / 180.0;
    const double eta = (47.0029 * t - 0.03302 * t * t + 0.000060 * t * t * t) * arcsec;
    const double pi_ = 174.876384 * deg + (-869.8089 * t + 0.03536 * t * t) * arcsec;
    const double p = (5029.0966 * t + 1.11113 * t * t - 0.000006 * t * t * t) * arcsec;
    const double lon = *lon_deg * deg, lat = *lat_deg * deg;
    const double a = cos(eta) * cos(lat) * sin(pi_ - lon) - sin(eta) * sin(lat);
    const double b = cos(lat) * cos(pi_ - lon);
    const double c = cos(eta) * sin(lat) + sin(eta) * cos(lat) * sin(pi_ - lon);
    *lon_deg = fmod((p + pi_ - atan2(a, b)) / deg + 720.0, 360.0);
    *lat_deg = asin(c) / deg;
}

// ΔT = 32.184 s + (TAI - UTC) - (UT1 - UTC): TAI - UTC from the IERS leap-second table, and
// UT1 - UTC, which the IERS keeps within 0.9 s, left out (hence the tolerance below). Months
// before 1972 or after 2024 have no published value of this kind: -1.
double published_delta_t_seconds(int year, int month)
{
    static const struct {
        int year, month, tai_minus_utc;
    } LEAPS[] = {{1999, 1, 32}, {2006, 1, 33}, {2009, 1, 34}, {2012, 7, 35},
                 {2015, 7, 36}, {2017, 1, 37}};
    if (year < 1999 || year > 2024)
        return -1.0;
    int tai_minus_utc = 32;
    for (const auto &leap : LEAPS)
        if (year > leap.year || (year == leap.year && month >= leap.month))
            tai_minus_utc = leap.tai_minus_utc;
    return 32.184 + tai_minus_utc;
}
const double UT1_MINUS_UTC_BOUND_S = 0.9;
// The Moon moves at most 0.61" of longitude a second, its elongation at most 0.59".
const double MOON_ARCSEC_PER_SECOND = 0.61;

// Longitude of date from libnova's series at instant x with ΔT delta_t_s; precision 0 sums the
// whole ELP 2000-82B.
double series_lon_deg(int body, Instant x, double moon_precision, double delta_t_s)
{
    const double jde = x + J2000_JD + delta_t_s / 86400.0;
    double lon, lat;
    if (body == BODY_MOON) {
        struct ln_lnlat_posn moon;
        ln_get_lunar_ecl_coords(jde, &moon, moon_precision);
        lon = moon.lng;
        lat = moon.lat;
    } else {
        struct ln_helio_posn sun;
        ln_get_solar_geom_coords(jde, &sun);
        lon = sun.L;
        lat = sun.B;
    }
    meeus_precess_from_j2000(jde, &lon, &lat);
    return lon;
}

// The same series in its own frame, the J2000 ecliptic, at jde.
double series_j2000_lon_deg(int body, double jde, double moon_precision)
{
    if (body == BODY_MOON) {
        struct ln_lnlat_posn moon;
        ln_get_lunar_ecl_coords(jde, &moon, moon_precision);
        return moon.lng;
    }
    struct ln_helio_posn sun;
    ln_get_solar_geom_coords(jde, &sun);
    return sun.L;
}

double table_j2000_lon_deg(int body, double jde)
{
    double lon = NAN, lat = NAN;
    EXPECT_TRUE(table_ecliptic_j2000(body, jde, &lon, &lat)) << jde;
    return lon;
}

// The fits against the series they are made from, both in the series' own frame (so neither
// ΔT nor precession enters), at instants spread through the spans and beside their seams; and
// the table covers 1900 to 2200 with room for the searches.
TEST(EphemerisTable, FitsTheSeriesItIsMadeFrom)
{
    double largest_moon = 0.0, largest_sun = 0.0;
    for (int i = 0; i < 4000; i++) {
        const double jde = TABLE_FIRST_JDE + 20.0 + i * 27.53 + (i % 3 == 0 ? 0.0 : i * 1e-3);
        if (jde >= TABLE_FIRST_JDE + TABLE_DAYS)
            break;
        largest_moon = fmax(largest_moon,
                            arcsec_off(table_j2000_lon_deg(BODY_MOON, jde),
                                       series_j2000_lon_deg(BODY_MOON, jde, MOON_SERIES_PRECISION)));
        largest_sun = fmax(largest_sun, arcsec_off(table_j2000_lon_deg(BODY_SUN, jde),
                                                   series_j2000_lon_deg(BODY_SUN, jde, 0)));
    }
    double lon, lat;
    EXPECT_TRUE(table_ecliptic_j2000(BODY_MOON, J2000_JD - 36600.0, &lon, &lat)); // 1899-10
    EXPECT_TRUE(table_ecliptic_j2000(BODY_SUN, J2000_JD + 73100.0, &lon, &lat));  // 2200-02
    EXPECT_FALSE(table_ecliptic_j2000(BODY_MOON, TABLE_FIRST_JDE - 1.0, &lon, &lat));
    EXPECT_FALSE(table_ecliptic_j2000(BODY_SUN, TABLE_FIRST_JDE + TABLE_DAYS, &lon, &lat));
    printf("table against its series: largest error %.5f\" (Moon), %.5f\" (Sun)\n", largest_moon,
           largest_sun);
    EXPECT_LE(largest_moon, 0.001);
    EXPECT_LE(largest_sun, 0.001);
}

struct SeriesMonth {
    int year, month;
    int full_moons, new_moons; // marked in the month's phase periods; -1 not checked
};

// 1900-01 and 2200-12 are the ends of the calendar's range; the others hold two full moons
// (a "blue moon") or two new moons, in Universal Time (F. Espenak, NASA/GSFC phase tables):
// new moons 1900-01-01 13:52 and 01-31; full moons 1999-01-02 02:50 and 01-31 16:07, 1999-03-02
// 06:59 and 03-31 22:49, 2018-01-02 02:24 and 01-31 13:27, 2018-03-02 00:51 and 03-31 12:37,
// 2020-10-01 21:05 and 10-31 14:49; new moons 2014-03-01 08:00 and 03-30 18:45.
const SeriesMonth SERIES_MONTHS[] = {
    {1900, 1, 1, 2}, {2200, 12, -1, -1}, {1999, 1, 2, 1}, {1999, 3, 2, 1},   {2018, 1, 2, 1},
    {2018, 3, 2, 1}, {2020, 10, 2, 1},   {2014, 3, 1, 2}, {2130, 7, -1, -1},
};

class FullSeriesMonthTest : public TimeZoneTest
{
};

// Every sign boundary inside the month lies on a multiple of 30 degrees of the full series, and
// every marked new and full moon on the wanted elongation, within half an arc-second plus what
// the part of ΔT left out (UT1 - UTC) may move the Moon; in the months whose ΔT is published.
TEST_F(FullSeriesMonthTest, BoundariesLieOnTheFullSeries)
{
    g_setenv("TZ", "UTC0", TRUE);
    tzset();
    const double tolerance = 0.5 + UT1_MINUS_UTC_BOUND_S * MOON_ARCSEC_PER_SECOND;
    double largest_sign = 0.0, largest_phase = 0.0;
    int checked_months = 0;
    for (const SeriesMonth &m : SERIES_MONTHS) {
        SCOPED_TRACE(testing::Message() << m.year << "-" << m.month);
        MonthTable table = {};
        compute_month_table(m.month, m.year, &table);
        ASSERT_EQ(table.year, m.year);
        const double delta_t_s = published_delta_t_seconds(m.year, m.month);
        const bool positions = delta_t_s >= 0.0;
        checked_months += positions;
        for (int i = 0; positions && i + 1 < table.sign_period_count; i++) {
            const SignPeriod &period = table.sign_periods[i];
            const double lon = series_lon_deg(BODY_MOON, period.end, 0.0, delta_t_s);
            const double off = arcsec_off(lon, 30.0 * (period.sign_index + 1));
            EXPECT_LE(off, tolerance) << i;
            largest_sign = fmax(largest_sign, off);
        }
        int full_moons = 0, new_moons = 0;
        for (int i = 0; i < table.phase_period_count; i++) {
            const PhasePeriod &period = table.phase_periods[i];
            if (period.kind != PHASE_NEW_MOON && period.kind != PHASE_FULL_MOON)
                continue;
            const bool full = period.kind == PHASE_FULL_MOON;
            (full ? full_moons : new_moons)++;
            if (!positions)
                continue;
            const Instant event = period.end - 0.5;
            const double elongation = series_lon_deg(BODY_MOON, event, 0.0, delta_t_s) -
                                      series_lon_deg(BODY_SUN, event, 0.0, delta_t_s);
            const double off = arcsec_off(elongation, full ? 180.0 : 0.0);
            EXPECT_LE(off, tolerance) << i;
            largest_phase = fmax(largest_phase, off);
        }
        if (m.full_moons >= 0) {
            EXPECT_EQ(full_moons, m.full_moons);
            EXPECT_EQ(new_moons, m.new_moons);
        }
    }
    EXPECT_EQ(checked_months, 6);
    printf("month tables against libnova's full series: largest %.3f\" off a sign boundary, "
           "%.3f\" off a new or full moon\n",
           largest_sign, largest_phase);
}

} // namespace
