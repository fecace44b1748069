#include <gtest/gtest.h>
#include <glib.h>
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/ui/text_report.h"
#include "tests/report/report_process.h"

namespace
{

TEST(GardoraReportTest, MissingOrBadOptionNamesTheOptionAndItsRange)
{
    struct Case {
        std::vector<std::string> args;
        const char *names; // text that the one line must hold
    } cases[] = {
        {{"--year", "2009", "--month", "3", "--work", "0"},
         "--plant needs the plant, a whole number from 0 to 63"},
        {{"--year", "MMIX", "--month", "3", "--work", "0", "--plant", "1"},
         "--year needs the year, a whole number from 1900 to 2200"},
        {{"--year", "2009", "--month", "3", "--plant", "1"},
         "--work needs the garden work, a whole number from 0 to 7"},
        {{"--year", "2009", "--month", "13", "--work", "0", "--plant", "1"},
         "--month needs the month, a whole number from 1 to 12"},
        {{"--year", "2009", "--month", "0", "--work", "0", "--plant", "1"}, "--month"},
        {{"--year", "2009", "--month", "3x", "--work", "0", "--plant", "1"}, "--month"},
        {{"--year", "2009", "--month=", "--work", "0", "--plant", "1"}, "--month"},
        {{"--year", "1899", "--month", "3", "--work", "0", "--plant", "1"}, "--year"},
        {{"--year", "2201", "--month", "3", "--work", "0", "--plant", "1"}, "--year"},
        {{"--year", "99999999999", "--month", "3", "--work", "0", "--plant", "1"}, "--year"},
        {{"--year", "2009", "--month", "3", "--work", "8", "--plant", "1"},
         "--work needs the garden work, a whole number from 0 to 7"},
        {{"--year", "2009", "--month", "3", "--work", "-1", "--plant", "1"}, "--work"},
        {{"--year", "2009", "--month", "3", "--work", "0", "--plant", "64"}, "--plant"},
        {{"--year", "2009", "--month", "3", "--work", "0", "--plant"}, "--plant"},
        {{"--year", "2009", "--month", "3", "--work", "0", "--plant", "1", "--day", "4"},
         "unknown argument '--day'"},
    };
    for (const Case &c : cases) {
        ReportRun run = gardora_report(c.args);
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << shown << "-> " << run.err;
        ASSERT_FALSE(run.err.empty()) << shown;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

// The text the window's link would write for the same month, work and plant, computed here in
// the zone that the child process is given.
std::string window_text(int month, int year, int work, int plant)
{
    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    compute_month_table(month, year, &month_table);
    rate_month(&month_table, work, plant);
    char *text =
        build_report_text(month, year, work, g_array_index(articles_plant, PlantRecord, plant).name,
                          rated_periods, rated_period_count);
    std::string result = text;
    g_free(text);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return result;
}

TEST(GardoraReportTest, PrintsTheWindowsTextForTheZoneInTZ)
{
    const char *zone = "EET-2EEST,M3.5.0/3,M10.5.0/4";
    g_setenv("TZ", zone, TRUE);
    tzset();
    struct Case {
        int year, month, work, plant;
    } cases[] = {{2009, 3, 0, 0}, {2010, 2, 2, 7}, {2024, 10, 7, 5}, {1900, 1, 5, 63}};
    for (const Case &c : cases) {
        ReportRun run =
            gardora_report({"--year", std::to_string(c.year), "--month", std::to_string(c.month),
                            "--work", std::to_string(c.work), "--plant=" + std::to_string(c.plant)},
                           zone);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, window_text(c.month, c.year, c.work, c.plant))
            << c.year << "-" << c.month << " work " << c.work;
    }
}

TEST(GardoraReportTest, SpeaksTheUsersLanguage)
{
    ReportRun run =
        gardora_report({"--year", "2009", "--month", "3", "--work", "3", "--plant", "0"}, "UTC",
                       {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Гардора (Март 2009).");
}

TEST(GardoraReportTest, NewAndFullMoonDaysAgreeWithPublishedPhaseTimes)
{
    // Full moon 2009-03-11 02:38 UT and new moon 2009-03-26 16:06 UT (US Naval Observatory,
    // phases of the Moon 2009). Planting rates the day centred on each as most unsuccessful,
    // and for the hyacinth in March 2009 the days around them fall in other classes.
    const int tolerance_min = 2;
    const int full_ut = ((11 - 1) * 24 + 2) * 60 + 38, new_ut = ((26 - 1) * 24 + 16) * 60 + 6;
    struct Case {
        const char *tz;
        int offset_min; // local time minus UT
    } cases[] = {{"UTC", 0}, {"MSK-3", 180}, {"EST5", -300}};
    for (const Case &c : cases) {
        ReportRun run = gardora_report(
            {"--year", "2009", "--month", "3", "--work", "0", "--plant", "10"}, c.tz);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::pair<int, int>> runs =
            class_runs(run.out, "The most unsuccessful periods");
        for (int event : {full_ut, new_ut}) {
            int start = event + c.offset_min - 12 * 60, end = event + c.offset_min + 12 * 60;
            int best = INT_MAX;
            for (const auto &r : runs)
                best = std::min(best, std::max(abs(r.first - start), abs(r.second - end)));
            EXPECT_LE(best, tolerance_min) << c.tz << ", event at minute " << event << ":\n"
                                           << run.out;
            printf("%s: largest error of the phase day %d min\n", c.tz, best);
        }
    }
}

} // namespace
