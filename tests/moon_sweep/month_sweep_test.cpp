// Every month from 1900 to 2200 at a handful of offsets from Universal Time: the sign periods
// go once round the zodiac in order, and the phase search finds every new and full moon from
// just before and just after it. Some seconds of work; CTest runs it under its own label.
#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"

#include <math.h>

#include "app/moon/ephemeris.h"
#include "app/moon/month_table.h"
#include "app/moon/sign_phase_search.h"

namespace
{

// The Moon needs 1.9 to 2.6 days for a sign; a period of more than 3 days is a missed boundary.
const double LONGEST_SIGN_DAYS = 3.0;
// Shortest and longest synodic months from 1900 to 2200 are 29.27 and 29.83 days.
const double LEAST_LUNATION_DAYS = 29.2;
const double MOST_LUNATION_DAYS = 29.9;

// Zones from twelve hours west to fourteen east, quarter and half hours among them.
const char *const ZONES[] = {"<-12>12",      "<-0930>9:30", "<-05>5",        "UTC0",
                             "<+0345>-3:45", "<+09>-9",     "<+1245>-12:45", "<+14>-14"};

double phase_error_deg(Instant x, double angle_deg)
{
    BodyPosition moon = {x, BODY_MOON, 0, 0}, sun = {x, BODY_SUN, 0, 0};
    body_position(&moon);
    body_position(&sun);
    return remainder(moon.lon_deg - sun.lon_deg - angle_deg, 360.0);
}

class MonthSweepTest : public TimeZoneTest
{
};

TEST_F(MonthSweepTest, SignPeriodsGoRoundTheZodiacInEveryMonth)
{
    double longest_days = 0.0;
    int months = 0;
    for (const char *zone : ZONES) {
        g_setenv("TZ", zone, TRUE);
        tzset();
        for (int year = 1900; year <= 2200; year++) {
            for (int month = 1; month <= 12; month++) {
                MonthTable table = {};
                compute_month_table(month, year, &table);
                SCOPED_TRACE(testing::Message() << zone << " " << year << "-" << month);
                const SignPeriod *signs = table.sign_periods;
                const int count = table.sign_period_count;
                ASSERT_GE(count, 12);
                ASSERT_LE(count, 17);
                ASSERT_EQ(signs[0].start, table.month_start);
                ASSERT_EQ(signs[count - 1].end, table.month_end);
                for (int i = 0; i < count; i++) {
                    const double days = signs[i].end - signs[i].start;
                    ASSERT_GT(days, 0.0) << i;
                    ASSERT_LE(days, LONGEST_SIGN_DAYS) << i;
                    longest_days = fmax(longest_days, days);
                    if (i > 0) {
                        ASSERT_EQ(signs[i].start, signs[i - 1].end) << i;
                        ASSERT_EQ(signs[i].sign_index, (signs[i - 1].sign_index + 1) % 12) << i;
                    }
                }
                months++;
            }
        }
    }
    printf("%d months: longest sign period %.3f days\n", months, longest_days);
}

// The phase search from a minute or a second before each event finds the one before it; from a
// second or a minute after it, finds the event. (Within its tolerance of 1e-5 degrees, some
// 0.07 s, either answer is right.) At month ends in every zone the search
// starts at all distances from an event; these starts are the ones it could misread.
TEST_F(MonthSweepTest, PhaseSearchFindsEveryEventFromEitherSide)
{
    int events = 0;
    double largest_error_deg = 0.0;
    for (double angle_deg : {0.0, 180.0}) {
        Instant event = find_phase_time(-36524.0, angle_deg); // before 1900
        while (event < 73050.0) {                             // 2200
            const Instant next = find_phase_time(event + 31.0, angle_deg);
            SCOPED_TRACE(testing::Message() << "angle " << angle_deg << " event " << event);
            const double gap_days = next - event;
            ASSERT_GE(gap_days, LEAST_LUNATION_DAYS);
            ASSERT_LE(gap_days, MOST_LUNATION_DAYS);
            const double error_deg = fabs(phase_error_deg(next, angle_deg));
            ASSERT_LE(error_deg, 1e-5);
            largest_error_deg = fmax(largest_error_deg, error_deg);
            for (double before_s : {60.0, 1.0})
                ASSERT_NEAR(find_phase_time(next - before_s / 86400.0, angle_deg), event, 1e-5);
            for (double after_s : {1.0, 60.0})
                ASSERT_NEAR(find_phase_time(next + after_s / 86400.0, angle_deg), next, 1e-5);
            event = next;
            events++;
        }
    }
    printf("%d new and full moons: largest elongation error %.2g degrees\n", events,
           largest_error_deg);
}

} // namespace
