#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdlib.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report/report_process.h"

namespace
{

const char *const EET = "EET-2EEST,M3.5.0/3,M10.5.0/4";

struct DayLine {
    std::string date, element, course;
    double illumination = 0, age_days = 0;
};

struct EventLine {
    int month = 0;
    std::string kind, type, offset;
    long long seconds = 0;
};

struct Almanac {
    std::vector<DayLine> days;
    std::vector<EventLine> events;
};

// gardora-report's JSON for args in zone tz, read back by tests/report/json_almanac.py.
Almanac json_almanac(const std::vector<std::string> &args, const char *tz)
{
    Almanac almanac;
    std::vector<std::string> with_format = args;
    with_format.insert(with_format.end(), {"--format", "json"});
    ReportRun run = gardora_report(with_format, tz);
    EXPECT_EQ(run.status, 0) << run.err;
    char *path = NULL;
    int fd = g_file_open_tmp("gardora-almanac-XXXXXX.json", &path, NULL);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(g_file_set_contents(path, run.out.c_str(), -1, NULL));
    std::string script = GARDORA_SOURCE_DIR "/tests/report/json_almanac.py";
    const char *argv[] = {"/usr/bin/python3", script.c_str(), path, NULL};
    char *out = NULL, *err = NULL;
    int status = 0;
    EXPECT_TRUE(g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, &out, &err,
                             &status, NULL));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (err ? err : "");
    std::istringstream lines(out ? out : "");
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string tag;
        int year, month;
        fields >> tag >> year >> month;
        if (tag == "day") {
            DayLine day;
            fields >> day.date >> day.element >> day.course >> day.illumination >> day.age_days;
            almanac.days.push_back(day);
        } else if (tag == "event") {
            EventLine event;
            event.month = month;
            fields >> event.kind >> event.type >> event.seconds >> event.offset;
            almanac.events.push_back(event);
        }
    }
    g_free(out);
    g_free(err);
    g_unlink(path);
    g_free(path);
    return almanac;
}

long long utc_seconds(int year, int month, int day, int hour, int minute)
{
    GDateTime *t = g_date_time_new_utc(year, month, day, hour, minute, 0);
    long long seconds = g_date_time_to_unix(t);
    g_date_time_unref(t);
    return seconds;
}

// August 2026 in a zone on summer time: one object per day in date order with the issue's
// names, and the month's events with the eclipses of the published catalogue (greatest
// eclipse 12 August 17:46 UT total solar, 28 August 04:13 UT partial lunar; 3 minutes).
TEST(AlmanacExport, JsonOfAugust2026)
{
    Almanac almanac = json_almanac(
        {"--year", "2026", "--month", "8", "--work", "0", "--plant", "0"}, EET);
    ASSERT_EQ(almanac.days.size(), 31u);
    const std::set<std::string> elements = {"fruit", "root", "flower", "leaf"};
    const std::set<std::string> courses = {"ascending", "descending"};
    for (size_t i = 0; i < almanac.days.size(); i++) {
        const DayLine &day = almanac.days[i];
        char date[16];
        g_snprintf(date, sizeof date, "2026-08-%02d", (int)i + 1);
        EXPECT_EQ(day.date, date);
        EXPECT_TRUE(elements.count(day.element)) << day.element;
        EXPECT_TRUE(courses.count(day.course)) << day.course;
        EXPECT_GE(day.illumination, 0.0);
        EXPECT_LE(day.illumination, 1.0);
    }
    std::map<std::string, int> kinds;
    for (const EventLine &event : almanac.events) {
        kinds[event.kind]++;
        EXPECT_EQ(event.offset, "+03:00") << event.kind;
        if (event.kind == "solar_eclipse") {
            EXPECT_EQ(event.type, "total");
            EXPECT_LE(llabs(event.seconds - utc_seconds(2026, 8, 12, 17, 46)), 180);
        } else if (event.kind == "lunar_eclipse") {
            EXPECT_EQ(event.type, "partial");
            EXPECT_LE(llabs(event.seconds - utc_seconds(2026, 8, 28, 4, 13)), 180);
        } else {
            EXPECT_EQ(event.type, "-");
        }
    }
    for (const char *kind : {"perigee", "apogee", "ascending_node", "descending_node",
                             "northernmost", "southernmost", "solar_eclipse", "lunar_eclipse"})
        EXPECT_EQ(kinds[kind], 1) << kind;
}

// A year in twelve months: every day once, and each event in exactly one month, so that none
// is lost or doubled at a month's border (the anomalistic, draconic and tropical months give
// 13 or 14 of each kind a year, and 2026 has two eclipses of each body).
TEST(AlmanacExport, AYearOfMonthsHoldsEveryDayAndEventOnce)
{
    Almanac almanac = json_almanac({"--year", "2026", "--month", "1", "--work", "4", "--plant",
                                    "0", "--months", "12"},
                                   EET);
    ASSERT_EQ(almanac.days.size(), 365u);
    for (size_t i = 1; i < almanac.days.size(); i++)
        EXPECT_LT(almanac.days[i - 1].date, almanac.days[i].date);
    std::map<std::string, int> kinds;
    for (size_t i = 0; i < almanac.events.size(); i++) {
        kinds[almanac.events[i].kind]++;
        if (i > 0) {
            EXPECT_LE(almanac.events[i - 1].seconds, almanac.events[i].seconds);
        }
    }
    for (const char *kind : {"perigee", "apogee", "ascending_node", "descending_node",
                             "northernmost", "southernmost"}) {
        EXPECT_GE(kinds[kind], 13) << kind;
        EXPECT_LE(kinds[kind], 14) << kind;
    }
    EXPECT_EQ(kinds["solar_eclipse"], 2);
    EXPECT_EQ(kinds["lunar_eclipse"], 2);
}

} // namespace
