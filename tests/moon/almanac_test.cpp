#include <gtest/gtest.h>

#include <glib.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "app/moon/almanac.h"
#include "app/moon/ephemeris.h"
#include "app/moon/month_table.h"
#include "app/moon/sign_phase_search.h"
#include "tests/moon/time_zone_fixture.h"

namespace
{

const double MINUTE = 1.0 / 1440.0;

Instant ut(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    const DateTimeRecord civil = {(double)year, (double)month,  (double)day,
                                  (double)hour, (double)minute, (double)second};
    return datetime_to_instant(&civil);
}

// A Dynamical Time of a worked example, read as Universal Time.
Instant td(int year, int month, int day, int hour, int minute, int second = 0)
{
    const Instant x = ut(year, month, day, hour, minute, second);
    return x - delta_t_seconds(x) / 86400.0;
}

// The event of kind nearest to near, found within 20 days around it.
AlmanacEvent nearest_event(MoonEventKind kind, Instant near)
{
    AlmanacEvent events[ALMANAC_MAX_EVENTS];
    const int count = find_moon_events(near - 10.0, near + 10.0, events, ALMANAC_MAX_EVENTS);
    AlmanacEvent best = {0.0, -1, ECLIPSE_NONE, 0};
    for (int i = 0; i < count; i++)
        if (events[i].kind == kind &&
            (best.kind < 0 || fabs(events[i].when - near) < fabs(best.when - near)))
            best = events[i];
    return best;
}

struct PublishedEvent {
    const char *what;
    MoonEventKind kind;
    Instant when;
    double tolerance_min;
};

// Worked examples of Meeus, Astronomical Algorithms (2nd ed.), in Dynamical Time. His series
// for apsides and extreme declinations stay within a few minutes of the full lunar theory;
// those for the nodes within one.
const PublishedEvent WORKED_EXAMPLES[] = {
    {"apogee, example 50.a", EVENT_APOGEE, td(1988, 10, 7, 20, 30), 6.0},
    {"ascending node, example 51.a", EVENT_ASCENDING_NODE, td(1987, 5, 23, 6, 25, 58), 2.0},
    {"northernmost, example 52.a", EVENT_NORTHERNMOST, td(1988, 12, 22, 20, 2), 10.0},
    // The closest perigee since 1948 (356 509 km); its time from the least distance of
    // PyEphem's Moon, a theory independent of ours, sampled to the minute.
    {"perigee of 2016-11-14", EVENT_PERIGEE, ut(2016, 11, 14, 11, 17), 10.0},
};

TEST(MoonEvents, MatchWorkedExamples)
{
    double worst_min = 0.0;
    for (const PublishedEvent &published : WORKED_EXAMPLES) {
        const AlmanacEvent found = nearest_event(published.kind, published.when);
        ASSERT_EQ(found.kind, published.kind) << published.what;
        const double error_min = fabs(found.when - published.when) / MINUTE;
        worst_min = std::max(worst_min, error_min);
        EXPECT_LE(error_min, published.tolerance_min) << published.what;
    }
    printf("largest error against the worked examples: %.2f min\n", worst_min);
}

TEST(MoonEvents, KindsAlternateAndFallInsideTheSpan)
{
    const Instant from = ut(2026, 1, 1), to = ut(2027, 1, 1);
    AlmanacEvent events[80];
    const int count = find_moon_events(from, to, events, 80);
    // About 13.4 of each kind a year: anomalistic, draconic and tropical months.
    int per_kind[MOON_EVENT_KIND_COUNT] = {};
    int last_of_pair[3] = {-1, -1, -1};
    for (int i = 0; i < count; i++) {
        ASSERT_GE(events[i].when, from);
        ASSERT_LT(events[i].when, to);
        if (i > 0) {
            ASSERT_LE(events[i - 1].when, events[i].when);
        }
        per_kind[events[i].kind]++;
        // Perigee and apogee, the two nodes, the two extremes each take turns.
        const int pair = events[i].kind / 2;
        EXPECT_NE(last_of_pair[pair], events[i].kind) << "event " << i;
        last_of_pair[pair] = events[i].kind;
    }
    for (int kind = EVENT_PERIGEE; kind <= EVENT_SOUTHERNMOST; kind++) {
        EXPECT_GE(per_kind[kind], 13) << kind;
        EXPECT_LE(per_kind[kind], 14) << kind;
    }
}

struct PublishedEclipse {
    const char *what;
    bool solar;
    EclipseType type;
    Instant greatest; // Universal Time
};

// Greatest eclipse from F. Espenak's and J. Meeus' Five Millennium Canons (NASA), rounded to
// the minute; 1993-05-21 is Meeus' example 54.a (14:21 TD).
const PublishedEclipse PUBLISHED_ECLIPSES[] = {
    {"1993-05-21 partial solar", true, ECLIPSE_PARTIAL, td(1993, 5, 21, 14, 21)},
    {"2023-04-20 hybrid solar", true, ECLIPSE_HYBRID, ut(2023, 4, 20, 4, 17)},
    {"2024-04-08 total solar", true, ECLIPSE_TOTAL, ut(2024, 4, 8, 18, 17)},
    {"2024-10-02 annular solar", true, ECLIPSE_ANNULAR, ut(2024, 10, 2, 18, 45)},
    {"2026-08-12 total solar", true, ECLIPSE_TOTAL, ut(2026, 8, 12, 17, 46)},
    {"2024-03-25 penumbral lunar", false, ECLIPSE_PENUMBRAL, ut(2024, 3, 25, 7, 13)},
    {"2025-03-14 total lunar", false, ECLIPSE_TOTAL, ut(2025, 3, 14, 6, 59)},
    {"2026-03-03 total lunar", false, ECLIPSE_TOTAL, ut(2026, 3, 3, 11, 33)},
    {"2026-08-28 partial lunar", false, ECLIPSE_PARTIAL, ut(2026, 8, 28, 4, 13)},
};

TEST(Eclipses, MatchThePublishedCatalogue)
{
    double worst_min = 0.0;
    for (const PublishedEclipse &published : PUBLISHED_ECLIPSES) {
        const Instant syzygy =
            find_phase_time(published.greatest + 0.5, published.solar ? 0.0 : 180.0);
        Instant greatest;
        const EclipseType type = published.solar ? solar_eclipse_at(syzygy, &greatest)
                                                 : lunar_eclipse_at(syzygy, &greatest);
        EXPECT_EQ(type, published.type) << published.what;
        const double error_min = fabs(greatest - published.greatest) / MINUTE;
        worst_min = std::max(worst_min, error_min);
        EXPECT_LE(error_min, 3.0) << published.what;
    }
    printf("largest error of greatest eclipse: %.2f min\n", worst_min);
}

// The catalogue lists exactly four eclipses in 2026: the three above and an annular eclipse
// of the Sun on 17 February.
TEST(Eclipses, AYearHoldsExactlyThePublishedOnes)
{
    struct Found {
        bool solar;
        EclipseType type;
        int month, day;
    } found[8];
    int count = 0;
    for (int kind = 0; kind < 2; kind++) {
        Instant syzygy = find_phase_time(ut(2027, 1, 1), kind == 0 ? 0.0 : 180.0);
        while (syzygy >= ut(2026, 1, 1)) {
            Instant greatest;
            const EclipseType type = kind == 0 ? solar_eclipse_at(syzygy, &greatest)
                                               : lunar_eclipse_at(syzygy, &greatest);
            if (type != ECLIPSE_NONE && count < 8) {
                DateTimeRecord civil;
                instant_to_datetime(greatest, &civil);
                found[count++] = {kind == 0, type, (int)civil.month, (int)civil.day};
            }
            syzygy = find_phase_time(syzygy - 1.0, kind == 0 ? 0.0 : 180.0);
        }
    }
    ASSERT_EQ(count, 4);
    int matched = 0;
    const Found expected[] = {{true, ECLIPSE_ANNULAR, 2, 17},
                              {true, ECLIPSE_TOTAL, 8, 12},
                              {false, ECLIPSE_TOTAL, 3, 3},
                              {false, ECLIPSE_PARTIAL, 8, 28}};
    for (const Found &e : expected)
        for (int i = 0; i < count; i++)
            if (found[i].solar == e.solar && found[i].type == e.type &&
                found[i].month == e.month && found[i].day == e.day)
                matched++;
    EXPECT_EQ(matched, 4);
}

TEST(MoonFacts, IlluminationAndDeclinationMatchMeeus)
{
    // Example 48.a: k = 0.6786 on 1992 April 12 at 0h TD. Example 47.a gives the apparent
    // declination 13.768368°; ours is referred to the mean equator, which nutation moves by
    // some thousandths of a degree.
    const Instant x = td(1992, 4, 12, 0, 0);
    const double k = moon_illumination(x);
    const double dec = moon_declination_deg(x);
    printf("illumination error %.5f, declination error %.5f deg\n", k - 0.6786, dec - 13.768368);
    EXPECT_NEAR(k, 0.6786, 0.002);
    EXPECT_NEAR(dec, 13.768368, 0.01);
}

TEST(MoonFacts, ElementsFollowTheTriplicities)
{
    const DayElement expected[12] = {ELEMENT_FRUIT,  ELEMENT_ROOT, ELEMENT_FLOWER, ELEMENT_LEAF,
                                     ELEMENT_FRUIT,  ELEMENT_ROOT, ELEMENT_FLOWER, ELEMENT_LEAF,
                                     ELEMENT_FRUIT,  ELEMENT_ROOT, ELEMENT_FLOWER, ELEMENT_LEAF};
    for (int sign = 0; sign < 12; sign++)
        EXPECT_EQ(element_of_sign(sign), expected[sign]) << sign;
}

class MonthAlmanacTest : public TimeZoneTest
{
};

// August 2026 in Universal Time, against published instants: the total solar eclipse of the
// 12th, the partial lunar eclipse of the 28th, and full moon (1.0 lit) and new moon (age 0).
TEST_F(MonthAlmanacTest, August2026)
{
    g_setenv("TZ", "UTC", TRUE);
    tzset();
    MonthTable table;
    compute_month_table(8, 2026, &table);
    MonthAlmanac almanac;
    compute_month_almanac(&table, &almanac);
    ASSERT_EQ(almanac.day_count, 31);

    int kinds[MOON_EVENT_KIND_COUNT] = {};
    for (int i = 0; i < almanac.event_count; i++) {
        const AlmanacEvent &event = almanac.events[i];
        kinds[event.kind]++;
        DateTimeRecord civil;
        instant_to_datetime(event.when, &civil);
        EXPECT_EQ(event.day, (int)civil.day);
        if (event.kind == EVENT_SOLAR_ECLIPSE) {
            EXPECT_EQ(event.day, 12);
            EXPECT_EQ(event.eclipse, ECLIPSE_TOTAL);
        }
        if (event.kind == EVENT_LUNAR_ECLIPSE) {
            EXPECT_EQ(event.day, 28);
            EXPECT_EQ(event.eclipse, ECLIPSE_PARTIAL);
        }
    }
    EXPECT_EQ(kinds[EVENT_SOLAR_ECLIPSE], 1);
    EXPECT_EQ(kinds[EVENT_LUNAR_ECLIPSE], 1);
    for (int kind = EVENT_PERIGEE; kind <= EVENT_SOUTHERNMOST; kind++)
        EXPECT_GE(kinds[kind], 1) << kind;

    // New moon 2026-08-12 17:37 UT, full moon 2026-08-28 04:18 UT (NASA phase tables).
    const DayFacts &new_moon_day = almanac.days[11];
    EXPECT_NEAR(new_moon_day.illumination, 0.0, 0.01);
    // The noon before it counts from the new moon of 2026-07-14 09:43 UT.
    EXPECT_NEAR(new_moon_day.age_days, ut(2026, 8, 12, 12) - ut(2026, 7, 14, 9, 43), 0.01);
    const DayFacts &after_new = almanac.days[12];
    EXPECT_NEAR(after_new.age_days, (ut(2026, 8, 13, 12) - ut(2026, 8, 12, 17, 37)), 0.01);
    const DayFacts &full_moon_day = almanac.days[27];
    EXPECT_GT(full_moon_day.illumination, 0.99);
    for (int d = 0; d < 31; d++) {
        EXPECT_GE(almanac.days[d].illumination, 0.0);
        EXPECT_LE(almanac.days[d].illumination, 1.0);
        EXPECT_GE(almanac.days[d].age_days, 0.0);
        EXPECT_LT(almanac.days[d].age_days, 29.9);
    }
}

// The course turns at the extremes of declination: every noon between a southernmost and the
// next northernmost is ascending, every noon after a northernmost descending.
TEST_F(MonthAlmanacTest, CourseTurnsAtTheExtremes)
{
    g_setenv("TZ", "UTC", TRUE);
    tzset();
    MonthTable table;
    compute_month_table(8, 2026, &table);
    MonthAlmanac almanac;
    compute_month_almanac(&table, &almanac);
    int course_turns = 0;
    for (int d = 1; d < almanac.day_count; d++) {
        const DayFacts &before = almanac.days[d - 1], &after = almanac.days[d];
        if (before.course == after.course)
            continue;
        course_turns++;
        bool extreme_between = false;
        for (int i = 0; i < almanac.event_count; i++) {
            const AlmanacEvent &event = almanac.events[i];
            const MoonEventKind expected =
                after.course == COURSE_ASCENDING ? EVENT_SOUTHERNMOST : EVENT_NORTHERNMOST;
            if (event.kind == expected && event.when > before.noon && event.when <= after.noon)
                extreme_between = true;
        }
        EXPECT_TRUE(extreme_between) << "day " << d + 1;
    }
    EXPECT_GE(course_turns, 2);
}

// In a zone east of Greenwich an event shortly before UT midnight falls on the next local day.
TEST_F(MonthAlmanacTest, EventsFallOnTheirLocalDay)
{
    g_setenv("TZ", "UTC-10", TRUE);
    tzset();
    MonthTable table;
    compute_month_table(3, 2026, &table);
    MonthAlmanac almanac;
    compute_month_almanac(&table, &almanac);
    ASSERT_GT(almanac.event_count, 0);
    for (int i = 0; i < almanac.event_count; i++) {
        DateTimeRecord local;
        instant_to_datetime(almanac.events[i].when + 10.0 / 24.0, &local);
        EXPECT_EQ(almanac.events[i].day, (int)local.day) << i;
        EXPECT_GE(almanac.events[i].when, table.month_start);
        EXPECT_LT(almanac.events[i].when, table.month_end);
    }
    // Local noon of day 1 is 02:00 UT.
    EXPECT_NEAR(almanac.days[0].noon, ut(2026, 3, 1, 2), 1e-9);
}

} // namespace
