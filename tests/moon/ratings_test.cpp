#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"

namespace
{

const Instant MARCH_2009_START = 3346.375; // local midnight at +3 hours

enum {
    ARIES,
    TAURUS,
    GEMINI,
    CANCER,
    LEO,
    VIRGO,
    LIBRA,
    SCORPIO,
    SAGITTARIUS,
    CAPRICORN,
    AQUARIUS,
    PISCES
};

struct Span {
    double start_day; // offsets from the month start
    double end_day;
    int8_t value; // sign index or phase kind
};

MonthTable make_table(int days, const std::vector<Span> &phases, const std::vector<Span> &signs)
{
    MonthTable table = {};
    table.month = 3;
    table.year = 2009;
    table.days_in_month = days;
    table.month_start = MARCH_2009_START;
    table.month_end = MARCH_2009_START + days;
    for (const Span &p : phases) {
        PhasePeriod &period = table.phase_periods[table.phase_period_count++];
        period = {MARCH_2009_START + p.start_day, MARCH_2009_START + p.end_day, p.value};
    }
    for (const Span &s : signs) {
        SignPeriod &period = table.sign_periods[table.sign_period_count++];
        period = {MARCH_2009_START + s.start_day, MARCH_2009_START + s.end_day, s.value};
    }
    return table;
}

std::vector<RatedPeriod> rate(const MonthTable &table, int work, const PlantRecord *plant)
{
    std::vector<RatedPeriod> out(table.phase_period_count + table.sign_period_count);
    int count = rate_month_table(&table, work, plant, out.data());
    out.resize(count < 0 ? 0 : count);
    return out;
}

class RatingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles_plant);
    }
    void TearDown() override
    {
        g_array_free(articles_plant, TRUE);
        articles_plant = NULL;
        g_free(rated_periods);
        rated_periods = NULL;
        rated_period_count = 0;
    }
    static const PlantRecord *plant(int id)
    {
        return &g_array_index(articles_plant, PlantRecord, id);
    }
};

const int TOMATOES = 0, CARROT = 7;

TEST_F(RatingsTest, BaseAndPhaseModifierForOneSignAndPhase)
{
    struct Case {
        int work;
        int plant; // -1: none
        int sign;
        int8_t phase;
        int expected;
    } cases[] = {
        {WORK_PLANT, TOMATOES, CANCER, PHASE_WAXING, 4},
        {WORK_PLANT, CARROT, CANCER, PHASE_WAXING, 0}, // root crop: waxing counts against
        {WORK_PLANT, CARROT, CANCER, PHASE_WANING, 4},
        {WORK_PLANT, TOMATOES, CANCER, PHASE_FULL_MOON, -28},
        {WORK_PLANT, CARROT, CANCER, PHASE_FULL_MOON, -28},
        {WORK_PLANT, TOMATOES, LEO, PHASE_NEW_MOON, -32}, // the lowest reachable rating
        {WORK_HARVEST_FAST, TOMATOES, ARIES, PHASE_NEW_MOON, -2},
        {WORK_HARVEST_FAST, CARROT, ARIES, PHASE_NEW_MOON, -1},
        {WORK_HARVEST_FAST, CARROT, LEO, PHASE_WAXING, 4},
        {WORK_HARVEST_KEEP, TOMATOES, PISCES, PHASE_WANING, 1},
        {WORK_HARVEST_KEEP, CARROT, PISCES, PHASE_WANING, 2},
        {WORK_HARVEST_KEEP, CARROT, ARIES, PHASE_FULL_MOON, -2},
        {WORK_WEEDING, -1, ARIES, PHASE_FULL_MOON, 6}, // the highest reachable rating
        {WORK_THINNING, -1, CAPRICORN, PHASE_WANING, 3},
        {WORK_WATERING, -1, CANCER, PHASE_NEW_MOON, 3},
        {WORK_WATERING, -1, CANCER, PHASE_WANING, 4},
        {WORK_HAYMAKING, -1, GEMINI, PHASE_NEW_MOON, -4},
        {WORK_FIREWOOD, -1, PISCES, PHASE_NEW_MOON, -4},
        {WORK_FIREWOOD, -1, SAGITTARIUS, PHASE_WAXING, 4},
    };
    for (const Case &c : cases) {
        MonthTable table = make_table(30, {{-1, 31, c.phase}}, {{0, 30, (int8_t)c.sign}});
        std::vector<RatedPeriod> out = rate(table, c.work, c.plant < 0 ? NULL : plant(c.plant));
        ASSERT_EQ(out.size(), 1u) << "work " << c.work;
        EXPECT_EQ(out[0].rating, c.expected)
            << "work " << c.work << " plant " << c.plant << " sign " << c.sign;
        EXPECT_DOUBLE_EQ(out[0].start, 0.0);
        EXPECT_DOUBLE_EQ(out[0].end, 30.0);
    }
}

TEST_F(RatingsTest, PlantRatingContributesItsLowByteOnly)
{
    PlantRecord odd = {0, "odd", 8, {0, 0, 0, 0x302, 0xff, 0, 0, 0, 0, 0, 0, 0}};
    MonthTable table = make_table(30, {{-1, 31, PHASE_WAXING}}, {{0, 10, CANCER}, {10, 30, LEO}});
    std::vector<RatedPeriod> out = rate(table, WORK_PLANT, &odd);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rating, 4); // 0x302 -> 2, plus 2 waxing
    EXPECT_EQ(out[1].rating, 1); // 0xff -> -1, plus 2 waxing
}

TEST_F(RatingsTest, CutsAThirtyDayMonthAtEveryBoundary)
{
    // Phase list runs a day beyond both ends of the month, as the month table lays it out.
    MonthTable table = make_table(
        30,
        {{-1, 5.25, PHASE_WANING},
         {5.25, 6.25, PHASE_NEW_MOON},
         {6.25, 19.5, PHASE_WAXING},
         {19.5, 20.5, PHASE_FULL_MOON},
         {20.5, 31, PHASE_WANING}},
        {{0, 2.5, CANCER}, {2.5, 5, LEO}, {5, 7.5, VIRGO}, {7.5, 20, LIBRA}, {20, 30, SCORPIO}});
    std::vector<RatedPeriod> out = rate(table, WORK_WATERING, NULL);
    struct Expected {
        double start, end;
        int rating;
    } expected[] = {
        {0, 2.5, 4},    {2.5, 5, 0},   {5, 5.25, 0},  {5.25, 6.25, -1}, {6.25, 7.5, 0},
        {7.5, 19.5, 3}, {19.5, 20, 2}, {20, 20.5, 3}, {20.5, 30, 4},
    };
    ASSERT_EQ(out.size(), sizeof expected / sizeof expected[0]);
    EXPECT_LE(out.size(), 10u);
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_NEAR(out[i].start, expected[i].start, 1e-9) << "period " << i;
        EXPECT_NEAR(out[i].end, expected[i].end, 1e-9) << "period " << i;
        EXPECT_EQ(out[i].rating, expected[i].rating) << "period " << i;
    }
    EXPECT_EQ(out.back().end, 30.0);
}

TEST_F(RatingsTest, SignBoundaryOnAPhaseBoundaryGoesFirstAndLeavesAnEmptyPeriod)
{
    MonthTable table =
        make_table(30, {{-1, 2, PHASE_WAXING}, {2, 3, PHASE_FULL_MOON}, {3, 31, PHASE_WANING}},
                   {{0, 2, CANCER}, {2, 4, LEO}, {4, 30, VIRGO}});
    std::vector<RatedPeriod> out = rate(table, WORK_WATERING, NULL);
    struct Expected {
        double start, end;
        int rating;
    } expected[] = {{0, 2, 4}, {2, 2, 0}, {2, 3, -1}, {3, 4, 0}, {4, 30, 0}};
    // Both lists end at the month end together, and the rating stops there.
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_NEAR(out[i].start, expected[i].start, 1e-9) << "period " << i;
        EXPECT_NEAR(out[i].end, expected[i].end, 1e-9) << "period " << i;
        EXPECT_EQ(out[i].rating, expected[i].rating) << "period " << i;
    }
}

TEST_F(RatingsTest, NothingToRate)
{
    MonthTable filled = make_table(30, {{-1, 31, PHASE_WAXING}}, {{0, 30, CANCER}});
    EXPECT_EQ(rate(filled, WORK_PLANT, NULL).size(), 0u);
    EXPECT_EQ(rate(filled, WORK_HARVEST_KEEP, NULL).size(), 0u);
    EXPECT_EQ(rate(filled, WORK_WEEDING, NULL).size(), 1u);

    MonthTable empty = {};
    EXPECT_EQ(rate(empty, WORK_WEEDING, NULL).size(), 0u);
    MonthTable never_computed = make_table(30, {{-1, 31, PHASE_WAXING}}, {{0, 30, CANCER}});
    never_computed.month_start = never_computed.month_end = 0.0;
    EXPECT_EQ(rate(never_computed, WORK_WEEDING, NULL).size(), 0u);

    RatedPeriod out[2];
    EXPECT_EQ(rate_month_table(&filled, 8, NULL, out), -1);
    EXPECT_EQ(rate_month_table(&filled, -1, NULL, out), -1);
}

TEST_F(RatingsTest, RateMonthReplacesTheEngineResult)
{
    MonthTable table =
        make_table(30, {{-1, 10, PHASE_WAXING}, {10, 31.5, PHASE_WANING}}, {{0, 30, CANCER}});
    rate_month(&table, WORK_PLANT, TOMATOES);
    // The last phase period is cut to the month end in the table itself.
    EXPECT_EQ(table.phase_periods[1].end, table.month_end);
    ASSERT_EQ(rated_period_count, 2);
    EXPECT_EQ(rated_periods[0].rating, 4);
    EXPECT_EQ(rated_periods[1].rating, 0);
    EXPECT_EQ(rated_periods[1].end, 30.0);

    // A work outside the selector leaves the result as it was.
    rate_month(&table, 9, TOMATOES);
    EXPECT_EQ(rated_period_count, 2);

    // A plant position outside the catalogue gives nothing to rate for a plant work ...
    rate_month(&table, WORK_PLANT, 64);
    EXPECT_EQ(rated_period_count, 0);
    rate_month(&table, WORK_HARVEST_FAST, -1);
    EXPECT_EQ(rated_period_count, 0);
    // ... while the other works ignore the plant.
    rate_month(&table, WORK_WATERING, 64);
    ASSERT_EQ(rated_period_count, 2);
    EXPECT_EQ(rated_periods[0].rating, 4);
}

TEST(RatingClassTest, BoundsAreLowerInclusiveUpperExclusive)
{
    struct Case {
        int rating, cls;
    } cases[] = {{127, -1},
                 {50, -1},
                 {49, RATING_MOST_FAVOURABLE},
                 {4, RATING_MOST_FAVOURABLE},
                 {3, RATING_FAVOURABLE},
                 {1, RATING_FAVOURABLE},
                 {0, RATING_NEUTRAL},
                 {-1, RATING_UNSUCCESSFUL},
                 {-3, RATING_UNSUCCESSFUL},
                 {-4, RATING_MOST_UNSUCCESSFUL},
                 {-50, RATING_MOST_UNSUCCESSFUL},
                 {-51, -1},
                 {-128, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(rating_class((Rating)c.rating), c.cls) << c.rating;
}

} // namespace
