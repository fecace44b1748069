#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"

#include <glib.h>
#include <math.h>
#include <time.h>

#include <vector>

#include "app/moon/month_table.h"
#include "tests/moon/reference_data.h"

namespace
{

const double MINUTE = 1.0 / 1440.0;

Instant ut(int year, int month, int day, int hour = 0, int minute = 0)
{
    const DateTimeRecord civil = {(double)year, (double)month,  (double)day,
                                  (double)hour, (double)minute, 0};
    return datetime_to_instant(&civil);
}

std::vector<int> kinds(const MonthTable &table)
{
    std::vector<int> result;
    for (int i = 0; i < table.phase_period_count; i++)
        result.push_back(table.phase_periods[i].kind);
    return result;
}

// Centre of the table's new- or full-moon period that holds event (or the month start, for an
// event just before it), or NAN.
double marked_event(const MonthTable &table, MoonPhaseKind kind, Instant event)
{
    const Instant inside = fmax(event, table.month_start);
    for (int i = 0; i < table.phase_period_count; i++) {
        const PhasePeriod &p = table.phase_periods[i];
        if (p.kind == kind && p.start - MINUTE <= inside && inside <= p.end + MINUTE)
            return p.end - 0.5;
    }
    return NAN;
}

class MonthTableTest : public TimeZoneTest
{
  protected:
    static MonthTable build(int month, int year, const char *tz)
    {
        g_setenv("TZ", tz, TRUE);
        tzset();
        MonthTable table;
        compute_month_table(month, year, &table);
        return table;
    }
};

const int WANING = PHASE_WANING, NEW = PHASE_NEW_MOON, WAXING = PHASE_WAXING,
          FULL = PHASE_FULL_MOON;

// Published times (F. Espenak, NASA/GSFC): full moon 2009-03-11 02:38 UT, new moon 2009-03-26
// 16:06 UT; the searches land about 40 s later (no aberration), within 2 minutes.
TEST_F(MonthTableTest, March2009AtPlusThreeHours)
{
    const MonthTable table = build(3, 2009, "<+03>-3");
    EXPECT_EQ(table.month, 3);
    EXPECT_EQ(table.year, 2009);
    EXPECT_EQ(table.days_in_month, 31);
    EXPECT_DOUBLE_EQ(table.month_start, 3346.375);
    EXPECT_DOUBLE_EQ(table.month_end, 3377.375);
    EXPECT_EQ(kinds(table), (std::vector<int>{WAXING, FULL, WANING, NEW, WAXING}));
    EXPECT_DOUBLE_EQ(table.phase_periods[0].start, table.month_start - 1.0);
    EXPECT_NEAR(marked_event(table, PHASE_FULL_MOON, ut(2009, 3, 11, 2, 38)),
                ut(2009, 3, 11, 2, 38), 2 * MINUTE);
    EXPECT_NEAR(marked_event(table, PHASE_NEW_MOON, ut(2009, 3, 26, 16, 6)), ut(2009, 3, 26, 16, 6),
                2 * MINUTE);
    EXPECT_DOUBLE_EQ(table.phase_periods[4].end, table.month_end + 1.0);
}

TEST_F(MonthTableTest, MonthStartFollowsTheZoneAndItsSummerTime)
{
    EXPECT_DOUBLE_EQ(build(7, 2009, "Europe/Helsinki").month_start, ut(2009, 6, 30, 21));
    EXPECT_DOUBLE_EQ(build(1, 2009, "Europe/Helsinki").month_start, ut(2008, 12, 31, 22));
    EXPECT_DOUBLE_EQ(build(1, 2009, "Australia/Sydney").month_start, ut(2008, 12, 31, 13));
    EXPECT_DOUBLE_EQ(build(2, 2009, "UTC0").month_end, ut(2009, 3, 1));
}

// February 2018 held no full moon: the full moon of 2018-01-31 13:27 UT ends its 24 hours at
// 01:27 UT on 1 February. At UTC-3 February starts later, and only the new moon of
// 2018-02-15 21:05 UT is left.
TEST_F(MonthTableTest, FebruaryWithOneEvent)
{
    const MonthTable table = build(2, 2018, "<-03>3");
    EXPECT_EQ(kinds(table), (std::vector<int>{WANING, NEW, WAXING}));
    EXPECT_DOUBLE_EQ(table.phase_periods[0].start, table.month_start - 1.0);
    EXPECT_NEAR(table.phase_periods[1].end - 0.5, ut(2018, 2, 15, 21, 5), 2 * MINUTE);
    EXPECT_DOUBLE_EQ(table.phase_periods[2].end, table.month_end + 1.0);
}

TEST_F(MonthTableTest, NoLeadingPeriodWhenTheEventBeganInThePreviousMonth)
{
    const MonthTable table = build(2, 2018, "UTC0");
    EXPECT_EQ(kinds(table), (std::vector<int>{FULL, WANING, NEW, WAXING}));
    EXPECT_DOUBLE_EQ(table.phase_periods[0].start, table.month_start);
    EXPECT_NEAR(table.phase_periods[0].end - 0.5, ut(2018, 1, 31, 13, 27), 2 * MINUTE);
}

// March 2018: full moons on the 2nd at 00:51 UT and the 31st at 12:37 UT, new moon on the 17th
// at 13:12 UT. Both full moons are marked; the last reaches past the month end.
TEST_F(MonthTableTest, MonthWithTwoFullMoonsMarksBoth)
{
    const MonthTable table = build(3, 2018, "UTC0");
    EXPECT_EQ(kinds(table), (std::vector<int>{WAXING, FULL, WANING, NEW, WAXING, FULL}));
    EXPECT_NEAR(table.phase_periods[1].end - 0.5, ut(2018, 3, 2, 0, 51), 2 * MINUTE);
    EXPECT_NEAR(table.phase_periods[3].end - 0.5, ut(2018, 3, 17, 13, 12), 2 * MINUTE);
    EXPECT_NEAR(table.phase_periods[5].end - 0.5, ut(2018, 3, 31, 12, 37), 2 * MINUTE);
    EXPECT_GT(table.phase_periods[5].end, table.month_end);
}

// January 2018 at UTC+12 ends at 12:00 UT on the 31st, 1 h 27 min before the full moon of
// 13:27 UT: that moon's 24 hours take the month's last ten and a half hours, which are its own
// period, not the waxing that would otherwise close the month.
TEST_F(MonthTableTest, MarksAFullMoonJustAfterTheMonthEnd)
{
    const MonthTable table = build(1, 2018, "<+12>-12");
    EXPECT_DOUBLE_EQ(table.month_end, ut(2018, 1, 31, 12));
    EXPECT_EQ(kinds(table), (std::vector<int>{WAXING, FULL, WANING, NEW, WAXING, FULL}));
    const PhasePeriod &last = table.phase_periods[table.phase_period_count - 1];
    EXPECT_NEAR(last.end - 0.5, ut(2018, 1, 31, 13, 27), 2 * MINUTE);
    EXPECT_LT(last.start, table.month_end);
}

TEST_F(MonthTableTest, LeavesTheTableAsItWasForAMonthOutsideTheCalendar)
{
    MonthTable table = build(3, 2009, "UTC0");
    const Instant start = table.month_start;
    const struct {
        int month, year;
    } outside[] = {{0, 2009}, {13, 2009}, {3, 0}};
    for (const auto &bad : outside) {
        compute_month_table(bad.month, bad.year, &table);
        EXPECT_EQ(table.month, 3);
        EXPECT_EQ(table.month_start, start);
    }
}

void expect_consistent(const MonthTable &table)
{
    SCOPED_TRACE(testing::Message() << table.year << "-" << table.month);
    ASSERT_GE(table.phase_period_count, 3);
    ASSERT_LE(table.phase_period_count, MAX_PHASE_PERIODS);
    const PhasePeriod *phases = table.phase_periods;
    EXPECT_LE(phases[0].start, table.month_start);
    EXPECT_GE(phases[0].start, table.month_start - 1.0);
    EXPECT_GE(phases[table.phase_period_count - 1].end, table.month_end);
    EXPECT_LE(phases[table.phase_period_count - 1].end, table.month_end + 1.0);
    // Waning, new, waxing, full, waning ... in this order, each starting where the last ended.
    static const int NEXT_KIND[] = {NEW, WAXING, FULL, WANING}; // indexed by kind + 1
    for (int i = 1; i < table.phase_period_count; i++) {
        EXPECT_EQ(phases[i].start, phases[i - 1].end) << i;
        EXPECT_EQ(phases[i].kind, NEXT_KIND[phases[i - 1].kind + 1]) << i;
        EXPECT_LT(phases[i].start, phases[i].end) << i;
    }
    ASSERT_GE(table.sign_period_count, 12);
    ASSERT_LE(table.sign_period_count, 17);
    const SignPeriod *signs = table.sign_periods;
    EXPECT_EQ(signs[0].start, table.month_start);
    EXPECT_EQ(signs[table.sign_period_count - 1].end, table.month_end);
    for (int i = 0; i < table.sign_period_count; i++) {
        EXPECT_LE(signs[i].end - signs[i].start, 2.8) << i;
        EXPECT_GE(signs[i].sign_index, 0);
        EXPECT_LE(signs[i].sign_index, 11);
        if (i > 0) {
            EXPECT_EQ(signs[i].start, signs[i - 1].end) << i;
            EXPECT_EQ(signs[i].sign_index, (signs[i - 1].sign_index + 1) % 12) << i;
        }
    }
}

TEST_F(MonthTableTest, HoldsTogetherFrom1900To2200)
{
    for (int i = 0; i < 60; i++)
        expect_consistent(build(1 + (7 * i) % 12, 1900 + 5 * i, i % 2 ? "<+03>-3" : "EST5EDT"));
}

// Against PyEphem (ephem_reference.py), in Universal Time: every new and full moon whose 24
// hours touch the month, on either side, is marked, and every sign boundary inside the month lies
// within a minute of PyEphem's ingress.
TEST_F(MonthTableTest, MarksEveryEventAndIngressOfAnIndependentEphemeris)
{
    const ReferenceData reference = load_reference_data();
    ASSERT_FALSE(reference.months.empty());
    double largest_ingress_s = 0.0, largest_event_s = 0.0;
    for (const ReferenceMonth &month : reference.months) {
        const MonthTable table = build(month.month, month.year, "UTC0");
        expect_consistent(table);
        SCOPED_TRACE(testing::Message() << month.year << "-" << month.month);
        for (const ReferencePhase &event : month.phases) {
            if (event.instant + 0.5 < table.month_start || event.instant - 0.5 >= table.month_end)
                continue;
            const double centre =
                marked_event(table, event.full ? PHASE_FULL_MOON : PHASE_NEW_MOON, event.instant);
            ASSERT_FALSE(isnan(centre)) << "unmarked event at " << event.instant;
            largest_event_s = fmax(largest_event_s, fabs(centre - event.instant) * 86400.0);
        }
        std::vector<ReferenceIngress> inside;
        for (const ReferenceIngress &ingress : month.ingresses)
            if (ingress.instant > table.month_start && ingress.instant < table.month_end)
                inside.push_back(ingress);
        ASSERT_EQ((int)inside.size(), table.sign_period_count - 1);
        for (size_t i = 0; i < inside.size(); i++) {
            const SignPeriod &entered = table.sign_periods[i + 1];
            EXPECT_EQ(entered.sign_index, inside[i].sign_index);
            const double error_s = fabs(entered.start - inside[i].instant) * 86400.0;
            EXPECT_LE(error_s, 60.0);
            largest_ingress_s = fmax(largest_ingress_s, error_s);
        }
    }
    printf("month tables against PyEphem: largest ingress error %.1f s, largest new/full moon "
           "difference %.0f s\n",
           largest_ingress_s, largest_event_s);
    // PyEphem's phases are apparent ones, about 40 s earlier than the geometric events here.
    EXPECT_LE(largest_event_s, 90.0);
}

} // namespace
