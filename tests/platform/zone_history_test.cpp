#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/time_zone.h"

namespace
{

// Restores the process's TZ after each test.
class ZoneHistory : public testing::Test
{
  protected:
    void SetUp() override { saved_tz_ = g_strdup(g_getenv("TZ")); }
    void TearDown() override
    {
        if (saved_tz_)
            g_setenv("TZ", saved_tz_, TRUE);
        else
            g_unsetenv("TZ");
        tzset();
        g_free(saved_tz_);
    }
    char *saved_tz_ = nullptr;
};

int64_t unix_utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    GDateTime *t = g_date_time_new_utc(year, month, day, hour, minute, second);
    const int64_t seconds = g_date_time_to_unix(t);
    g_date_time_unref(t);
    return seconds;
}

struct PublishedOffset {
    const char *zone;
    int64_t unix_seconds;
    long offset_s;
    const char *what;
};

// Offsets and transition times as the tz database publishes them (zic sources europe,
// northamerica, australasia); each change is checked at its first second and the one before.
const PublishedOffset PUBLISHED[] = {
    {"Europe/Berlin", unix_utc(2025, 3, 30, 0, 59, 59), 3600, "Berlin before 02:00 CET"},
    {"Europe/Berlin", unix_utc(2025, 3, 30, 1), 7200, "Berlin summer from 01:00 UT"},
    {"Europe/Berlin", unix_utc(2025, 10, 26, 0, 59, 59), 7200, "Berlin before 03:00 CEST"},
    {"Europe/Berlin", unix_utc(2025, 10, 26, 1), 3600, "Berlin winter from 01:00 UT"},
    {"America/New_York", unix_utc(2025, 3, 9, 6, 59, 59), -18000, "New York before 02:00 EST"},
    {"America/New_York", unix_utc(2025, 3, 9, 7), -14400, "New York EDT from 07:00 UT"},
    {"America/New_York", unix_utc(2025, 11, 2, 5, 59, 59), -14400, "New York before 02:00 EDT"},
    {"America/New_York", unix_utc(2025, 11, 2, 6), -18000, "New York EST from 06:00 UT"},
    {"America/New_York", unix_utc(2025, 11, 5, 13, 19), -18000, "New York full moon"},
    {"Australia/Sydney", unix_utc(2025, 4, 5, 15, 59, 59), 39600, "Sydney before 03:00 AEDT"},
    {"Australia/Sydney", unix_utc(2025, 4, 5, 16), 36000, "Sydney AEST from 16:00 UT"},
    {"Australia/Sydney", unix_utc(2025, 10, 4, 16), 39600, "Sydney AEDT from 16:00 UT"},
    {"Australia/Lord_Howe", unix_utc(2025, 4, 5, 14, 59, 59), 39600, "Lord Howe before 02:00"},
    {"Australia/Lord_Howe", unix_utc(2025, 4, 5, 15), 37800, "Lord Howe half an hour back"},
    {"Australia/Lord_Howe", unix_utc(2025, 10, 4, 15, 30), 39600, "Lord Howe half an hour on"},
    {"Europe/Moscow", unix_utc(2009, 7, 1, 12), 14400, "Moscow summer 2009 UTC+4"},
    {"Europe/Moscow", unix_utc(2009, 12, 1, 12), 10800, "Moscow winter 2009 UTC+3"},
    {"Europe/Moscow", unix_utc(2012, 7, 1, 12), 14400, "Moscow all year UTC+4 in 2012"},
    {"Europe/Moscow", unix_utc(2015, 7, 1, 12), 10800, "Moscow UTC+3 since 2014"},
    {"Europe/Berlin", unix_utc(1947, 5, 20, 12), 10800, "Berlin midsummer time 1947"},
    {"America/Sao_Paulo", unix_utc(2018, 1, 1, 12), -7200, "Sao Paulo summer 2018"},
    {"America/Sao_Paulo", unix_utc(2025, 1, 1, 12), -10800, "Sao Paulo without summer time"},
    {"Asia/Kolkata", unix_utc(2025, 7, 1, 12), 19800, "Kolkata +05:30"},
    {"<+03>-3", unix_utc(2025, 7, 1, 12), 10800, "a rule without summer time"},
    {"EET-2EEST,M3.5.0/3,M10.5.0/4", unix_utc(2009, 3, 29, 0, 59, 59), 7200, "rule, winter"},
    {"EET-2EEST,M3.5.0/3,M10.5.0/4", unix_utc(2009, 3, 29, 1), 10800, "rule, at 03:00 EET"},
    // Day-of-year forms: Jn counts 1..365 without 29 February, n counts 0..365 with it.
    {"XST-2XDT,J60/2,J300/2", unix_utc(2024, 3, 1, 0), 10800, "Jn: 1 March 2024 02:00"},
    {"XST-2XDT,J60/2,J300/2", unix_utc(2024, 2, 29, 23, 59, 59), 7200, "Jn: 29 February"},
    {"XST-2XDT,59/2,300/2", unix_utc(2024, 2, 29, 0), 10800, "n: day 59 of 2024"},
    {"XST-2XDT,59/2,300/2", unix_utc(2024, 2, 28, 23, 59, 59), 7200, "n: day 58 of 2024"},
};

TEST_F(ZoneHistory, MatchesPublishedOffsetsAndTransitionTimes)
{
    for (const PublishedOffset &c : PUBLISHED) {
        g_setenv("TZ", c.zone, TRUE);
        EXPECT_EQ(zone_utc_offset_seconds(c.unix_seconds), c.offset_s) << c.what;
    }
}

struct ZoneYears {
    const char *zone;
    int first_year, last_year;
};

// The zone's offset every three hours and at every change, from another reader of the
// system's zone database: Python's zoneinfo.
TEST_F(ZoneHistory, AgreesWithPythonZoneinfoEveryThreeHoursAndAtEveryChange)
{
    const ZoneYears cases[] = {
        {"Europe/Berlin", 2024, 2026},    {"America/New_York", 2024, 2026},
        {"Australia/Sydney", 2024, 2025}, {"Australia/Lord_Howe", 2024, 2025},
        {"Europe/Moscow", 2009, 2015},    {"America/Santiago", 2022, 2023},
        {"Asia/Tehran", 2021, 2023},      {"Africa/Casablanca", 2023, 2024},
        {"Europe/Dublin", 2025, 2025},
    };
    const std::string script = GARDORA_SOURCE_DIR "/tests/platform/zone_offsets.py";
    for (const ZoneYears &c : cases) {
        const std::string first = std::to_string(c.first_year), last = std::to_string(c.last_year);
        const char *argv[] = {"/usr/bin/python3", script.c_str(), c.zone, first.c_str(),
                              last.c_str(), NULL};
        char *out = NULL;
        int status = -1;
        ASSERT_TRUE(g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, &out,
                                 NULL, &status, NULL))
            << c.zone;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.zone;
        g_setenv("TZ", c.zone, TRUE);
        std::istringstream lines(out);
        g_free(out);
        std::string kind;
        int samples = 0, changes = 0;
        while (lines >> kind) {
            int64_t t = 0;
            long offset = 0, before = 0;
            if (kind == "at") {
                lines >> t >> offset;
                samples++;
                EXPECT_EQ(zone_utc_offset_seconds(t), offset) << c.zone << " at " << t;
            } else {
                lines >> t >> before >> offset;
                changes++;
                EXPECT_EQ(zone_utc_offset_seconds(t - 1), before) << c.zone << " before " << t;
                EXPECT_EQ(zone_utc_offset_seconds(t), offset) << c.zone << " change at " << t;
            }
        }
        EXPECT_GT(samples, 2900 * (c.last_year - c.first_year + 1)) << c.zone;
        EXPECT_GT(changes, 0) << c.zone;
    }
}

// A zone setting that names a FIFO or a folder is replaced by Universal Time before anything
// opens it; reading offsets then answers at once. Each case runs in a child ended if it hangs.
TEST_F(ZoneHistory, NeverWaitsOnAZonePathThatIsNotARegularFile)
{
    char *dir = g_dir_make_tmp("tzfifo-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    const std::string folder = dir;
    g_free(dir);
    const std::string fifo = folder + "/Fifo_Zone";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string relative = ":Fifo_Zone";
    for (const std::string &tz : {fifo, std::string(":") + fifo, relative, folder}) {
        pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            g_setenv("TZDIR", folder.c_str(), TRUE);
            g_setenv("TZ", tz.c_str(), TRUE);
            const bool kept = time_zone_make_safe();
            const long offset = zone_utc_offset_seconds(unix_utc(2025, 7, 1, 12));
            time_t now = time(NULL);
            struct tm local;
            localtime(&now); // the C library's own reading of TZ
            localtime_r(&now, &local);
            _exit(!kept && offset == 0 && strcmp(g_getenv("TZ"), "UTC0") == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << tz << ": hung";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << tz;
    }
    // A regular zone file, a rule and an empty setting are kept.
    for (const char *tz : {"Europe/Berlin", "/usr/share/zoneinfo/Asia/Tokyo", "<+03>-3", ""}) {
        g_setenv("TZ", tz, TRUE);
        EXPECT_TRUE(time_zone_make_safe()) << tz;
        EXPECT_STREQ(g_getenv("TZ"), tz);
    }
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

} // namespace
