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
