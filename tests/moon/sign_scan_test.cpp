// The month table's sign periods against a direct scan of the Moon's longitude, in months where
// the month's first midnight finds a fast Moon just short of a boundary at 300, 330 or 360
// degrees (the search's first step then carries it across the 0/360 seam) and in plain months.
#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"

#include <math.h>

#include <vector>

#include "app/moon/ephemeris.h"
#include "app/moon/month_table.h"

namespace
{

int band_of(Instant x)
{
    BodyPosition p = {x, BODY_MOON, 0, 0};
    body_position(&p);
    return (int)floor(p.lon_deg / 30.0) % 12;
}

struct ScannedPeriod {
    Instant end;
    int sign_index;
};

// Sign periods of [start, end) from the longitude sampled every 20 minutes (the Moon needs
// more than 1.8 days for a band), each change of band narrowed down by bisection to 0.01 s.
std::vector<ScannedPeriod> scan_signs(Instant start, Instant end)
{
    const double step_days = 20.0 / 1440.0;
    std::vector<ScannedPeriod> periods;
    int band = band_of(start);
    for (Instant x = start; x < end;) {
        const Instant next = fmin(x + step_days, end);
        const int next_band = band_of(next);
        if (next_band != band && next < end) {
            Instant lo = x, hi = next;
            while (hi - lo > 1e-7) {
                const Instant mid = 0.5 * (lo + hi);
                (band_of(mid) == band ? lo : hi) = mid;
            }
            periods.push_back({0.5 * (lo + hi), band});
            band = next_band;
        }
        x = next;
    }
    periods.push_back({end, band});
    return periods;
}

struct ScanCase {
    const char *tz;
    int year, month;
};

const ScanCase SCAN_CASES[] = {
    {"JST-9", 1954, 4},  // Tokyo: the Moon at 299.6 degrees at the first midnight
    {"<-05>5", 2085, 9}, // five hours west of Greenwich
    {"<-05>5", 2174, 2}, // the same zone, another seam month
    {"UTC0", 2009, 3},   // plain months
    {"<+0545>-5:45", 2000, 1}, {"<-11>11", 2200, 12},
};

class SignScanTest : public TimeZoneTest
{
};

TEST_F(SignScanTest, SignPeriodsMatchAScanOfTheLongitude)
{
    double largest_s = 0.0;
    for (const ScanCase &c : SCAN_CASES) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.year << "-" << c.month);
        g_setenv("TZ", c.tz, TRUE);
        tzset();
        MonthTable table = {};
        compute_month_table(c.month, c.year, &table);
        const std::vector<ScannedPeriod> scanned = scan_signs(table.month_start, table.month_end);
        ASSERT_EQ(table.sign_period_count, (int)scanned.size());
        for (int i = 0; i < table.sign_period_count; i++) {
            EXPECT_EQ(table.sign_periods[i].sign_index, scanned[i].sign_index) << i;
            const double error_s = fabs(table.sign_periods[i].end - scanned[i].end) * 86400.0;
            EXPECT_LE(error_s, 2.0) << i;
            largest_s = fmax(largest_s, error_s);
        }
    }
    printf("sign boundaries against a scan of the longitude: largest difference %.3f s\n",
           largest_s);
}

} // namespace
