/*
 * Runs the gardora-report program as a child process and checks its text, ICS and JSON output
 * against each other and against fixed facts, in several time zones. Each ExportsTest case gets
 * its own temporary folder; export_to_file writes an export there with --output, and a Python
 * checker script from the source tree reads the file back into tab- or space-separated lines that
 * the tests parse. The timed runs of each export are compared with the text report's runs, turned
 * into seconds since 1970 by the C library under a temporarily set TZ, allowing for the text's
 * truncation to the minute and for wall-clock readings that a fall-back hour repeats. Other tests
 * cover stable event UIDs, alarms, several months in one run, option errors, what --output does
 * with what already stands under the name, a full or closed standard output, and the libraries the
 * program links.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report/report_process.h"

namespace
{

// A POSIX TZ rule string with a summer-time switch, so the cases that use it cross a change of
// offset.
const char *const EET = "EET-2EEST,M3.5.0/3,M10.5.0/4";
const char *const PYTHON = "/usr/bin/python3";
// The text report truncates to the minute; the exports keep the second.
const long long TRUNCATION_S = 60;

// Builds the four options every report needs, then appends more; for example (2009, 3, 0, 7) gives
// --year 2009 --month 3 --work 0 --plant 7.
std::vector<std::string> report_args(int year, int month, int work, int plant,
                                     std::vector<std::string> more = {})
{
    std::vector<std::string> args = {
        "--year", std::to_string(year), "--month", std::to_string(month),
        "--work", std::to_string(work), "--plant", std::to_string(plant)};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Fixture that gives each test a fresh temporary folder and removes it, with all it holds,
// afterwards.
class ExportsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // g_dir_make_tmp puts the folder in the system's temporary directory and returns a newly
        // allocated path, copied into folder and then freed.
        char *made = g_dir_make_tmp("gardora-exports-XXXXXX", NULL);
        ASSERT_NE(made, nullptr);
        folder = made;
        g_free(made);
    }
    void TearDown() override
    {
        // rm -rf rather than a single remove, because the tests leave files, folders, links, fifos
        // and sockets in the folder.
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // Lines that a checker script prints for file.
    std::vector<std::string> run_checker(const char *script, const std::string &file)
    {
        // GARDORA_SOURCE_DIR is a build-time macro; the scripts are run from the source tree, not
        // from the staged install.
        std::string path = std::string(GARDORA_SOURCE_DIR "/tests/report/") + script;
        const char *argv[] = {PYTHON, path.c_str(), file.c_str(), NULL};
        char *out = NULL, *err = NULL;
        int status = 0;
        GError *error = NULL;
        std::vector<std::string> lines;
        // With no working directory, environment or flags, python3 runs the script with file as
        // its one argument; stdout and stderr are captured whole.
        if (!g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, &out, &err,
                          &status, &error)) {
            // When the spawn itself fails, error is set and no output exists, so the test fails
            // and an empty list is returned.
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return lines;
        }
        // A script that exits non-zero fails the test, with its stderr shown, but its stdout is
        // still split into lines and returned.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << ": " << err;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        g_free(out);
        g_free(err);
        return lines;
    }

    // Writes the export to name inside the folder through --output and returns the path; a
    // successful export prints nothing to standard output, so both the status and the empty output
    // are checked here.
    std::string export_to_file(const std::vector<std::string> &args, const char *tz,
                               const std::string &name, const std::vector<std::string> &env = {})
    {
        std::string path = folder + "/" + name;
        std::vector<std::string> with_output = args;
        with_output.push_back("--output=" + path);
        ReportRun run = gardora_report(with_output, tz, env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        return path;
    }

    // Counts the names in the folder, which tests use to show that no temporary file is left
    // behind; a folder that cannot be opened counts as 0.
    int entry_count()
    {
        GDir *dir = g_dir_open(folder.c_str(), 0, NULL);
        int count = 0;
        while (dir && g_dir_read_name(dir))
            count++;
        if (dir)
            g_dir_close(dir);
        return count;
    }

    std::string folder;
};

// One line from ics_events.py: a kind of "timed" carries start and end as seconds, any other kind
// carries start and end dates as text.
struct IcsEvent {
    std::string uid, kind;
    long long start = 0, end = 0;     // timed events
    std::string start_date, end_date; // all-day events
    std::string summary, description;
};

// Splits each line at tabs into UID, kind-and-times, summary and an optional description; a line
// with fewer than three fields is skipped.
std::vector<IcsEvent> parse_events(const std::vector<std::string> &lines)
{
    std::vector<IcsEvent> events;
    for (const std::string &line : lines) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');)
            fields.push_back(field);
        if (fields.size() < 3)
            continue;
        IcsEvent event;
        event.uid = fields[0];
        std::istringstream when(fields[1]);
        // The second field holds the kind, then two values separated by spaces, read by the stream
        // according to the kind.
        when >> event.kind;
        if (event.kind == "timed")
            when >> event.start >> event.end;
        else
            when >> event.start_date >> event.end_date;
        event.summary = fields[2];
        event.description = fields.size() > 3 ? fields[3] : "";
        events.push_back(event);
    }
    return events;
}

// Seconds since 1970 of the wall-clock reading minutes after 00:00 of day 1 of the month in
// zone tz, by the C library; 0 minutes is local midnight opening the month.
long long local_month_start(int year, int month, const char *tz, long minutes = 0)
{
    // TZ is saved so it can be restored afterwards; an unset TZ is unset again rather than set to
    // an empty string, which the C library would read differently.
    const char *saved = g_getenv("TZ");
    std::string previous = saved ? saved : "";
    g_setenv("TZ", tz, TRUE);
    tzset();
    // Zeroing the struct leaves seconds at 0, so every result falls on a whole minute.
    struct tm midnight = {};
    midnight.tm_year = year - 1900;
    midnight.tm_mon = month - 1;
    // minutes are split into day, hour and minute; for example 1500 gives day 2, 01:00, and 44640
    // in a 31-day month gives day 32, which mktime carries into 00:00 on the next month's first
    // day.
    midnight.tm_mday = 1 + (int)(minutes / 1440);
    midnight.tm_hour = (int)(minutes % 1440 / 60);
    midnight.tm_min = (int)(minutes % 60);
    // -1 lets mktime decide whether summer time applies at that reading instead of assuming
    // either.
    midnight.tm_isdst = -1;
    long long start = (long long)mktime(&midnight);
    if (saved)
        g_setenv("TZ", previous.c_str(), TRUE);
    else
        g_unsetenv("TZ");
    tzset();
    return start;
}

// A half-open span of seconds since 1970, end excluded.
struct Span {
    long long start, end;
};

// The other instant at which the wall clock of zone tz reads as at t, in the hour that a
// fall-back night repeats; t itself for every other reading.
long long other_reading(long long t, const char *tz)
{
    const char *saved = g_getenv("TZ");
    std::string previous = saved ? saved : "";
    g_setenv("TZ", tz, TRUE);
    tzset();
    // Tries the instants one hour before and after t; if either shows the same day, hour and
    // minute, the clock went back by an hour there and that instant is the other reading.
    long long other = t;
    struct tm at, near;
    time_t when = (time_t)t;
    localtime_r(&when, &at);
    // Only a one-hour shift is tried, so a zone whose clock goes back by some other amount keeps t
    // as its answer.
    for (long long delta : {-3600LL, 3600LL}) {
        time_t shifted = (time_t)(t + delta);
        localtime_r(&shifted, &near);
        if (near.tm_mday == at.tm_mday && near.tm_hour == at.tm_hour && near.tm_min == at.tm_min)
            other = t + delta;
    }
    if (saved)
        g_setenv("TZ", previous.c_str(), TRUE);
    else
        g_unsetenv("TZ");
    tzset();
    return other;
}

// got lies within the report's truncation after the text's time expected (either instant of a
// reading in a repeated hour, which the text cannot tell apart).
void expect_after_text_time(long long got, long long expected, const char *tz,
                            const std::string &what)
{
    // Accepts got when it lies 0 to 59 seconds after expected; otherwise expected becomes the
    // other reading, so for example got 3630 seconds after the first instant of a repeated hour
    // passes as 30 seconds after the second.
    if (got - expected < 0 || got - expected >= TRUNCATION_S)
        expected = other_reading(expected, tz);
    EXPECT_GE(got - expected, 0) << what;
    EXPECT_LT(got - expected, TRUNCATION_S) << what;
}

// A class's runs of the text report as seconds since 1970: each time is the zone's wall clock,
// turned into UT by the C library; the month's final run, shown ending at 23:59 of the last
// day, ends at the next month's local midnight.
std::vector<Span> text_runs(const std::string &text, const char *heading, int year, int month,
                            const char *tz, int days)
{
    std::vector<Span> runs;
    // class_runs gives each run under heading as minutes since the month's start, from its first
    // to its last minute.
    for (const auto &r : class_runs(text, heading)) {
        // The last run of a month is shown ending at 23:59 of the last day, minute days*1440-1,
        // e.g. 44639 in a 31-day month; it is moved to days*1440, the next month's local midnight.
        int end_min = r.second == days * 1440 - 1 ? days * 1440 : r.second;
        runs.push_back({local_month_start(year, month, tz, r.first),
                        local_month_start(year, month, tz, end_min)});
    }
    return runs;
}

// The ICS file holds one timed event per favourable or most favourable run of the text report, at
// the same instants in UT, plus all-day moon events.
TEST_F(ExportsTest, IcsEventsAreTheTextReportsFavourableRunsInUtc)
{
    struct Case {
        const char *tz;
        // days is the length of the month, which text_runs needs to find the run shown ending at
        // the month's last minute.
        int year, month, days, work, plant;
    } cases[] = {
        {"UTC", 2009, 3, 31, 0, 7},
        {EET, 2009, 3, 31, 1, 10},
        {"EST5", 2024, 10, 31, 3, 0},
        {"MSK-3", 2010, 2, 28, 6, 0},
        {"America/New_York", 2025, 11, 30, 0, 7},
        {"Europe/Berlin", 2025, 10, 31, 2, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        std::vector<std::string> args = report_args(c.year, c.month, c.work, c.plant);
        // The plain text report of the same month and zone gives the runs the ICS export must
        // match.
        ReportRun text = gardora_report(args, c.tz);
        ASSERT_EQ(text.status, 0) << text.err;
        std::vector<std::string> ics_args = args;
        ics_args.insert(ics_args.end(), {"--format", "ics"});
        std::string file = export_to_file(ics_args, c.tz, "month.ics");
        std::vector<IcsEvent> events = parse_events(run_checker("ics_events.py", file));

        // Expected runs keyed by the summary prefix that names the class; the favourable heading
        // is matched on its own so it does not pick up the most favourable runs.
        std::map<std::string, std::vector<Span>> expected = {
            {"Gardora: most favourable for ",
             text_runs(text.out, "The Most Favourable periods", c.year, c.month, c.tz, c.days)},
            {"Gardora: favourable for ",
             text_runs(text.out, "Favourable periods", c.year, c.month, c.tz, c.days)},
        };
        std::map<std::string, std::vector<Span>> found;
        int moon_days = 0;
        for (const IcsEvent &e : events) {
            // All-day moon events are only counted; they have no text-report runs to compare with.
            if (e.kind == "day") {
                moon_days++;
                continue;
            }
            // The prefix runs up to and including " for "; a summary without it gives find npos,
            // and npos + 5 wraps to 4 in unsigned arithmetic, so such a prefix is its first four
            // characters and matches no expected key.
            std::string prefix = e.summary.substr(0, e.summary.find(" for ") + 5);
            found[prefix].push_back({e.start, e.end});
        }
        EXPECT_GE(moon_days, 1);
        for (auto &[prefix, runs] : expected) {
            std::vector<Span> &got = found[prefix];
            // Sorted by start so the comparison does not depend on the order of events in the
            // file.
            std::sort(got.begin(), got.end(),
                      [](const Span &a, const Span &b) { return a.start < b.start; });
            ASSERT_EQ(got.size(), runs.size()) << prefix << "\n" << text.out;
            for (size_t i = 0; i < runs.size(); i++) {
                const std::string what = prefix + std::to_string(i);
                expect_after_text_time(got[i].start, runs[i].start, c.tz, what);
                expect_after_text_time(got[i].end, runs[i].end, c.tz, what);
            }
        }
    }
}

// The UIDs of timed events only, which the tests compare across exports.
std::set<std::string> timed_uids(const std::vector<IcsEvent> &events)
{
    std::set<std::string> uids;
    for (const IcsEvent &e : events) {
        if (e.kind == "timed")
            uids.insert(e.uid);
    }
    return uids;
}

// Exporting the same month for the same work and plant twice gives the same UIDs, while exports
// for other works or plants share no UID with each other or with the first.
TEST_F(ExportsTest, UidsStayTheSameAcrossRunsAndDifferAcrossWorksAndPlants)
{
    auto uids_of = [&](int work, int plant, const std::string &name) {
        std::string file =
            export_to_file(report_args(2009, 5, work, plant, {"--format", "ics"}), "UTC", name);
        std::vector<IcsEvent> events = parse_events(run_checker("ics_events.py", file));
        std::set<std::string> all;
        for (const IcsEvent &e : events)
            all.insert(e.uid);
        // The set of all UIDs is as large as the event list only when no UID appears twice in one
        // file.
        EXPECT_EQ(all.size(), events.size()) << "a UID repeats within " << name;
        return timed_uids(events);
    };
    std::set<std::string> first = uids_of(0, 7, "a.ics");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(uids_of(0, 7, "b.ics"), first);
    std::vector<std::set<std::string>> others = {uids_of(0, 8, "c.ics"), uids_of(1, 7, "d.ics"),
                                                 uids_of(3, 7, "e.ics"), uids_of(5, 7, "f.ics")};
    // The first export is added to the list so the pairwise check also compares it with every
    // other work and plant.
    others.push_back(first);
    for (size_t i = 0; i < others.size(); i++) {
        // Every pair is checked once, j always after i; for five sets that is ten pairs.
        for (size_t j = i + 1; j < others.size(); j++) {
            std::vector<std::string> shared;
            std::set_intersection(others[i].begin(), others[i].end(), others[j].begin(),
                                  others[j].end(), std::back_inserter(shared));
            EXPECT_TRUE(shared.empty()) << i << " and " << j << " share " << shared[0];
        }
    }
}

// Minutes since 1970 of "YYYY-MM-DD HH:MM" read as UT.
long long utc_minutes(const std::string &text)
{
    int y, mo, d, h, mi;
    // A text that does not hold all five numbers gives -1, which differs from any published time
    // by far more than the tolerance.
    if (sscanf(text.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi) != 5)
        return -1;
    GDateTime *t = g_date_time_new_utc(y, mo, d, h, mi, 0);
    long long minutes = g_date_time_to_unix(t) / 60;
    g_date_time_unref(t);
    return minutes;
}

// Exports twelve months from July 2009 under a Russian locale and checks how many full and new
// moons there are, that the timed stretches are in order without overlap, and that four moon times
// match published minutes.
TEST_F(ExportsTest, AYearAcrossTheYearEndImportsWithEveryNewAndFullMoon)
{
    // From July 2009 to June 2010 in Russian: 13 full moons (two in December 2009) and 12 new
    // moons. Times from the US Naval Observatory's phases of the Moon, to the minute.
    std::string file =
        export_to_file(report_args(2009, 7, 3, 0, {"--format", "ics", "--months", "12"}), "UTC",
                       "year.ics", {"LC_ALL=ru_RU.UTF-8"});
    std::vector<IcsEvent> events = parse_events(run_checker("ics_events.py", file));
    int full = 0, fresh = 0;
    std::map<std::string, std::string> moon_times; // date -> description
    long long previous_end = 0;
    for (const IcsEvent &e : events) {
        if (e.kind == "day") {
            // The summary comparisons give 1 or 0, so each moon event adds to at most one counter.
            full += e.summary == "Полнолуние";
            fresh += e.summary == "Новолуние";
            // Keyed by the event's start date as YYYYMMDD text, the form the published table below
            // uses.
            moon_times[e.start_date] = e.description;
            continue;
        }
        EXPECT_EQ(e.summary.rfind("Гардора: ", 0), 0u) << e.summary;
        EXPECT_NE(e.summary.find("Прополка"), std::string::npos) << e.summary;
        // previous_end starts at 0, so the first stretch always passes; after that each stretch
        // must start no earlier than the previous one ended.
        EXPECT_GE(e.start, previous_end) << "stretches overlap at " << e.uid;
        EXPECT_GT(e.end, e.start);
        previous_end = e.end;
    }
    EXPECT_EQ(full, 13);
    EXPECT_EQ(fresh, 12);
    // The last stretch must end no earlier than three days before the given instant, so the twelve
    // months really reach their final month.
    EXPECT_GE(previous_end, 1277856000 - 3 * 86400) << "the stretches reach into June 2010";
    struct Published {
        const char *date, *time;
    } published[] = {
        {"20091202", "2009-12-02 07:30"},
        {"20091231", "2009-12-31 19:13"},
        {"20100115", "2010-01-15 07:11"},
        {"20100626", "2010-06-26 11:30"},
    };
    // The export's minute may differ by up to two minutes from the published minute, in either
    // direction.
    const long long tolerance_min = 2;
    for (const Published &p : published) {
        ASSERT_EQ(moon_times.count(p.date), 1u) << p.date;
        const std::string &description = moon_times[p.date];
        // The time follows ": " in the description; utc_minutes stops after the minutes, so the
        // "(UTC+00:00)" after them is not read there but checked separately below.
        size_t at = description.find(": ");
        ASSERT_NE(at, std::string::npos) << description;
        long long shown = utc_minutes(description.substr(at + 2));
        EXPECT_LE(llabs(shown - utc_minutes(p.time)), tolerance_min) << description;
        EXPECT_NE(description.find("(UTC+00:00)"), std::string::npos) << description;
    }
}

// A timed event that begins where the one before it ends has no alarm; every other event begins a
// run and has exactly one, set remind minutes before it; a stretch that runs into the next month
// is a single event.
TEST_F(ExportsTest, RemindRingsOnceAtTheStartOfEveryFavourableRun)
{
    // Seasons in several zones, read back by python3-icalendar. A timed event that begins where
    // the one before it ends continues a favourable run (most favourable into favourable or
    // back) and has no alarm; every other one begins a run and has exactly one, remind minutes
    // before it. A stretch that runs on into the next month is one event.
    struct Season {
        const char *tz;
        int year, month, months, work, plant, remind_min;
    } seasons[] = {
        {"Europe/Berlin", 2027, 3, 8, 0, 7, 120}, // carrot sowing
        {"UTC", 2027, 1, 24, 0, 7, 90},
        {EET, 2026, 9, 12, 3, 0, 30},                   // weeding
        {"America/New_York", 2026, 10, 6, 1, 0, 0},     // tomato harvest, across the year end
        {"Australia/Sydney", 2027, 3, 10, 5, 0, 10080}, // watering
    };
    int continuing_total = 0, seams_total = 0;
    for (const Season &season : seasons) {
        SCOPED_TRACE(std::string(season.tz) + " " + std::to_string(season.year) + "-" +
                     std::to_string(season.month));
        std::vector<std::string> plain =
            report_args(season.year, season.month, season.work, season.plant,
                        {"--format", "ics", "--months", std::to_string(season.months)});
        std::vector<std::string> reminded = plain;
        reminded.insert(reminded.end(), {"--remind", std::to_string(season.remind_min)});
        // ics_runs.py prints start, end and, for each alarm, its trigger; two tabs mean three
        // fields, so the export without --remind has no alarm anywhere.
        for (const std::string &line :
             run_checker("ics_runs.py", export_to_file(plain, season.tz, "plain.ics")))
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << "an alarm without --remind";

        std::vector<std::string> rows =
            run_checker("ics_runs.py", export_to_file(reminded, season.tz, "reminded.ics"));
        // More than four rows, so each season holds enough runs for the continuation and alarm
        // checks to mean something.
        ASSERT_GT(rows.size(), 4u);
        long long run_end = 0;
        int runs = 0, alarms = 0;
        for (const std::string &row : rows) {
            SCOPED_TRACE(row);
            std::vector<std::string> fields;
            std::istringstream stream(row);
            for (std::string field; std::getline(stream, field, '\t');)
                fields.push_back(field);
            ASSERT_GE(fields.size(), 3u);
            const long long start = std::stoll(fields[0]), end = std::stoll(fields[1]);
            ASSERT_GE(start, run_end) << "stretches overlap";
            // A gap of at most one second from the previous end counts as a continuation; run_end
            // is 0 before the first row, so the first row always starts a run.
            const bool continues = run_end != 0 && start - run_end <= 1;
            if (continues) {
                continuing_total++;
                EXPECT_EQ(fields.size(), 3u) << "an alarm inside a favourable run";
            } else {
                runs++;
                ASSERT_EQ(fields.size(), 4u) << "a run without exactly one alarm";
                // The trigger is printed in seconds; for example a remind of 120 minutes gives
                // -7200.
                EXPECT_EQ(fields[3], std::to_string(-60LL * season.remind_min));
            }
            // A stretch across the seam of two months is one event, with one alarm at most.
            const time_t first = (time_t)start, last = (time_t)end - 1;
            struct tm first_local, last_local;
            // TZ is set for each row so localtime_r reads the season's zone; it is unset once,
            // after all the seasons.
            g_setenv("TZ", season.tz, TRUE);
            tzset();
            localtime_r(&first, &first_local);
            localtime_r(&last, &last_local);
            if (first_local.tm_mon != last_local.tm_mon)
                seams_total++;
            alarms += (int)fields.size() - 3;
            run_end = end;
        }
        // Continuations add no alarm and each run start adds exactly one, so alarms and runs must
        // match.
        EXPECT_EQ(alarms, runs);
    }
    g_unsetenv("TZ");
    tzset();
    // The totals span all seasons, so the continuation and month-seam checks above were really
    // exercised.
    EXPECT_GT(continuing_total, 10) << "the seasons hold no run of several stretches";
    EXPECT_GT(seams_total, 0) << "no stretch crosses the seam of two months";

    // The trigger is written in the minutes given, the action as a display.
    std::string file = folder + "/reminded.ics";
    char *text = NULL;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &text, NULL, NULL));
    std::string ics = text;
    g_free(text);
    EXPECT_NE(ics.find("TRIGGER:-PT10080M\r\n"), std::string::npos) << "the trigger in minutes";
    EXPECT_NE(ics.find("ACTION:DISPLAY\r\n"), std::string::npos);
}

// The JSON export's runs of all five classes, its month start and the UTC offsets it names agree
// with the text report for the same month and zone.
TEST_F(ExportsTest, JsonAgreesWithTheTextReportInSeveralZones)
{
    const char *const CLASSES[][2] = {
        {"most_favourable", "The Most Favourable periods"},
        {"favourable", "Favourable periods"},
        {"neutral", "Neutral periods"},
        {"unsuccessful", "Unsuccessful periods"},
        {"most_unsuccessful", "The most unsuccessful periods"},
    };
    struct Case {
        const char *tz;
        int year, month, days, work, plant;
        // The offsets the JSON must name for the month; a month with a change of summer time has
        // two, for example +02:00 and +03:00 for March 2009 under the EET rule.
        std::set<std::string> offsets;
    } cases[] = {
        {"UTC", 2009, 3, 31, 0, 7, {"+00:00"}},
        {EET, 2009, 3, 31, 0, 7, {"+02:00", "+03:00"}},
        {EET, 2011, 7, 31, 2, 30, {"+03:00"}},
        {"EST5EDT,M3.2.0,M11.1.0", 2024, 11, 30, 5, 0, {"-04:00", "-05:00"}},
        {"MSK-3", 2000, 2, 29, 7, 0, {"+03:00"}},
        {"America/New_York", 2025, 3, 31, 0, 7, {"-05:00", "-04:00"}},
        {"Europe/Berlin", 2025, 10, 31, 1, 10, {"+02:00", "+01:00"}},
        {"Australia/Lord_Howe", 2025, 4, 30, 0, 7, {"+11:00", "+10:30"}},
        {"Europe/Moscow", 2009, 7, 31, 0, 7, {"+04:00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        std::vector<std::string> args = report_args(c.year, c.month, c.work, c.plant);
        ReportRun text = gardora_report(args, c.tz);
        ASSERT_EQ(text.status, 0) << text.err;
        args.insert(args.end(), {"--format", "json"});
        std::vector<std::string> lines =
            run_checker("json_runs.py", export_to_file(args, c.tz, "month.json"));
        // The month's start as the JSON must give it: local midnight opening the month, in seconds
        // since 1970.
        long long start = local_month_start(c.year, c.month, c.tz);
        std::map<std::string, std::vector<Span>> found;
        std::set<std::string> offsets;
        for (const std::string &line : lines) {
            // Buffer sizes leave room for the widths in the formats, %31s and %15s plus the
            // terminating null.
            char kind[16], cls[32], offset[16];
            int y, m;
            long long s, e;
            // json_runs.py prints three kinds of line: "run" with year, month, class and span,
            // "month" with year, month and span, and "offset" with one UTC offset; anything else
            // fails the test.
            if (sscanf(line.c_str(), "run %d %d %31s %lld %lld", &y, &m, cls, &s, &e) == 5)
                found[cls].push_back({s, e});
            else if (sscanf(line.c_str(), "month %d %d %lld %lld", &y, &m, &s, &e) == 4)
                EXPECT_EQ(s, start) << line;
            else if (sscanf(line.c_str(), "offset %15s", offset) == 1)
                offsets.insert(offset);
            else
                ADD_FAILURE() << "unexpected line " << line << kind;
        }
        EXPECT_EQ(offsets, c.offsets);
        // Each class's JSON key is compared with the runs under its text-report heading.
        for (const auto &cls : CLASSES) {
            std::vector<Span> expected =
                text_runs(text.out, cls[1], c.year, c.month, c.tz, c.days);
            std::vector<Span> &got = found[cls[0]];
            ASSERT_EQ(got.size(), expected.size()) << cls[0] << "\n" << text.out;
            for (size_t i = 0; i < got.size(); i++) {
                const std::string what = cls[0] + std::to_string(i);
                expect_after_text_time(got[i].start, expected[i].start, c.tz, what);
                expect_after_text_time(got[i].end, expected[i].end, c.tz, what);
            }
        }
    }
}

// Two months in one text report are the two single-month reports joined by two newlines.
TEST_F(ExportsTest, SeveralTextMonthsAreTheSingleReportsOneAfterTheOther)
{
    ReportRun both = gardora_report(report_args(2009, 12, 0, 7, {"--months", "2"}));
    ReportRun december = gardora_report(report_args(2009, 12, 0, 7));
    ReportRun january = gardora_report(report_args(2010, 1, 0, 7));
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, december.out + "\n\n" + january.out);
}

// The file written by --output is byte for byte what the same request prints to standard output.
TEST_F(ExportsTest, OutputFileHoldsWhatStandardOutputShowsAndNothingElse)
{
    std::vector<std::string> args = report_args(2012, 2, 4, 0, {"--format", "json"});
    ReportRun printed = gardora_report(args);
    ASSERT_EQ(printed.status, 0);
    std::string file = export_to_file(args, "UTC", "out.json");
    char *written = NULL;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &written, NULL, NULL));
    EXPECT_EQ(std::string(written), printed.out);
    g_free(written);
    // Only out.json may remain in the folder.
    EXPECT_EQ(entry_count(), 1) << "no temporary file stays behind";
}

// Each bad option or unwritable output gives a single line of error and creates nothing; an
// existing file under the name passed with a bad --months keeps its contents.
TEST_F(ExportsTest, BadExportOptionsGiveOneLineAndLeaveNoFile)
{
    // An existing file that a later failing case names as output, and a folder named like an ICS
    // file, which cannot be written as one.
    ASSERT_TRUE(g_file_set_contents((folder + "/keep.ics").c_str(), "old", -1, NULL));
    ASSERT_EQ(g_mkdir((folder + "/dir.ics").c_str(), 0700), 0);
    struct Case {
        std::vector<std::string> more;
        std::string names;
    } cases[] = {
        {{"--format", "xml"}, "unknown format 'xml'; --format needs text, ics or json"},
        {{"--format"}, "--format needs text, ics or json"},
        {{"--months", "0"}, "--months needs the number of months, a whole number from 1 to 24"},
        {{"--months=25", "--format", "ics"}, "--months needs the number of months"},
        {{"--format", "ics", "--remind", "-5"}, "--remind needs the minutes before"},
        {{"--format", "ics", "--remind", "10081"}, "--remind needs the minutes before"},
        {{"--remind", "30"}, "--remind needs --format ics"},
        {{"--format", "json", "--remind=30"}, "--remind needs --format ics"},
        {{"--output"}, "--output needs a file name"},
        {{"--format", "ics", "--output", folder + "/missing/x.ics"},
         "cannot write '" + folder + "/missing/x.ics': No such file or directory"},
        {{"--format", "ics", "--output", folder + "/dir.ics"},
         "cannot write '" + folder + "/dir.ics': Is a directory"},
        {{"--format", "ics", "--output", folder + "/keep.ics", "--months", "x"}, "--months"},
    };
    for (const Case &c : cases) {
        ReportRun run = gardora_report(report_args(2009, 3, 0, 7, c.more));
        std::string shown;
        for (const std::string &a : c.more)
            shown += a + " ";
        // A write failure gives status 2 and exactly this text on stderr; every other case is
        // checked by is_usage_error with the text it must name.
        if (c.names.rfind("cannot write '", 0) == 0) {
            EXPECT_EQ(run.status, 2) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.err, "gardora-report: " + c.names + "\n") << shown;
        } else {
            EXPECT_TRUE(is_usage_error(run, c.names)) << shown;
        }
    }
    // Only keep.ics and dir.ics are left: no failing case created a file.
    EXPECT_EQ(entry_count(), 2);
    char *kept = NULL;
    ASSERT_TRUE(g_file_get_contents((folder + "/keep.ics").c_str(), &kept, NULL, NULL));
    EXPECT_STREQ(kept, "old");
    g_free(kept);
}

// The calendar's name is text: its commas are escaped and a long name is folded, so that a
// reader gets it back whole.
TEST_F(ExportsTest, CalendarNameKeepsItsComma)
{
    // The second case's name is in a Russian locale and long enough that the exported line must be
    // folded; the checker must still read it back whole.
    struct Case {
        int work, plant;
        std::vector<std::string> env;
        const char *name;
    } cases[] = {
        {0, 7, {}, "Gardora: Plant/replant, carrot"},
        {1, 4, {"LC_ALL=ru_RU.UTF-8"},
         "\u0413\u0430\u0440\u0434\u043e\u0440\u0430: \u0421\u0431\u043e\u0440 "
         "\u0443\u0440\u043e\u0436\u0430\u044f (\u043d\u0430 \u0435\u0434\u0443), "
         "\u0441\u0432\u0451\u043a\u043b\u0430 (\u043d\u0430 "
         "\u043a\u043e\u0440\u043d\u0435\u043f\u043b\u043e\u0434\u044b)"},
    };
    for (const Case &c : cases) {
        std::string file = export_to_file(report_args(2009, 3, c.work, c.plant, {"--format", "ics"}),
                                          "UTC", "named.ics", c.env);
        std::vector<std::string> name = run_checker("ics_name.py", file);
        ASSERT_EQ(name.size(), 1u);
        EXPECT_EQ(name[0], c.name);
    }
    std::string file = export_to_file(report_args(2009, 3, 0, 7, {"--format", "ics"}), "UTC",
                                      "named.ics");
    char *text = NULL;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &text, NULL, NULL));
    // In the raw file the comma is escaped with a backslash and lines end in CRLF; the short name
    // fits on one line here, so the whole property can be matched.
    EXPECT_NE(strstr(text, "\r\nX-WR-CALNAME:Gardora: Plant/replant\\, carrot\r\n"), nullptr);
    g_free(text);
}

// What --output does with what already stands under the name: a regular file is replaced and
// keeps its mode, a symbolic link is written through, anything else is refused untouched.
TEST_F(ExportsTest, OutputTargetsOtherThanRegularFilesAreRefused)
{
    std::vector<std::string> args = report_args(2009, 3, 0, 7, {"--format", "ics"});
    // The JSON printed to standard output is the reference every written file must hold.
    ReportRun printed = gardora_report(report_args(2009, 3, 0, 7, {"--format", "json"}));
    ASSERT_EQ(printed.status, 0) << printed.err;
    // A file that cannot be read gives "", which never equals the reference output.
    auto read = [](const std::string &path) {
        char *text = NULL;
        std::string result = g_file_get_contents(path.c_str(), &text, NULL, NULL) ? text : "";
        g_free(text);
        return result;
    };
    // lstat reads the name itself, so a symbolic link shows as a link; a missing name gives 0.
    auto mode_of = [](const std::string &path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_mode : (mode_t)0;
    };

    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    // Binding a Unix socket creates a socket file under the name; the socket stays open until
    // after the runs.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string socket_path = folder + "/socket";
    // The path must fit sun_path with its terminating null.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(sock, (struct sockaddr *)&address, sizeof address), 0);
    ASSERT_EQ(g_mkdir((folder + "/real").c_str(), 0700), 0);
    ASSERT_TRUE(g_file_set_contents((folder + "/real/target.json").c_str(), "old", -1, NULL));
    ASSERT_EQ(chmod((folder + "/real/target.json").c_str(), 0640), 0);
    // The link's target is relative, so it is resolved from the folder holding the link.
    ASSERT_EQ(symlink("real/target.json", (folder + "/link.json").c_str()), 0);
    ASSERT_TRUE(g_file_set_contents((folder + "/private.json").c_str(), "old", -1, NULL));
    ASSERT_EQ(chmod((folder + "/private.json").c_str(), 0600), 0);
    std::string device = "/dev/null";
    // Only root can make a device node in the folder; otherwise /dev/null stands in as the
    // character device case.
    if (geteuid() == 0) {
        device = folder + "/device";
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    // A base name of 250 characters, 245 plus ".json", close to the 255-byte name limit of common
    // file systems, must still be written.
    std::string long_name = folder + "/" + std::string(245, 'n') + ".json";

    struct Case {
        std::string name;
        bool written;
        // The file type expected under the name after the run: a link stays a link, a regular file
        // stays regular.
        mode_t type;      // the file type that stays under the name
        // 0 means the mode is not checked, as for the long name, which is created fresh.
        mode_t file_mode; // of the file written, when written
        std::string written_at;
    } cases[] = {
        {folder + "/fifo", false, S_IFIFO, 0, ""},
        {folder + "/socket", false, S_IFSOCK, 0, ""},
        {device, false, S_IFCHR, 0, ""},
        {folder + "/link.json", true, S_IFLNK, 0640, folder + "/real/target.json"},
        {folder + "/private.json", true, S_IFREG, 0600, folder + "/private.json"},
        {long_name, true, S_IFREG, 0, long_name},
    };
    for (const Case &c : cases) {
        std::vector<std::string> with_output = report_args(2009, 3, 0, 7, {"--format", "json"});
        with_output.push_back("--output=" + c.name);
        ReportRun run = gardora_report(with_output);
        const std::string shown = c.name.substr(folder.size());
        // Whatever happens, the name keeps its file type, so a link is written through and not
        // replaced.
        EXPECT_EQ(mode_of(c.name) & S_IFMT, c.type) << shown;
        EXPECT_EQ(run.out, "") << shown;
        if (c.written) {
            EXPECT_EQ(run.status, 0) << shown << ": " << run.err;
            EXPECT_EQ(read(c.written_at), printed.out) << shown;
            // The written file keeps the mode it had before, 0640 through the link and 0600 for
            // the private file.
            if (c.file_mode) {
                EXPECT_EQ(mode_of(c.written_at) & 07777, c.file_mode) << shown;
            }
        } else {
            EXPECT_EQ(run.status, 2) << shown;
            EXPECT_EQ(run.err, "gardora-report: cannot write '" + c.name +
                                   "': not a regular file\n")
                << shown;
        }
    }
    // Closed only after all runs, so the socket file stayed bound while its case ran.
    close(sock);
    // Nothing but the names made above: no temporary file stays behind.
    EXPECT_EQ(entry_count(), geteuid() == 0 ? 7 : 6);
}

// A full or closed standard output is said, not only signalled by the status: for the report
// as for help, the version and the lists.
TEST(ReportProgramTest, FullOrClosedStandardOutputIsReported)
{
    // Writing to /dev/full fails for lack of space; ">&-" closes standard output, so writing to it
    // fails with a bad file descriptor.
    struct Case {
        const char *redirection;
        const char *reason;
    } outputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    // The same error is expected for a report and for help, version and both lists.
    const char *requests[] = {"--year 2009 --month 3 --work 0 --plant 7", "--help", "--version",
                              "--list-works", "--list-plants"};
    for (const Case &c : outputs) {
        for (const char *request : requests) {
            // The program's path is passed as $0 after the script; LC_ALL=C keeps the system's
            // error text in English, as the expected messages are.
            char *script = g_strdup_printf("export LC_ALL=C; exec \"$0\" %s %s", request,
                                           c.redirection);
            const char *argv[] = {"/bin/sh", "-c", script, GARDORA_STAGE_DIR "/bin/gardora-report",
                                  NULL};
            char *err = NULL;
            int status = 0;
            ASSERT_TRUE(g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, NULL,
                                     &err, &status, NULL));
            // Each request must exit with status 2 and name the cause on stderr.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << script;
            EXPECT_EQ(std::string(err),
                      std::string("gardora-report: cannot write standard output: ") + c.reason +
                          "\n")
                << script;
            g_free(err);
            g_free(script);
        }
    }
}

// ldd lists the shared libraries the staged program loads: GLib must be among them, and none of
// the graphical toolkit or X libraries.
TEST(ReportProgramTest, LinksNoGtkAndNoX11)
{
    const char *argv[] = {"ldd", GARDORA_STAGE_DIR "/bin/gardora-report", NULL};
    char *out = NULL;
    int status = 0;
    ASSERT_TRUE(g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, &out, NULL,
                             &status, NULL));
    std::string libraries = out;
    g_free(out);
    EXPECT_NE(libraries.find("libglib-2.0"), std::string::npos) << libraries;
    for (const char *name : {"libgtk", "libgdk", "libX11", "libxcb", "libpango", "libcairo"})
        EXPECT_EQ(libraries.find(name), std::string::npos) << name << " in\n" << libraries;
}

} // namespace
