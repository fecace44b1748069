#include <gtest/gtest.h>
#include <glib.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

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

class DaySummaryTest : public TimeZoneTest
{
  protected:
    void SetUp() override
    {
        TimeZoneTest::SetUp();
        articles_ = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles_);
    }
    void TearDown() override
    {
        g_array_free(articles_, TRUE);
        TimeZoneTest::TearDown();
    }
    const PlantRecord *plant(const char *name)
    {
        for (guint i = 0; i < articles_->len; i++) {
            if (g_strcmp0(g_array_index(articles_, PlantRecord, i).name, name) == 0)
                return &g_array_index(articles_, PlantRecord, i);
        }
        ADD_FAILURE() << "no plant " << name;
        return NULL;
    }
    // The summary of day of month/year in zone tz for work and plant.
    DaySummary summary_of(const char *tz, int year, int month, int day, int work,
                          const PlantRecord *p, Rating *majority)
    {
        g_setenv("TZ", tz, TRUE);
        tzset();
        MonthTable table;
        compute_month_table(month, year, &table);
        RatedPeriod periods[64];
        const int count = rate_month_table(&table, work, p, periods);
        DaySummary summary = {99, -1, -1, false};
        EXPECT_TRUE(day_summary(&table, work, p, periods, count, day, &summary));
        EXPECT_TRUE(day_daytime_rating(periods, count, day, majority));
        return summary;
    }

    GArray *articles_ = NULL;
};

TEST_F(DaySummaryTest, ANewOrFullMoonInTheDaytimeKeepsTheDayFromPlanting)
{
    // Planting tomatoes (Aries 2, Gemini -2, Cancer 2, Virgo -2, Pisces 0, Capricorn 1; new
    // and full moon -30, waxing +2, waning -2). Phase times and the Moon's sign from PyEphem
    // (libastro), independent of the engine: new moon 2026-03-19 01:23 UT, full moons
    // 2026-03-03 11:38, 2026-06-29 23:57 and 2026-12-24 01:28 UT. The daytime runs 06:00 to
    // 21:00 local time; each phase period lasts 12 hours either side of its moment.
    struct Case {
        const char *what;
        const char *tz;
        int year, month, day;
        int work;
        int rating;
        int majority;
        int sign_index;
        int phase_kind;
        bool excluded;
    } cases[] = {
        {"new moon in Aries until 13:23, then waxing: the longer part would be most favourable",
         "UTC", 2026, 3, 19, WORK_PLANT, -28, 4, 0, PHASE_NEW_MOON, true},
        {"new moon in Pisces from 13:23", "UTC", 2026, 3, 18, WORK_PLANT, -30, -30, 11,
         PHASE_NEW_MOON, true},
        {"the day after: waxing in Aries all daytime", "UTC", 2026, 3, 20, WORK_PLANT, 4, 4, 0,
         PHASE_WAXING, false},
        {"weeding is done at new moon: the longer waxing part rules", "UTC", 2026, 3, 19,
         WORK_WEEDING, 5, 5, 0, PHASE_WAXING, false},
        {"full moon at 00:28 local, in Cancer until 12:28, then waning", "Atlantic/Azores", 2026,
         12, 24, WORK_PLANT, -28, 0, 3, PHASE_FULL_MOON, true},
        {"full moon in Gemini from 12:28 local", "Atlantic/Azores", 2026, 12, 23, WORK_PLANT, -32,
         -32, 2, PHASE_FULL_MOON, true},
        {"the day after: waning in Cancer", "Atlantic/Azores", 2026, 12, 25, WORK_PLANT, 0, 0, 3,
         PHASE_WANING, false},
        {"full moon at 00:57 summer time, in Capricorn until 12:57", "Europe/London", 2026, 6, 30,
         WORK_PLANT, -29, -1, 9, PHASE_FULL_MOON, true},
        {"full moon from 23:38, after the daytime", "UTC", 2026, 3, 2, WORK_PLANT, 0, 0, -1,
         PHASE_WAXING, false},
        {"full moon until 23:38 the evening before", "UTC", 2026, 3, 4, WORK_PLANT, -4, -4, 5,
         PHASE_WANING, false},
    };
    const PlantRecord *tomatoes = plant("tomatoes");
    ASSERT_NE(tomatoes, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rating majority = 99;
        const DaySummary summary =
            summary_of(c.tz, c.year, c.month, c.day, c.work, tomatoes, &majority);
        EXPECT_EQ(summary.rating, c.rating);
        EXPECT_EQ(majority, c.majority);
        // 2 March turns from Leo to Virgo at midday, both rating 0.
        if (c.sign_index >= 0) {
            EXPECT_EQ(summary.sign_index, c.sign_index);
        }
        EXPECT_EQ(summary.phase_kind, c.phase_kind);
        EXPECT_EQ(summary.phase_excluded, c.excluded);
    }
}

TEST_F(DaySummaryTest, NoNewOrFullMoonDayOf2026LooksFitForPlanting)
{
    // Every new and full moon of 2026 (PyEphem, UT) in three zones: each day whose daytime
    // meets the 24 hours around one is most unsuccessful for planting, whatever the plant;
    // every other day keeps the rating that covers most of its daytime. Days whose daytime
    // begins or ends within five minutes of a phase period's edge are left out.
    static const char *const EVENTS[] = {
        "2026-01-03T10:02:51Z", "2026-01-18T19:51:55Z", "2026-02-01T22:09:10Z",
        "2026-02-17T12:01:05Z", "2026-03-03T11:37:50Z", "2026-03-19T01:23:25Z",
        "2026-04-02T02:11:54Z", "2026-04-17T11:51:44Z", "2026-05-01T17:23:07Z",
        "2026-05-16T20:00:58Z", "2026-05-31T08:45:08Z", "2026-06-15T02:54:05Z",
        "2026-06-29T23:56:36Z", "2026-07-14T09:43:31Z", "2026-07-29T14:35:37Z",
        "2026-08-12T17:36:39Z", "2026-08-28T04:18:27Z", "2026-09-11T03:26:55Z",
        "2026-09-26T16:48:58Z", "2026-10-10T15:50:01Z", "2026-10-26T04:11:45Z",
        "2026-11-09T07:02:03Z", "2026-11-24T14:53:29Z", "2026-12-09T00:51:47Z",
        "2026-12-24T01:28:09Z",
    };
    const gint64 HALF_DAY_S = 12 * 3600, MARGIN_S = 5 * 60;
    std::vector<gint64> events;
    for (const char *text : EVENTS) {
        GDateTime *t = g_date_time_new_from_iso8601(text, NULL);
        ASSERT_NE(t, nullptr) << text;
        events.push_back(g_date_time_to_unix(t));
        g_date_time_unref(t);
    }
    const PlantRecord *plants[] = {plant("tomatoes"), plant("carrot")};
    int capped = 0;
    for (const char *tz : {"UTC", "Europe/London", "Asia/Tokyo"}) {
        g_setenv("TZ", tz, TRUE);
        tzset();
        GTimeZone *zone = g_time_zone_new_identifier(tz);
        ASSERT_NE(zone, nullptr) << tz;
        for (int month = 1; month <= 12; month++) {
            MonthTable table;
            compute_month_table(month, 2026, &table);
            for (const PlantRecord *p : plants) {
                RatedPeriod periods[64];
                const int count = rate_month_table(&table, WORK_PLANT, p, periods);
                for (int day = 1; day <= table.days_in_month; day++) {
                    SCOPED_TRACE(std::string(tz) + " 2026-" + std::to_string(month) + "-" +
                                 std::to_string(day) + " " + p->name);
                    GDateTime *dawn =
                        g_date_time_new(zone, 2026, month, day, DAYTIME_START_H, 0, 0);
                    GDateTime *dusk = g_date_time_new(zone, 2026, month, day, DAYTIME_END_H, 0, 0);
                    const gint64 from = g_date_time_to_unix(dawn), to = g_date_time_to_unix(dusk);
                    g_date_time_unref(dawn);
                    g_date_time_unref(dusk);
                    bool meets = false, close = false;
                    for (gint64 e : events) {
                        meets = meets || (e - HALF_DAY_S < to && e + HALF_DAY_S > from);
                        for (gint64 edge : {e - HALF_DAY_S, e + HALF_DAY_S})
                            close = close || llabs(edge - from) < MARGIN_S ||
                                    llabs(edge - to) < MARGIN_S;
                    }
                    if (close)
                        continue;
                    DaySummary summary;
                    Rating majority = 99;
                    ASSERT_TRUE(day_summary(&table, WORK_PLANT, p, periods, count, day, &summary));
                    ASSERT_TRUE(day_daytime_rating(periods, count, day, &majority));
                    EXPECT_EQ(summary.phase_excluded, meets);
                    if (meets) {
                        capped++;
                        EXPECT_EQ(rating_class(summary.rating), RATING_MOST_UNSUCCESSFUL);
                        EXPECT_TRUE(summary.phase_kind == PHASE_NEW_MOON ||
                                    summary.phase_kind == PHASE_FULL_MOON);
                    } else {
                        EXPECT_EQ(summary.rating, majority);
                    }
                }
            }
        }
        g_time_zone_unref(zone);
    }
    // Each event's 24 hours meet the daytime of one or two days.
    EXPECT_GT(capped, 3 * 2 * 25);
}

TEST(DaySummaryPhaseTest, OnlyPlantingExcludesAPhase)
{
    const PlantRecord root = {0, "root", PLANT_ROOT_CROP, {0}}, leaf = {1, "leaf", 0, {0}};
    for (const PlantRecord *p : {&root, &leaf}) {
        for (int work = 0; work < GARDEN_WORK_COUNT; work++) {
            for (int kind : {PHASE_WANING, PHASE_NEW_MOON, PHASE_WAXING, PHASE_FULL_MOON}) {
                const bool expected =
                    work == WORK_PLANT && (kind == PHASE_NEW_MOON || kind == PHASE_FULL_MOON);
                EXPECT_EQ(phase_excludes_work(work, p, kind), expected)
                    << "work " << work << " phase " << kind << " " << p->name;
            }
        }
    }
}

} // namespace
