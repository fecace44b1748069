#include <gtest/gtest.h>

#include <math.h>

#include "app/moon/rise_set.h"
#include "app/moon/sign_phase_search.h"
#include "tests/moon/time_zone_fixture.h"

namespace
{

Instant ut(int year, int month, int day, int hour = 0, int minute = 0)
{
    const DateTimeRecord civil = {(double)year, (double)month,  (double)day,
                                  (double)hour, (double)minute, 0};
    return datetime_to_instant(&civil);
}

const double MINUTES_PER_DAY = 1440.0;

// Meeus, Astronomical Algorithms (2nd ed.), example 15.a: Venus at Boston on 1988 March 20,
// from its apparent places at 0h TD of the 19th, 20th and 21st. Published: rising 12h25m UT
// (0.51766 day), setting 2h55m UT (0.12130 day); tolerance one minute (the example uses the
// apparent sidereal time and rounds to the minute).
struct VenusTable {
    double ra_deg[3];
    double dec_deg[3];
    Instant day0;
};

double venus_height(Instant t, void *data)
{
    const VenusTable *v = (const VenusTable *)data;
    const double n = t - v->day0; // quadratic interpolation through the three days
    auto at = [n](const double y[3]) {
        const double a = y[1] - y[0], b = y[2] - y[1], c = b - a;
        return y[1] + n / 2.0 * (a + b + n * c);
    };
    const GeoLocation boston = {42.3333, -71.0833};
    return altitude_deg(&boston, t, at(v->ra_deg), at(v->dec_deg)) - (-0.5667);
}

TEST(RiseSet, CrossingSearchReproducesMeeusVenusExample)
{
    VenusTable venus = {{40.68021, 41.73129, 42.78204},
                        {18.04761, 18.44092, 18.82742},
                        ut(1988, 3, 20)};
    MoonCrossing found[8];
    const int count = find_crossings(venus_height, &venus, venus.day0, venus.day0 + 1.0, found, 8);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(found[0].kind, MOON_SETS);
    EXPECT_EQ(found[1].kind, MOON_RISES);
    const double set_error = fabs(found[0].when - venus.day0 - 0.12130) * MINUTES_PER_DAY;
    const double rise_error = fabs(found[1].when - venus.day0 - 0.51766) * MINUTES_PER_DAY;
    printf("largest error against Meeus 15.a: %.2f min\n", fmax(set_error, rise_error));
    EXPECT_LT(set_error, 1.0);
    EXPECT_LT(rise_error, 1.0);
}

struct PublishedCrossing {
    const char *source;
    GeoLocation place;
    Instant when; // Universal Time of the published local time
    int kind;
};

const GeoLocation BERLIN = {52.52, 13.405};
const GeoLocation HAMBURG = {53.55, 9.99};
const GeoLocation COLOGNE = {50.94, 6.96};

// Moonrises and moonsets published for German cities, local times turned into UT (CET = UT+1,
// CEST = UT+2). Tagesspiegel, 2018-03-21 ("Warum der Mond an diesem Donnerstag nicht
// untergeht"); Berliner Morgenpost, 2018-07-27 (lunar eclipse); Planetarium Berlin and the
// press for the lunar eclipse of 2025-09-07. The places' exact coordinates are not given:
// tolerance two minutes.
const PublishedCrossing PUBLISHED[] = {
    {"Berlin 2018-03-22 rise 08:43 CET", BERLIN, ut(2018, 3, 22, 7, 43), MOON_RISES},
    {"Berlin 2018-03-23 set 00:18 CET", BERLIN, ut(2018, 3, 22, 23, 18), MOON_SETS},
    {"Berlin 2018-06-01 rise 23:39 CEST", BERLIN, ut(2018, 6, 1, 21, 39), MOON_RISES},
    {"Berlin 2018-06-02 set 08:02 CEST", BERLIN, ut(2018, 6, 2, 6, 2), MOON_SETS},
    {"Berlin 2018-06-03 rise 00:20 CEST", BERLIN, ut(2018, 6, 2, 22, 20), MOON_RISES},
    {"Berlin 2018-07-27 rise 20:58 CEST", BERLIN, ut(2018, 7, 27, 18, 58), MOON_RISES},
    {"Berlin 2025-09-07 rise 19:37 CEST", BERLIN, ut(2025, 9, 7, 17, 37), MOON_RISES},
    {"Hamburg 2025-09-07 rise 19:52 CEST", HAMBURG, ut(2025, 9, 7, 17, 52), MOON_RISES},
    {"Cologne 2025-09-07 rise 20:01 CEST", COLOGNE, ut(2025, 9, 7, 18, 1), MOON_RISES},
};

TEST(RiseSet, MoonriseAndMoonsetMatchPublishedTimes)
{
    double largest = 0.0;
    for (const PublishedCrossing &p : PUBLISHED) {
        MoonCrossing found[8];
        const int count = find_moon_crossings(&p.place, p.when - 0.25, p.when + 0.25, found, 8);
        double best = 1e9;
        for (int i = 0; i < count; i++)
            if (found[i].kind == p.kind)
                best = fmin(best, fabs(found[i].when - p.when) * MINUTES_PER_DAY);
        EXPECT_LT(best, 2.0) << p.source;
        largest = fmax(largest, best);
    }
    printf("largest error against published moonrises and moonsets: %.2f min\n", largest);
}

class MonthSkyTest : public TimeZoneTest
{
};

// The same Tagesspiegel article: in Berlin the Moon did not set on 2018-03-22 and did not rise
// on 2018-06-02.
TEST_F(MonthSkyTest, DaysWithoutRiseOrSetInBerlin)
{
    g_setenv("TZ", "Europe/Berlin", TRUE);
    tzset();
    MonthSky march, june;
    compute_month_sky(3, 2018, &BERLIN, &march);
    compute_month_sky(6, 2018, &BERLIN, &june);
    ASSERT_EQ(march.days, 31);
    EXPECT_TRUE(isnan(march.day[21].set));
    EXPECT_FALSE(isnan(march.day[21].rise));
    EXPECT_TRUE(isnan(june.day[1].rise));
    EXPECT_FALSE(isnan(june.day[1].set));
    EXPECT_FALSE(june.day[1].up_all_day || june.day[1].down_all_day);
    // Every other day of June has its rise and its set within the local day.
    for (int d = 0; d < june.days; d++) {
        const DayRiseSet &day = june.day[d];
        if (!isnan(day.rise)) {
            EXPECT_GE(day.rise, june.day_start[d]);
            EXPECT_LT(day.rise, june.day_start[d + 1]);
        }
    }
    // Local midnights in summer time: 22:00 UT.
    EXPECT_NEAR(june.day_start[0], ut(2018, 5, 31, 22), 1e-9);
}

// Near the pole the Moon stays up for days about its northernmost declination and below the
// horizon about its southernmost: Longyearbyen (78° N) in March 2025, a year of the Moon's
// widest swing in declination, when it stood far north about the 9th and far south about the
// 22nd.
TEST_F(MonthSkyTest, PolarDaysHaveNeitherRiseNorSet)
{
    g_setenv("TZ", "UTC", TRUE);
    tzset();
    const GeoLocation longyearbyen = {78.22, 15.65};
    MonthSky sky;
    compute_month_sky(3, 2025, &longyearbyen, &sky);
    EXPECT_TRUE(sky.day[8].up_all_day);
    EXPECT_TRUE(isnan(sky.day[8].rise) && isnan(sky.day[8].set));
    EXPECT_TRUE(sky.day[21].down_all_day);
    EXPECT_TRUE(isnan(sky.day[21].rise) && isnan(sky.day[21].set));
    for (int d = 0; d < sky.days; d++)
        EXPECT_FALSE(sky.day[d].up_all_day && sky.day[d].down_all_day);
}

// Lunar days across the new moon of 2026-08-12 17:37 UT (F. Espenak's table of phases): day 1
// begins at the new moon, day 2 at the first moonrise after it, and every moonrise begins the
// next day; before it the days count on from the previous new moon, up to 29 or 30.
TEST_F(MonthSkyTest, LunarDaysRestartAtTheNewMoonAndAdvanceAtEachMoonrise)
{
    g_setenv("TZ", "Europe/Berlin", TRUE);
    tzset();
    MonthSky sky;
    compute_month_sky(8, 2026, &BERLIN, &sky);
    ASSERT_GT(sky.lunar_day_count, 25);
    const Instant new_moon = ut(2026, 8, 12, 17, 37);
    int restart = -1;
    for (int i = 0; i < sky.lunar_day_count; i++)
        if (sky.lunar_days[i].number == 1)
            restart = i;
    ASSERT_GT(restart, 0);
    EXPECT_NEAR(sky.lunar_days[restart].start, new_moon, 2.0 / MINUTES_PER_DAY);
    EXPECT_FALSE(sky.lunar_days[restart].started_by_rise);
    const int before = sky.lunar_days[restart - 1].number;
    EXPECT_TRUE(before == 29 || before == 30) << before;

    // Every rise of the month, found afresh, begins exactly the next lunar day.
    MoonCrossing crossings[128];
    const int count = find_moon_crossings(&BERLIN, sky.day_start[0], sky.day_start[sky.days],
                                          crossings, 128);
    int rises = 0;
    for (int i = 0; i < count; i++) {
        if (crossings[i].kind != MOON_RISES)
            continue;
        rises++;
        const LunarDay day = month_sky_lunar_day(&sky, crossings[i].when + 1e-6);
        const LunarDay before_rise = month_sky_lunar_day(&sky, crossings[i].when - 1e-6);
        EXPECT_TRUE(day.started_by_rise);
        EXPECT_NEAR(day.start, crossings[i].when, 1.0 / 86400.0);
        EXPECT_EQ(day.number, before_rise.number + 1);
    }
    EXPECT_EQ(sky.lunar_day_count, rises + 2); // the day in force on the 1st and the new moon's
    // Noon of the 13th: the day after the new moon, after the first rise following it.
    const LunarDay thirteenth = month_sky_lunar_day(&sky, sky.day_start[12] + 0.5);
    EXPECT_EQ(thirteenth.number, 2);
}

TEST(RiseSet, LocationRanges)
{
    EXPECT_TRUE(geo_location_valid(-90.0, 180.0));
    EXPECT_TRUE(geo_location_valid(52.52, 13.405));
    EXPECT_FALSE(geo_location_valid(90.01, 0.0));
    EXPECT_FALSE(geo_location_valid(0.0, -180.5));
    EXPECT_FALSE(geo_location_valid(NAN, 0.0));
}

} // namespace
