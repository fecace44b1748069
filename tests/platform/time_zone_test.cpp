#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/time_zone.h"

namespace
{

// Sets TZ and TZDIR for one test and restores them after it.
class ZoneReader : public testing::Test
{
  protected:
    void SetUp() override
    {
        saved_tz_ = g_strdup(g_getenv("TZ"));
        saved_tzdir_ = g_strdup(g_getenv("TZDIR"));
        g_unsetenv("TZDIR");
    }
    void TearDown() override
    {
        restore("TZ", saved_tz_);
        restore("TZDIR", saved_tzdir_);
        tzset();
        g_free(saved_tz_);
        g_free(saved_tzdir_);
    }
    static void restore(const char *name, const char *value)
    {
        if (value)
            g_setenv(name, value, TRUE);
        else
            g_unsetenv(name);
    }
    static void use_tz(const char *tz)
    {
        g_setenv("TZ", tz, TRUE);
        tzset();
    }
    char *saved_tz_ = nullptr;
    char *saved_tzdir_ = nullptr;
};

// The C library's own reading of the zone setting: another reader of the same zone files and
// rules.
long c_library_offset(int64_t t)
{
    const time_t when = (time_t)t;
    struct tm local;
    return localtime_r(&when, &local) ? local.tm_gmtoff : 0;
}

int64_t unix_utc(int year, int month, int day, int hour = 0)
{
    GDateTime *t = g_date_time_new_utc(year, month, day, hour, 0, 0);
    const int64_t seconds = g_date_time_to_unix(t);
    g_date_time_unref(t);
    return seconds;
}

// The first instant at which the clock reads reading or later must read it, and no instant
// of the day before it may: within each stretch of one offset the clock reads the most just
// before the stretch ends (a fall-back can read the date before first - 1).
void expect_first_at_clock(int64_t reading, const std::string &what)
{
    const int64_t first = zone_first_instant_at_clock(reading);
    EXPECT_GE(first + zone_utc_offset_seconds(first), reading) << what;
    for (int64_t t = first - 26 * 3600; t < first;) {
        const int64_t end = std::min(zone_next_change(t), first);
        ASSERT_GT(end, t) << what;
        EXPECT_LT(end - 1 + zone_utc_offset_seconds(end - 1), reading) << what << " at " << end;
        t = end;
    }
}

// POSIX rules in $TZ: every form of date (week of a month, Jn, n), negative and late change
// times, a southern and a permanent summer time, offsets beyond a day, a colon before a rule.
TEST_F(ZoneReader, RulesAgreeWithTheCLibraryEverySixHours)
{
    const char *const rules[] = {
        "EET-2EEST,M3.5.0/3,M10.5.0/4",
        "<+03>-3",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
        "IST-1GMT0,M10.5.0,M3.5.0/1",
        "NPT-5:45",
        "LHST-10:30LHDT-11,M10.1.0,M4.1.0",
        "XST-2XDT,J60/2,J300/2",
        "XST-2XDT,59/2,300/2",
        "<+0330>-3:30<+0430>,J79/24,J263/24",
        "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
        "XYZ-100",
        "XYZ+100",
        "XYZ-25:30",
        ":<-05>5<-04>,M3.2.0,M11.1.0",
        "UTC0",
        "No/Such_Zone",
        "",
    };
    for (const char *rule : rules) {
        use_tz(rule);
        // (The C library works out a rule's dates for years after 1970 only.)
        for (int year : {1971, 2009, 2024, 2150}) {
            for (int64_t t = unix_utc(year, 1, 1); t < unix_utc(year + 1, 1, 1); t += 6 * 3600)
                ASSERT_EQ(zone_utc_offset_seconds(t), c_library_offset(t)) << rule << " at " << t;
        }
        expect_first_at_clock(unix_utc(2024, 3, 31, 0), rule);
    }
    // Summer time all year, written as a change on 1 January 00:00 and one back at 25:00 on
    // 31 December (the C library's reading leaves the first hours of each year in UTC out).
    use_tz("EST5EDT,0/0,J365/25");
    for (int64_t t = unix_utc(2020, 12, 30); t < unix_utc(2021, 1, 3); t += 1800)
        ASSERT_EQ(zone_utc_offset_seconds(t), -4 * 3600) << t;
}

// Every zone of the zone table: at each change from 1900 to 2100 and halfway between two, the
// offset is the C library's, and midnights around each change are found at their first reading.
TEST_F(ZoneReader, ZoneFilesAgreeWithTheCLibraryAtEveryChange)
{
    gchar *table = NULL;
    ASSERT_TRUE(g_file_get_contents("/usr/share/zoneinfo/zone1970.tab", &table, NULL, NULL));
    gchar **lines = g_strsplit(table, "\n", -1);
    g_free(table);
    int zones = 0, changes = 0;
    for (gchar **line = lines; *line; line++) {
        gchar **fields = g_strsplit(*line, "\t", -1);
        if (**line != '#' && g_strv_length(fields) >= 3) {
            use_tz(fields[2]);
            zones++;
            const int64_t until = unix_utc(2100, 1, 1);
            int64_t t = unix_utc(1900, 1, 1);
            while (t < until) {
                const int64_t next = zone_next_change(t);
                ASSERT_GT(next, t) << fields[2];
                const int64_t middle = next == INT64_MAX ? until : t + (next - t) / 2;
                ASSERT_EQ(zone_utc_offset_seconds(middle), c_library_offset(middle))
                    << fields[2] << " at " << middle;
                if (next >= until)
                    break;
                ASSERT_NE(zone_utc_offset_seconds(next - 1), zone_utc_offset_seconds(next));
                ASSERT_EQ(zone_utc_offset_seconds(next - 1), c_library_offset(next - 1))
                    << fields[2] << " before " << next;
                ASSERT_EQ(zone_utc_offset_seconds(next), c_library_offset(next))
                    << fields[2] << " at " << next;
                // The midnights of the clock's dates around the change.
                const int64_t clock = next + zone_utc_offset_seconds(next);
                const int64_t midnight = clock - ((clock % 86400) + 86400) % 86400;
                for (int64_t m = midnight - 86400; m <= midnight + 86400; m += 86400)
                    expect_first_at_clock(m, std::string(fields[2]) + " " + std::to_string(m));
                changes++;
                t = next;
            }
        }
        g_strfreev(fields);
    }
    g_strfreev(lines);
    EXPECT_GT(zones, 300);
    EXPECT_GT(changes, 20000);
}

// The clock's readings at changes that skip or repeat a midnight, published in the tz
// database's sources (southamerica, northamerica, africa).
TEST_F(ZoneReader, MidnightsThatAChangeSkipsOrRepeats)
{
    const struct {
        const char *zone;
        int64_t reading; // the clock's 00:00 of a date, as seconds on that clock
        int64_t first;   // when it first reads that date
        const char *what;
    } cases[] = {
        {"America/Asuncion", unix_utc(2023, 10, 1), unix_utc(2023, 10, 1, 4),
         "skipped: 00:00 -04 becomes 01:00 -03"},
        {"America/Havana", unix_utc(2026, 11, 1), unix_utc(2026, 11, 1, 4),
         "repeated: 01:00 CDT back to 00:00 CST, the first 00:00 counts"},
        {"Africa/Cairo", unix_utc(2024, 11, 1), unix_utc(2024, 10, 31, 22),
         "00:00 EEST back to 23:00 EET: 1 November first reads 00:00 at EET"},
        {"Asia/Hebron", unix_utc(2005, 4, 15), unix_utc(2005, 4, 14, 22), "skipped inside a month"},
        {"Europe/Berlin", unix_utc(2025, 3, 30), unix_utc(2025, 3, 29, 23), "ordinary"},
    };
    for (const auto &c : cases) {
        use_tz(c.zone);
        EXPECT_EQ(zone_first_instant_at_clock(c.reading), c.first) << c.zone << ": " << c.what;
        expect_first_at_clock(c.reading, c.zone);
    }
}

// An unset TZ reads /etc/localtime, an empty one is Universal Time, as for the C library.
TEST_F(ZoneReader, TakesTheSystemZoneWhenTzIsUnset)
{
    g_unsetenv("TZ");
    tzset();
    for (int year = 1950; year <= 2050; year += 5)
        EXPECT_EQ(zone_utc_offset_seconds(unix_utc(year, 7, 1)),
                  c_library_offset(unix_utc(year, 7, 1)));
    use_tz("");
    EXPECT_EQ(zone_utc_offset_seconds(unix_utc(2025, 7, 1)), 0);
    EXPECT_EQ(zone_next_change(0), INT64_MAX);
}

// The bytes of a zone file, "" when there is none.
std::string zone_file(const char *name)
{
    gchar *path = g_build_filename("/usr/share/zoneinfo", name, NULL);
    gchar *contents = NULL;
    gsize length = 0;
    const bool read = g_file_get_contents(path, &contents, &length, NULL);
    g_free(path);
    std::string bytes = read ? std::string(contents, length) : std::string();
    g_free(contents);
    return bytes;
}

std::string write_zone(const std::string &folder, const std::string &name, const std::string &bytes)
{
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), (gssize)bytes.size(), NULL));
    return path;
}

// A version-1 file (32-bit times, no closing rule) keeps its last offset after its changes.
TEST_F(ZoneReader, ReadsAVersionOneZoneFile)
{
    std::string berlin = zone_file("Europe/Berlin");
    ASSERT_GT(berlin.size(), 44u);
    auto count = [&](int i) {
        const unsigned char *p = (const unsigned char *)berlin.data() + 20 + 4 * i;
        return (size_t)p[0] << 24 | (size_t)p[1] << 16 | (size_t)p[2] << 8 | p[3];
    };
    const size_t block =
        count(3) * 5 + count(4) * 6 + count(5) + count(2) * 8 + count(1) + count(0);
    std::string old = berlin.substr(0, 44 + block);
    old[4] = '\0';
    char *dir = g_dir_make_tmp("tzold-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    const std::string folder = dir;
    g_free(dir);
    const std::string path = write_zone(folder, "Old_Berlin", old);
    g_setenv("TZDIR", folder.c_str(), TRUE);
    use_tz("Old_Berlin");
    for (int64_t t = unix_utc(1902, 1, 1); t < unix_utc(2045, 1, 1); t += 7 * 86400 + 3600)
        ASSERT_EQ(zone_utc_offset_seconds(t), c_library_offset(t)) << t;
    EXPECT_EQ(zone_utc_offset_seconds(unix_utc(2040, 7, 1)), 3600); // the last listed offset
    g_unlink(path.c_str());
    g_rmdir(folder.c_str());
}

// Damaged zone files (bytes changed, cut short) never make the reader fail or read out of
// bounds: every answer is an offset within a day and a day start that reads the day.
TEST_F(ZoneReader, DamagedZoneFilesGiveSoundAnswers)
{
    const char *const sources[] = {"Europe/Berlin", "America/Havana", "Australia/Lord_Howe",
                                   "Africa/Casablanca"};
    char *dir = g_dir_make_tmp("tzbad-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    const std::string folder = dir;
    g_free(dir);
    g_setenv("TZDIR", folder.c_str(), TRUE);
    std::mt19937 random(33);
    int mutants = 0;
    for (const char *source : sources) {
        const std::string original = zone_file(source);
        ASSERT_FALSE(original.empty()) << source;
        for (int i = 0; i < 150; i++) {
            std::string bytes = original;
            if (i % 5 == 4) {
                bytes.resize(random() % bytes.size());
            } else {
                const int flips = 1 + i % 4;
                for (int f = 0; f < flips; f++)
                    bytes[random() % bytes.size()] = (char)random();
            }
            const std::string name = "Bad_" + std::to_string(mutants++);
            const std::string path = write_zone(folder, name, bytes);
            use_tz(name.c_str());
            for (int64_t t : {unix_utc(1900, 1, 1), unix_utc(2000, 6, 1), unix_utc(2150, 1, 1)}) {
                const long offset = zone_utc_offset_seconds(t);
                ASSERT_LE(labs(offset), 26 * 3600) << name;
                ASSERT_GT(zone_next_change(t), t) << name;
                expect_first_at_clock(t, name);
            }
            g_unlink(path.c_str());
        }
    }
    g_rmdir(folder.c_str());
}

} // namespace
