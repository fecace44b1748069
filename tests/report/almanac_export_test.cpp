#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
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

// August 2026 in a zone on summer time: one object per day in date order with the documented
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

struct DayEvent {
    std::string uid, start_date, end_date, summary, description;
};

// The all-day events of gardora-report's calendar file for args in zone tz, read back by the
// independent parser of tests/report/ics_events.py.
std::vector<DayEvent> ics_day_events(const std::vector<std::string> &args, const char *tz,
                                     const std::vector<std::string> &env = {})
{
    std::vector<DayEvent> events;
    char *path = NULL;
    int fd = g_file_open_tmp("gardora-almanac-XXXXXX.ics", &path, NULL);
    EXPECT_GE(fd, 0);
    close(fd);
    std::vector<std::string> with_output = args;
    with_output.insert(with_output.end(), {"--format", "ics", std::string("--output=") + path});
    ReportRun run = gardora_report(with_output, tz, env);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string script = GARDORA_SOURCE_DIR "/tests/report/ics_events.py";
    const char *argv[] = {"/usr/bin/python3", script.c_str(), path, NULL};
    char *out = NULL, *err = NULL;
    int status = 0;
    EXPECT_TRUE(g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, &out, &err,
                             &status, NULL));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (err ? err : "");
    std::istringstream lines(out ? out : "");
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');)
            fields.push_back(field);
        std::istringstream when(fields.size() > 1 ? fields[1] : "");
        std::string kind;
        when >> kind;
        if (kind != "day" || fields.size() < 3)
            continue;
        DayEvent event;
        event.uid = fields[0];
        when >> event.start_date >> event.end_date;
        event.summary = fields[2];
        event.description = fields.size() > 3 ? fields[3] : "";
        events.push_back(event);
    }
    g_free(out);
    g_free(err);
    g_unlink(path);
    g_free(path);
    return events;
}

// "Exact time: 2026-08-12 20:46 (UTC+03:00)" as seconds since 1970, with the date's YYYYMMDD;
// -1 when the description does not read so.
long long described_seconds(const std::string &description, std::string *date)
{
    int y, mo, d, h, mi, oh, om;
    char sign;
    if (sscanf(description.c_str(), "Exact time: %d-%d-%d %d:%d (UTC%c%d:%d)", &y, &mo, &d, &h,
               &mi, &sign, &oh, &om) != 8)
        return -1;
    char text[16];
    g_snprintf(text, sizeof text, "%04d%02d%02d", y, mo, d);
    *date = text;
    const long long offset_s = (sign == '-' ? -1 : 1) * (oh * 3600LL + om * 60LL);
    return utc_seconds(y, mo, d, h, mi) - offset_s;
}

const char *const NEW_AND_FULL[] = {"New moon", "Full moon"};

bool is_new_or_full(const std::string &summary)
{
    return summary == NEW_AND_FULL[0] || summary == NEW_AND_FULL[1];
}

// With --almanac, August 2026 in a zone on summer time gains one all-day event for each of the
// month's Moon events, on its local day, its time in the description: the eclipses of the
// published catalogue (12 August 17:46 UT total solar, 28 August 04:13 UT partial lunar; 3
// minutes), and the same instants as the JSON export lists, to the minute the file shows.
TEST(AlmanacExport, IcsWithAlmanacHasADayEventPerMoonEvent)
{
    const std::vector<std::string> args = {"--year", "2026", "--month", "8",
                                           "--work", "0",    "--plant", "0"};
    std::vector<std::string> with_almanac = args;
    with_almanac.push_back("--almanac");
    const std::vector<DayEvent> events = ics_day_events(with_almanac, EET);
    const Almanac json = json_almanac(args, EET);
    const std::map<std::string, std::string> titles = {
        {"perigee", "Perigee"},
        {"apogee", "Apogee"},
        {"ascending_node", "Ascending node"},
        {"descending_node", "Descending node"},
        {"northernmost", "Northernmost declination"},
        {"southernmost", "Southernmost declination"},
        {"solar_eclipse", "Total solar eclipse"},
        {"lunar_eclipse", "Partial lunar eclipse"}};
    ASSERT_EQ(json.events.size(), titles.size());
    std::map<std::string, int> seen;
    std::set<std::string> uids;
    for (const DayEvent &event : events) {
        EXPECT_TRUE(uids.insert(event.uid).second) << event.uid;
        if (is_new_or_full(event.summary))
            continue;
        seen[event.summary]++;
        std::string date;
        const long long at = described_seconds(event.description, &date);
        ASSERT_GE(at, 0) << event.description;
        EXPECT_NE(event.description.find("(UTC+03:00)"), std::string::npos) << event.description;
        EXPECT_EQ(event.start_date, date) << event.summary;
        GDateTime *start = g_date_time_new_utc(atoi(date.substr(0, 4).c_str()),
                                               atoi(date.substr(4, 2).c_str()),
                                               atoi(date.substr(6, 2).c_str()), 0, 0, 0);
        GDateTime *next = g_date_time_add_days(start, 1);
        char *next_date = g_date_time_format(next, "%Y%m%d");
        EXPECT_EQ(event.end_date, next_date) << event.summary;
        g_free(next_date);
        g_date_time_unref(next);
        g_date_time_unref(start);
        if (event.summary == "Total solar eclipse") {
            EXPECT_EQ(date, "20260812");
            EXPECT_LE(llabs(at - utc_seconds(2026, 8, 12, 17, 46)), 180);
        }
        if (event.summary == "Partial lunar eclipse") {
            EXPECT_EQ(date, "20260828");
            EXPECT_LE(llabs(at - utc_seconds(2026, 8, 28, 4, 13)), 180);
        }
        bool matched = false;
        for (const EventLine &line : json.events)
            if (titles.at(line.kind) == event.summary && line.seconds - at >= 0 &&
                line.seconds - at < 60)
                matched = true;
        EXPECT_TRUE(matched) << event.summary << " " << event.description;
    }
    for (const auto &[kind, title] : titles)
        EXPECT_EQ(seen[title], 1) << title;

    // Without the flag the file keeps its new and full moons only.
    for (const DayEvent &event : ics_day_events(args, EET))
        EXPECT_TRUE(is_new_or_full(event.summary)) << event.summary;
}

// The events are named in the user's language, and a year of them holds each once.
TEST(AlmanacExport, IcsAlmanacInRussianAcrossAYear)
{
    const std::vector<DayEvent> events =
        ics_day_events({"--year", "2026", "--month", "1", "--work", "3", "--plant", "0",
                        "--months", "12", "--almanac"},
                       "UTC", {"LC_ALL=ru_RU.UTF-8"});
    std::map<std::string, int> seen;
    for (const DayEvent &event : events)
        seen[event.summary]++;
    // 2026: annular solar 17 February, total lunar 3 March, total solar 12 August, partial
    // lunar 28 August.
    EXPECT_EQ(seen["Кольцеобразное солнечное затмение"], 1);
    EXPECT_EQ(seen["Полное лунное затмение"], 1);
    EXPECT_EQ(seen["Полное солнечное затмение"], 1);
    EXPECT_EQ(seen["Частное лунное затмение"], 1);
    for (const char *title : {"Перигей", "Апогей", "Восходящий узел", "Нисходящий узел"}) {
        EXPECT_GE(seen[title], 13) << title;
        EXPECT_LE(seen[title], 14) << title;
    }
}

// Minutes since the start of the month of "12(20:46)".
int month_minutes(const std::string &stamp)
{
    int day = 0, hour = 0, minute = 0;
    EXPECT_EQ(sscanf(stamp.c_str(), "%d(%d:%d)", &day, &hour, &minute), 3) << stamp;
    return ((day - 1) * 24 + hour) * 60 + minute;
}

// The text report with --almanac: each month's report stays as it is, followed by its Moon
// events with their local times. August 2026 at UTC+3 holds the eclipses of the published
// catalogue (greatest eclipse 12 August 17:46 UT and 28 August 04:13 UT; 3 minutes).
TEST(AlmanacExport, TextWithAlmanacListsTheMonthsEventsAfterEachReport)
{
    const std::vector<std::string> args = {"--year", "2026",    "--month", "8",        "--work",
                                           "0",      "--plant", "0",       "--months", "2"};
    std::vector<std::string> with_almanac = args;
    with_almanac.push_back("--almanac");
    ReportRun plain = gardora_report(args, EET);
    ReportRun listed = gardora_report(with_almanac, EET);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string footer = "The text generated by Gardora v.1.0";
    const size_t august_end = plain.out.find(footer) + footer.size();
    ASSERT_EQ(listed.out.compare(0, august_end, plain.out, 0, august_end), 0)
        << "the report changed";
    const std::string heading = "\n\nMoon events: \n";
    ASSERT_EQ(listed.out.compare(august_end, heading.size(), heading), 0) << listed.out;
    const size_t september = listed.out.find("\n\nGardora (September 2026).\n", august_end);
    ASSERT_NE(september, std::string::npos) << listed.out;
    const std::string august = listed.out.substr(august_end + heading.size(),
                                                 september - august_end - heading.size());
    // September's report follows whole, then its own events; no line end at the very end.
    const std::string september_report = plain.out.substr(plain.out.find("\n\nGardora (Sept"));
    EXPECT_EQ(listed.out.compare(september, september_report.size(), september_report), 0);
    EXPECT_EQ(listed.out.compare(september + september_report.size(), heading.size(), heading), 0);
    EXPECT_NE(listed.out.back(), '\n');

    std::map<std::string, std::string> times; // title -> day(hh:mm)
    std::istringstream lines(august);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "  ") << line;
        int on_line = 0;
        for (size_t at = 0; at < line.size();) {
            const size_t close = line.find(") ", at);
            const size_t next = line.find("  ", close);
            ASSERT_NE(next, std::string::npos) << line;
            times[line.substr(close + 2, next - close - 2)] = line.substr(at, close + 1 - at);
            at = next + 2;
            on_line++;
        }
        EXPECT_LE(on_line, 3) << line;
        count += on_line;
    }
    EXPECT_EQ(count, 8) << august;
    ASSERT_EQ(times.count("Total solar eclipse"), 1u) << august;
    ASSERT_EQ(times.count("Partial lunar eclipse"), 1u) << august;
    // The report truncates to the minute: the shown minute is at most 3 before, 2 after.
    const int solar = month_minutes(times["Total solar eclipse"]) - month_minutes("12(20:46)");
    const int lunar = month_minutes(times["Partial lunar eclipse"]) - month_minutes("28(07:13)");
    EXPECT_TRUE(solar >= -4 && solar <= 3) << times["Total solar eclipse"];
    EXPECT_TRUE(lunar >= -4 && lunar <= 3) << times["Partial lunar eclipse"];
    for (const char *title : {"Perigee", "Apogee", "Ascending node", "Descending node",
                              "Northernmost declination", "Southernmost declination"})
        EXPECT_EQ(times.count(title), 1u) << title;

    // In Russian, the heading and titles are translated.
    ReportRun russian = gardora_report(with_almanac, EET, {"LC_ALL=ru_RU.UTF-8"});
    ASSERT_EQ(russian.status, 0) << russian.err;
    EXPECT_NE(russian.out.find("\n\nСобытия Луны: \n"), std::string::npos) << russian.out;
    EXPECT_NE(russian.out.find("Перигей"), std::string::npos);
}

} // namespace
