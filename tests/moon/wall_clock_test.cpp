#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"
#include "tests/moon/wall_clock_reader.h"

#include <glib.h>
#include <math.h>
#include <string.h>
#include <sys/wait.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"

namespace
{

// Months with a change of the clock (north and south, a half-hour change, a skipped midnight,
// an old rule) and months without one.
const ZoneMonth ZONE_MONTHS[] = {
    {"Europe/Berlin", 2025, 3, true},        {"Europe/Berlin", 2025, 10, true},
    {"America/New_York", 2025, 3, true},     {"America/New_York", 2025, 11, true},
    {"Australia/Sydney", 2025, 4, true},     {"Australia/Sydney", 2025, 10, true},
    {"Australia/Lord_Howe", 2025, 4, true},  {"Europe/Moscow", 2009, 3, true},
    {"Europe/Moscow", 2009, 7, false},       {"Europe/Moscow", 2011, 3, true},
    {"America/Santiago", 2025, 9, true},     {"Europe/Berlin", 2025, 7, false},
    {"America/New_York", 2025, 12, false},   {"Asia/Kolkata", 2025, 2, false},
    {"Australia/Lord_Howe", 2025, 1, false}, {"America/St_Johns", 2025, 11, true},
};

std::vector<ZoneMonth> all_zone_months()
{
    std::vector<ZoneMonth> months(std::begin(ZONE_MONTHS), std::end(ZONE_MONTHS));
    months.insert(months.end(), std::begin(MIDNIGHT_CHANGE_MONTHS),
                  std::end(MIDNIGHT_CHANGE_MONTHS));
    return months;
}

class WallClockTest : public TimeZoneTest
{
  protected:
    static MonthTable build(const ZoneMonth &c)
    {
        g_setenv("TZ", c.zone, TRUE);
        tzset();
        MonthTable table;
        compute_month_table(c.month, c.year, &table);
        return table;
    }
};

// Every day of the month starts at the zone's local midnight, the month ends at the next
// month's, and the next month starts where this one ends.
TEST_F(WallClockTest, DaysRunFromLocalMidnightToLocalMidnight)
{
    for (const ZoneMonth &c : all_zone_months()) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        const MonthTable table = build(c);
        const ZoneReading zone = read_zone(c.zone, c.year, c.month, {});
        ASSERT_EQ((int)zone.midnights.size(), table.days_in_month + 1);
        EXPECT_EQ(table.clock_change, c.change);
        EXPECT_EQ(instant_unix_seconds(table.month_start), zone.midnights.front());
        EXPECT_EQ(instant_unix_seconds(table.month_end), zone.midnights.back());
        for (int d = 0; d <= table.days_in_month; d++)
            EXPECT_EQ(instant_unix_seconds(table.day_start[d]), zone.midnights[d]) << "day " << d + 1;
        MonthTable next;
        compute_month_table(c.month % 12 + 1, c.year + c.month / 12, &next);
        EXPECT_NEAR(next.month_start, table.month_end, 1e-9);
        if (c.change) {
            EXPECT_EQ(next.month_start, table.month_end);
        }
        // Periods cover the month in order.
        EXPECT_EQ(table.sign_periods[0].start, table.month_start);
        EXPECT_EQ(table.sign_periods[table.sign_period_count - 1].end, table.month_end);
        for (int i = 1; i < table.sign_period_count; i++)
            EXPECT_EQ(table.sign_periods[i].start, table.sign_periods[i - 1].end);
    }
}

// Each boundary of the rated periods, of the signs and of the phases falls on the day cell and
// reads the wall-clock time that the zone database gives for its instant, to the second.
TEST_F(WallClockTest, BoundariesReadTheWallClockOfTheirInstant)
{
    GArray *articles = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles);
    for (const ZoneMonth &c : all_zone_months()) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        const MonthTable table = build(c);
        std::vector<RatedPeriod> periods(table.phase_period_count + table.sign_period_count + 1);
        const int count = rate_month_table(&table, 0, &g_array_index(articles, PlantRecord, 7),
                                           periods.data());
        ASSERT_GT(count, 0);
        std::vector<double> values;
        for (int i = 0; i < count; i++)
            values.push_back(periods[i].end);
        for (int i = 0; i < table.sign_period_count; i++)
            values.push_back(month_day_value(&table, table.sign_periods[i].start));
        for (int i = 0; i < table.phase_period_count; i++)
            values.push_back(month_day_value(&table, table.phase_periods[i].end));
        std::vector<int64_t> instants;
        std::vector<double> kept;
        for (double v : values) {
            if (v < 0.0 || v >= table.days_in_month)
                continue; // outside the month's days
            instants.push_back(instant_unix_seconds(month_value_instant(&table, v)));
            kept.push_back(v);
        }
        const ZoneReading zone = read_zone(c.zone, c.year, c.month, instants);
        for (int64_t t : instants)
            ASSERT_EQ(zone.clocks.count(t), 1u) << t;
        for (size_t i = 0; i < kept.size(); i++) {
            const std::vector<int> &clock = zone.clocks.at(instants[i]);
            ASSERT_EQ(clock[0], c.year);
            ASSERT_EQ(clock[1], c.month);
            const double seconds =
                ((clock[2] - 1) * 24.0 + clock[3]) * 3600.0 + clock[4] * 60.0 + clock[5];
            EXPECT_NEAR(month_clock_value(&table, kept[i]) * 86400.0, seconds, 1.0)
                << "value " << kept[i];
            // The day cell is the wall-clock day, except in a repeated hour that crosses
            // midnight (none of these zones has one).
            EXPECT_EQ((int)floor(kept[i]) + 1, clock[2]) << "value " << kept[i];
        }
    }
    g_array_free(articles, TRUE);
}

// Months without a change of the clock lay out exactly as with the zone's offset of day 1 (as
// the tz database publishes it), bit for bit.
TEST_F(WallClockTest, MonthsWithoutAChangeKeepTheirTablesBitForBit)
{
    const struct {
        const char *zone;
        int year, month;
        double hours;
    } cases[] = {
        {"Europe/Berlin", 2025, 1, 1.0},         {"Europe/Berlin", 2025, 6, 2.0},
        {"Europe/Berlin", 2009, 12, 1.0},        {"America/New_York", 2024, 7, -4.0},
        {"America/New_York", 2025, 1, -5.0},     {"Australia/Sydney", 2025, 2, 11.0},
        {"Australia/Sydney", 2025, 7, 10.0},     {"Asia/Kolkata", 2025, 5, 5.5},
        {"Asia/Kathmandu", 2024, 3, 5.75},       {"Australia/Lord_Howe", 2025, 1, 11.0},
        {"Australia/Lord_Howe", 2025, 7, 10.5},  {"America/St_Johns", 2025, 7, -2.5},
        {"Europe/Helsinki", 2030, 8, 3.0},       {"Europe/Moscow", 2020, 2, 3.0},
        {"EET-2EEST,M3.5.0/3,M10.5.0/4", 2009, 5, 3.0},
        {"<+03>-3", 2009, 3, 3.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        const MonthTable table = build({c.zone, c.year, c.month, false});
        EXPECT_FALSE(table.clock_change);
        const DateTimeRecord midnight = {(double)c.year, (double)c.month, 1, -c.hours, 0, 0};
        const Instant start = datetime_to_instant(&midnight);
        EXPECT_EQ(memcmp(&table.month_start, &start, sizeof start), 0);
        const Instant end = start + table.days_in_month;
        EXPECT_EQ(memcmp(&table.month_end, &end, sizeof end), 0);
        for (int d = 0; d <= table.days_in_month; d++)
            EXPECT_EQ(table.day_start[d], start + d);
        for (int i = 0; i < table.sign_period_count; i++)
            EXPECT_EQ(month_day_value(&table, table.sign_periods[i].end),
                      table.sign_periods[i].end - start);
        EXPECT_EQ(month_clock_value(&table, 7.25), 7.25);
    }
}

} // namespace
