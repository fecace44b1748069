#include <gtest/gtest.h>

#include <math.h>

#include "app/moon/time_scales.h"

namespace
{

struct CivilCase {
    DateTimeRecord civil;
    Instant instant;
};

// Worked examples; the Julian Dates of the last three are Meeus, Astronomical Algorithms (2nd
// ed.), examples 7.a and 7.b, less 2451545.
const CivilCase CIVIL_TO_INSTANT[] = {
    {{2000, 1, 1, 12, 0, 0}, 0.0},
    {{2000, 1, 1, 0, 0, 0}, -0.5},
    {{1582, 10, 15, 12, 0, 0}, -152374.0}, // still read as a Julian-calendar date
    {{1582, 10, 16, 12, 0, 0}, -152383.0}, // the first Gregorian date
    {{2009, 3, 1, 0, 0, 0}, 3346.5},
    {{2009, 3, 1, -3, 0, 0}, 3346.375}, // local midnight at +3 h is 21:00 UT the day before
    {{2009, 2, 29, 0, 0, 0}, 3346.5},   // day beyond the month carries
    {{1957, 10, 4.81, 0, 0, 0}, 2436116.31 - 2451545.0},
    {{333, 1, 27, 12, 0, 0}, 1842713.0 - 2451545.0},
    {{2000, 1, 1, 23, 59, 60}, 0.5},
};

TEST(DatetimeToInstant, MatchesWorkedExamples)
{
    for (const CivilCase &c : CIVIL_TO_INSTANT)
        EXPECT_NEAR(datetime_to_instant(&c.civil), c.instant, 1e-9)
            << c.civil.year << "-" << c.civil.month << "-" << c.civil.day << " " << c.civil.hour;
}

const CivilCase INSTANT_TO_CIVIL[] = {
    {{2000, 1, 1, 12, 0, 0}, 0.0},
    {{2000, 1, 1, 0, 0, 0}, -0.5},
    {{1957, 10, 4, 19, 26, 24}, 2436116.31 - 2451545.0}, // Meeus example 7.c: October 4.81
    {{333, 1, 27, 12, 0, 0}, 1842713.0 - 2451545.0},
    {{-585, 5, 28, 15, 7, 12}, 1507900.13 - 2451545.0}, // Meeus: year -584 counted with a year 0
    {{1582, 10, 15, 0, 0, 0}, 2299160.5 - 2451545.0},   // Gregorian from here on
    {{1582, 10, 4, 0, 0, 0}, 2299159.5 - 2451545.0},    // the last Julian day
    {{1, 1, 1, 0, 0, 0}, 1721423.5 - 2451545.0},
    {{-1, 12, 31, 0, 0, 0}, 1721422.5 - 2451545.0}, // no year 0
    {{-4713, 1, 1, 12, 0, 0}, -2451545.0},          // Julian Date 0
    {{-4717, 1, 1, 12, 0, 0}, -1461.0 - 2451545.0},
    {{2000, 1, 2, 0, 0, 0}, 0.5 - 0.2 / 86400.0},    // carries into the next day
    {{2001, 1, 1, 0, 0, 0}, 365.5 - 0.4 / 86400.0},  // and into the next year
    {{2000, 1, 1, 23, 59, 59}, 0.5 - 0.6 / 86400.0}, // rounds to the nearest second
    {{2000, 1, 1, 12, 0, 1}, 0.5 / 86400.0},         // half a second rounds up
};

TEST(InstantToDatetime, MatchesWorkedExamples)
{
    for (const CivilCase &c : INSTANT_TO_CIVIL) {
        DateTimeRecord got;
        instant_to_datetime(c.instant, &got);
        SCOPED_TRACE(testing::Message() << "instant " << c.instant);
        EXPECT_EQ(got.year, c.civil.year);
        EXPECT_EQ(got.month, c.civil.month);
        EXPECT_EQ(got.day, c.civil.day);
        EXPECT_EQ(got.hour, c.civil.hour);
        EXPECT_EQ(got.minute, c.civil.minute);
        EXPECT_EQ(got.second, c.civil.second);
    }
}

// The two directions are independent calculations (libnova's calendar and the day-number
// formula), so agreeing over the years 1 to 3000 checks both.
TEST(InstantToDatetime, RoundTripsThroughDatetimeToInstant)
{
    const DateTimeRecord year_1 = {1, 1, 1, 0, 0, 0};
    const Instant first = datetime_to_instant(&year_1);
    double largest_error_s = 0.0;
    for (Instant x = first; x < 365250.0; x += 37.123456) {
        if (x > -152385.0 && x < -152373.0) // the ten days that the calendar reform dropped
            continue;
        DateTimeRecord civil;
        instant_to_datetime(x, &civil);
        ASSERT_GE(civil.hour, 0);
        ASSERT_LT(civil.hour, 24);
        largest_error_s = fmax(largest_error_s, fabs(datetime_to_instant(&civil) - x) * 86400.0);
    }
    printf("largest round-trip error: %.3f s\n", largest_error_s);
    EXPECT_LE(largest_error_s, 0.5 + 1e-3);
}

} // namespace
