#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"

#include <glib.h>
#include <time.h>

#include "app/moon/time_scales.h"

namespace
{

Instant ut(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    const DateTimeRecord civil = {(double)year, (double)month,  (double)day,
                                  (double)hour, (double)minute, (double)second};
    return datetime_to_instant(&civil);
}

const TimeZoneRule PLUS_3 = {-180, 0, {}, {}};
const TimeZoneRule EASTERN_EUROPE = {-120, -60, {3, 5, 0, 3, 0}, {10, 5, 0, 4, 0}};
const TimeZoneRule SYDNEY = {-600, -60, {10, 1, 0, 2, 0}, {4, 1, 0, 3, 0}};
const TimeZoneRule NEW_YORK = {300, -60, {3, 2, 0, 2, 0}, {11, 1, 0, 2, 0}};
const TimeZoneRule DUBLIN = {-60, 60, {10, 5, 0, 2, 0}, {3, 5, 0, 1, 0}};
const TimeZoneRule NO_END_DATE = {-120, -60, {3, 5, 0, 3, 0}, {}};
const TimeZoneRule DAY_OF_YEAR = {-300, -60, {}, {}};

struct OffsetCase {
    const char *what;
    const TimeZoneRule *zone;
    Instant x;
    double hours;
};

// Transitions are taken at 00:00 UT of the transition Sunday. 2009: last Sundays of March and
// October are the 29th and 25th; second Sunday of March the 8th, first of November the 1st;
// first Sundays of April and October the 5th and 4th.
const OffsetCase OFFSETS[] = {
    {"+3 in summer", &PLUS_3, ut(2009, 7, 15), 3.0},
    {"+3 in winter", &PLUS_3, ut(2009, 12, 15), 3.0},
    {"EET July", &EASTERN_EUROPE, ut(2009, 7, 15), 3.0},
    {"EET December", &EASTERN_EUROPE, ut(2009, 12, 15), 2.0},
    {"EET start", &EASTERN_EUROPE, ut(2009, 3, 29), 3.0},
    {"EET before start", &EASTERN_EUROPE, ut(2009, 3, 28, 23, 59, 59), 2.0},
    {"EET end", &EASTERN_EUROPE, ut(2009, 10, 25), 2.0},
    {"EET before end", &EASTERN_EUROPE, ut(2009, 10, 24, 23, 59, 59), 3.0},
    {"New York second Sunday", &NEW_YORK, ut(2009, 3, 8), -4.0},
    {"New York day before", &NEW_YORK, ut(2009, 3, 7, 23, 59), -5.0},
    {"New York first Sunday", &NEW_YORK, ut(2009, 11, 1), -5.0},
    {"New York day before end", &NEW_YORK, ut(2009, 10, 31, 23, 59), -4.0},
    {"Sydney January", &SYDNEY, ut(2009, 1, 15), 11.0},
    {"Sydney July", &SYDNEY, ut(2009, 7, 15), 10.0},
    {"Sydney before end", &SYDNEY, ut(2009, 4, 4, 23, 59), 11.0},
    {"Sydney end", &SYDNEY, ut(2009, 4, 5), 10.0},
    {"Sydney start", &SYDNEY, ut(2009, 10, 4), 11.0},
    {"Sydney New Year's Eve", &SYDNEY, ut(2009, 12, 31, 23), 11.0},
    {"Dublin July", &DUBLIN, ut(2009, 7, 15), 1.0},
    {"Dublin January", &DUBLIN, ut(2009, 1, 15), 0.0},
    {"no end date", &NO_END_DATE, ut(2009, 7, 15), 2.0},
    {"day-of-year dates", &DAY_OF_YEAR, ut(2009, 7, 15), 5.0},
};

TEST(ZoneOffsetHours, FollowsTheZoneRule)
{
    for (const OffsetCase &c : OFFSETS)
        EXPECT_EQ(zone_offset_hours(c.zone, c.x), c.hours) << c.what;
}

class UtcOffsetHours : public TimeZoneTest
{
  protected:
    static void use_tz(const char *tz)
    {
        g_setenv("TZ", tz, TRUE);
        tzset();
    }
};

TEST_F(UtcOffsetHours, TakesTheProcessZoneOnEveryCall)
{
    use_tz("Europe/Helsinki");
    EXPECT_EQ(utc_offset_hours(ut(2009, 7, 1)), 3.0);
    EXPECT_EQ(utc_offset_hours(ut(2009, 12, 1)), 2.0);
    use_tz("<+03>-3");
    EXPECT_EQ(utc_offset_hours(ut(2009, 7, 1)), 3.0);
    use_tz("Australia/Sydney");
    EXPECT_EQ(utc_offset_hours(ut(2009, 1, 1)), 11.0);
    EXPECT_EQ(utc_offset_hours(ut(2009, 7, 1)), 10.0);
    use_tz("America/New_York");
    EXPECT_EQ(utc_offset_hours(ut(2009, 7, 1)), -4.0);
}

TEST_F(UtcOffsetHours, FallbackCountsSummerTimeWheneverTheZoneHasIt)
{
    use_tz("EET-2EEST,M3.5.0/3,M10.5.0/4");
    EXPECT_EQ(fallback_utc_offset_hours(), 3.0);
    use_tz("<+03>-3");
    EXPECT_EQ(fallback_utc_offset_hours(), 3.0);
    use_tz("EST5EDT");
    EXPECT_EQ(fallback_utc_offset_hours(), -4.0);
}

// An offset of more than a day is no valid rule; the C library counts it as 24 hours, and so
// does the engine, rather than moving the month by days.
TEST_F(UtcOffsetHours, CountsAnOffsetBeyondADayAsTwentyFourHours)
{
    const struct {
        const char *tz;
        double hours;
    } cases[] = {{"XYZ-100", 24.0}, {"XYZ+100", -24.0}, {"XYZ-24", 24.0}, {"XYZ-25:30", 24.5}};
    for (const auto &c : cases) {
        use_tz(c.tz);
        EXPECT_EQ(utc_offset_hours(ut(2009, 7, 1)), c.hours) << c.tz;
        EXPECT_EQ(fallback_utc_offset_hours(), c.hours) << c.tz;
    }
}

TEST_F(UtcOffsetHours, ReadsARuleAfterAColonAsTheRunTimeLibraryDoes)
{
    // A colon names a zone file; when there is none, the run-time library reads the rule after
    // it, with its summer time only in summer.
    use_tz(":<-05>5<-04>,M3.2.0,M11.1.0");
    EXPECT_EQ(utc_offset_hours(ut(2009, 12, 1)), -5.0);
    EXPECT_EQ(utc_offset_hours(ut(2009, 7, 1)), -4.0);
}

} // namespace
