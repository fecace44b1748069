#include <gtest/gtest.h>
#include <glib.h>
#include <stdlib.h>
#include <time.h>

#include "app/moon/day_rating.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "tests/moon/time_zone_fixture.h"

namespace
{

TEST(DayRatingTest, TheRatingCoveringMostOfTheDaytimeWins)
{
    // Day 2 of a made-up month: offsets 1.0 to 2.0, daytime 1.25 to 1.875 (15 hours).
    struct Case {
        const char *what;
        RatedPeriod periods[3];
        int count;
        int expected;
    } cases[] = {
        {"one rating all day", {{0.0, 3.0, 2}}, 1, 2},
        {"night does not count: 3 rules midnight to 07:00 and 21:00 on",
         {{0.0, 1.0 + 7.0 / 24, 3}, {1.0 + 7.0 / 24, 1.0 + 21.0 / 24, -1}, {1.875, 3.0, 3}},
         3,
         -1},
        {"change at 14:00: 8 daytime hours against 7",
         {{0.0, 1.0 + 14.0 / 24, 4}, {1.0 + 14.0 / 24, 3.0, 0}},
         2,
         4},
        {"change at 13:30: a tie goes to the lower rating",
         {{0.0, 1.0 + 13.5 / 24, 4}, {1.0 + 13.5 / 24, 3.0, -2}},
         2,
         -2},
        {"two stretches of one rating add up",
         {{0.0, 1.0 + 10.0 / 24, 1}, {1.0 + 10.0 / 24, 1.0 + 16.0 / 24, -28}, {1.0 + 16.0 / 24, 3.0, 1}},
         3,
         1},
    };
    for (const Case &c : cases) {
        Rating r = 99;
        ASSERT_TRUE(day_daytime_rating(c.periods, c.count, 2, &r)) << c.what;
        EXPECT_EQ(r, c.expected) << c.what;
    }
    const RatedPeriod night_only[] = {{0.0, 1.2, 3}};
    Rating r = 99;
    EXPECT_FALSE(day_daytime_rating(night_only, 1, 2, &r));
    EXPECT_FALSE(day_daytime_rating(NULL, 0, 1, &r));
}

class DayRatingYearTest : public TimeZoneTest
{
};

TEST_F(DayRatingYearTest, CarrotSowingIn2027AgreesWithTheMoonsSignAndPhase)
{
    // Sowing carrots (a root crop) in Universal Time. Each expected rating is the carrot's
    // value for the Moon's sign plus the phase's (new or full moon -30, waxing -2, waning +2),
    // with the sign, the sign changes and the new and full moons taken from PyEphem (libastro),
    // an ephemeris independent of the engine's. Every day listed keeps its phase all daytime and
    // its sign changes at least 1.5 hours from the middle of the daytime.
    g_setenv("TZ", "UTC", TRUE);
    tzset();
    struct Day {
        int month, day;
        int rating;
        const char *why;
    } days[] = {
        {2, 6, -32, "new moon in Aquarius"},
        {10, 15, -32, "full moon in Aries"},
        {3, 8, -30, "new moon in Pisces"},
        {5, 6, -28, "new moon in Taurus"},
        {1, 9, -4, "waxing in Aquarius"},
        {1, 12, -2, "waxing in Pisces"},
        {3, 15, -1, "waxing in Gemini"},
        {1, 4, 0, "waning in Sagittarius"},
        {1, 17, 0, "waxing in Taurus"},
        {3, 7, 2, "waning in Pisces"},
        {2, 25, 3, "waning in Scorpio"},
        {1, 27, 4, "waning in Libra"},
        {2, 23, 4, "waning in Libra"},
        {1, 1, 3, "waning, Libra (4) until 10:16, then Scorpio (3)"},
        {1, 6, 4, "waning, Sagittarius (0) until 09:17, then Capricorn (4)"},
        {2, 7, -4, "waxing, Aquarius (-4) until 16:32, then Pisces (-2)"},
        {3, 31, 4, "waning, Capricorn (4) until 19:20, then Aquarius (0)"},
    };
    GArray *articles = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles);
    const PlantRecord *carrot = NULL;
    for (guint i = 0; i < articles->len; i++) {
        if (g_strcmp0(g_array_index(articles, PlantRecord, i).name, "carrot") == 0)
            carrot = &g_array_index(articles, PlantRecord, i);
    }
    ASSERT_NE(carrot, nullptr);
    for (const Day &d : days) {
        SCOPED_TRACE(std::to_string(d.month) + "/" + std::to_string(d.day) + " " + d.why);
        MonthTable table;
        compute_month_table(d.month, 2027, &table);
        RatedPeriod periods[64];
        const int count = rate_month_table(&table, WORK_PLANT, carrot, periods);
        ASSERT_GT(count, 0);
        Rating r = 99;
        ASSERT_TRUE(day_daytime_rating(periods, count, d.day, &r));
        EXPECT_EQ(r, d.rating);
    }
    g_array_free(articles, TRUE);
}

} // namespace
