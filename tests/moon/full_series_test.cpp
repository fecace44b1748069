// The engine's positions come from Chebyshev fits of libnova's series; these tests hold the
// fits and the month tables built on them to libnova's full series, summed here directly.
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

double jde_of(Instant x)
{
    return x + J2000_JD + delta_t_seconds(x) / 86400.0;
}

// Longitude of date from libnova's series at instant x; precision 0 sums the whole ELP 2000-82B.
double series_lon_deg(int body, Instant x, double moon_precision)
{
    const double jde = jde_of(x);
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
    ecliptic_j2000_to_date(jde, &lon, &lat);
    return lon;
}

double engine_lon_deg(int body, Instant x)
{
    BodyPosition p = {x, body, 0, 0};
    body_position(&p);
    return p.lon_deg;
}

// The fits against the series they are made from, at instants spread through the spans and
// beside their seams; and the table covers 1900 to 2200 with room for the searches.
TEST(EphemerisTable, FitsTheSeriesItIsMadeFrom)
{
    double largest_moon = 0.0, largest_sun = 0.0;
    for (int i = 0; i < 4000; i++) {
        const double jde = TABLE_FIRST_JDE + 20.0 + i * 27.53 + (i % 3 == 0 ? 0.0 : i * 1e-3);
        const Instant x = jde - J2000_JD; // ΔT does not matter here: both sides share it
        largest_moon =
            fmax(largest_moon, arcsec_off(engine_lon_deg(BODY_MOON, x),
                                          series_lon_deg(BODY_MOON, x, MOON_SERIES_PRECISION)));
        largest_sun = fmax(largest_sun,
                           arcsec_off(engine_lon_deg(BODY_SUN, x), series_lon_deg(BODY_SUN, x, 0)));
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
// every marked new and full moon on the wanted elongation, within half an arc-second.
TEST_F(FullSeriesMonthTest, BoundariesLieOnTheFullSeries)
{
    g_setenv("TZ", "UTC0", TRUE);
    tzset();
    double largest_sign = 0.0, largest_phase = 0.0;
    for (const SeriesMonth &m : SERIES_MONTHS) {
        SCOPED_TRACE(testing::Message() << m.year << "-" << m.month);
        MonthTable table = {};
        compute_month_table(m.month, m.year, &table);
        ASSERT_EQ(table.year, m.year);
        for (int i = 0; i + 1 < table.sign_period_count; i++) {
            const SignPeriod &period = table.sign_periods[i];
            const double lon = series_lon_deg(BODY_MOON, period.end, 0.0);
            const double off = arcsec_off(lon, 30.0 * (period.sign_index + 1));
            EXPECT_LE(off, 0.5) << i;
            largest_sign = fmax(largest_sign, off);
        }
        int full_moons = 0, new_moons = 0;
        for (int i = 0; i < table.phase_period_count; i++) {
            const PhasePeriod &period = table.phase_periods[i];
            if (period.kind != PHASE_NEW_MOON && period.kind != PHASE_FULL_MOON)
                continue;
            const bool full = period.kind == PHASE_FULL_MOON;
            (full ? full_moons : new_moons)++;
            const Instant event = period.end - 0.5;
            const double elongation =
                series_lon_deg(BODY_MOON, event, 0.0) - series_lon_deg(BODY_SUN, event, 0.0);
            const double off = arcsec_off(elongation, full ? 180.0 : 0.0);
            EXPECT_LE(off, 0.5) << i;
            largest_phase = fmax(largest_phase, off);
        }
        if (m.full_moons >= 0) {
            EXPECT_EQ(full_moons, m.full_moons);
            EXPECT_EQ(new_moons, m.new_moons);
        }
    }
    printf("month tables against libnova's full series: largest %.3f\" off a sign boundary, "
           "%.3f\" off a new or full moon\n",
           largest_sign, largest_phase);
}

} // namespace
