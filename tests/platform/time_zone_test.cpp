#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/time_zone.h"

namespace
{

struct ParseCase {
    const char *text;
    TimeZoneRule rule;
};

const ParseCase PARSED_RULES[] = {
    {"EET-2EEST,M3.5.0/3,M10.5.0/4", {-120, -60, {3, 5, 0, 3, 0}, {10, 5, 0, 4, 0}}},
    {"<+03>-3", {-180, 0, {}, {}}},
    {"MSK-3", {-180, 0, {}, {}}},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", {-600, -60, {10, 1, 0, 2, 0}, {4, 1, 0, 3, 0}}},
    // Summer time named without dates takes the run-time library's default dates.
    {"EST5EDT", {300, -60, {3, 2, 0, 2, 0}, {11, 1, 0, 2, 0}}},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", {120, -60, {3, 5, 0, -1, 0}, {10, 5, 0, 0, 0}}},
    // Dublin keeps its summer offset as standard: the "summer" rule runs over the winter.
    {"IST-1GMT0,M10.5.0,M3.5.0/1", {-60, 60, {10, 5, 0, 2, 0}, {3, 5, 0, 1, 0}}},
    {"NPT-5:45", {-345, 0, {}, {}}},
    {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", {-630, -30, {10, 1, 0, 2, 0}, {4, 1, 0, 2, 0}}},
    // Days of the year cannot be held as week-of-month dates: the dates stay absent.
    {"XST-5XDT,J60/2,300", {-300, -60, {}, {}}},
};

TEST(TimeZoneRuleParse, ReadsPosixRules)
{
    for (const ParseCase &c : PARSED_RULES) {
        TimeZoneRule got;
        ASSERT_TRUE(time_zone_rule_parse(c.text, &got)) << c.text;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(got.bias_min, c.rule.bias_min);
        EXPECT_EQ(got.daylight_bias_min, c.rule.daylight_bias_min);
        for (int i = 0; i < 2; i++) {
            const ZoneTransitionDate &g = i == 0 ? got.daylight_date : got.standard_date;
            const ZoneTransitionDate &w = i == 0 ? c.rule.daylight_date : c.rule.standard_date;
            EXPECT_EQ(g.month, w.month) << i;
            EXPECT_EQ(g.week, w.week) << i;
            EXPECT_EQ(g.day_of_week, w.day_of_week) << i;
            EXPECT_EQ(g.hour, w.hour) << i;
            EXPECT_EQ(g.minute, w.minute) << i;
        }
    }
}

TEST(TimeZoneRuleParse, RejectsMalformedRules)
{
    for (const char *text : {"", "UTC", "AB-3", "EET-2EEST,M3.5.0", "EET-2EEST,M13.5.0,M10.5.0",
                             "EET-2EEST,M3.6.0,M10.5.0", "EET-2EEST,M3.5.7,M10.5.0",
                             "EET-2EEST,M3.5.0,M10.5.0junk", "<+03-3", "EET-2:75"}) {
        TimeZoneRule got;
        EXPECT_FALSE(time_zone_rule_parse(text, &got)) << text;
    }
}

// Sets TZ (and TZDIR) for one test and restores them after it.
class TimeZoneRuleRead : public testing::Test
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
    static int bias_for_tz(const char *tz)
    {
        g_setenv("TZ", tz, TRUE);
        TimeZoneRule rule;
        if (!time_zone_rule_read(&rule))
            return 9999;
        return rule.bias_min;
    }
    char *saved_tz_ = nullptr;
    char *saved_tzdir_ = nullptr;
};

TEST_F(TimeZoneRuleRead, TakesZoneNamesPathsAndRulesFromTz)
{
    EXPECT_EQ(bias_for_tz("Europe/Moscow"), -180);
    EXPECT_EQ(bias_for_tz(":Europe/Helsinki"), -120);
    EXPECT_EQ(bias_for_tz("/usr/share/zoneinfo/Australia/Sydney"), -600);
    EXPECT_EQ(bias_for_tz("<+04>-4"), -240);
    EXPECT_EQ(bias_for_tz(":<+04>-4"), 9999); // a colon names a file only
    EXPECT_EQ(bias_for_tz("No/Such_Zone"), 9999);
    EXPECT_EQ(bias_for_tz("Europe/Helsinki"), -120);

    g_setenv("TZ", "Australia/Sydney", TRUE);
    TimeZoneRule rule;
    ASSERT_TRUE(time_zone_rule_read(&rule));
    EXPECT_EQ(rule.daylight_bias_min, -60);
    EXPECT_EQ(rule.daylight_date.month, 10);
    EXPECT_EQ(rule.standard_date.month, 4);
}

TEST_F(TimeZoneRuleRead, ReadsTheLastLineOfAZoneFileUnderTzdir)
{
    char *dir = g_dir_make_tmp("tzdir-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    char *path = g_build_filename(dir, "Test_Zone", NULL);
    char *bad_path = g_build_filename(dir, "Old_Zone", NULL);
    // Header, binary body (with a stray newline) and the rule line, as in a version-2 file.
    static const char zone[] = "TZif2\0\0\0\n\x01\x02\xff\n<+0530>-5:30\n";
    ASSERT_TRUE(g_file_set_contents(path, zone, sizeof zone - 1, NULL));
    static const char old_zone[] = "TZif\0\0\0\0\n\x01\nMSK-3\n"; // version 1: no rule line
    ASSERT_TRUE(g_file_set_contents(bad_path, old_zone, sizeof old_zone - 1, NULL));
    g_setenv("TZDIR", dir, TRUE);

    EXPECT_EQ(bias_for_tz("Test_Zone"), -330);
    EXPECT_EQ(bias_for_tz(":Old_Zone"), 9999);

    g_unlink(path);
    g_unlink(bad_path);
    g_rmdir(dir);
    g_free(path);
    g_free(bad_path);
    g_free(dir);
}

TEST_F(TimeZoneRuleRead, FallsBackToTheSystemZoneWhenTzIsUnsetOrEmpty)
{
    if (!g_file_test("/etc/localtime", G_FILE_TEST_EXISTS))
        GTEST_SKIP() << "no /etc/localtime on this machine";
    char *target = realpath("/etc/localtime", NULL);
    ASSERT_NE(target, nullptr);
    const int system_bias = bias_for_tz(target);
    free(target);
    ASSERT_NE(system_bias, 9999);
    EXPECT_EQ(bias_for_tz(""), system_bias);
    g_unsetenv("TZ");
    TimeZoneRule rule;
    ASSERT_TRUE(time_zone_rule_read(&rule));
    EXPECT_EQ(rule.bias_min, system_bias);
}

// Only a regular file of a zone file's size is read: a FIFO without a writer, a folder or a huge
// file (a sparse one here, ending in a valid rule) falls back as an unreadable zone does, and
// promptly. Each case runs in a child that is ended if it hangs.
TEST_F(TimeZoneRuleRead, OnlyASmallRegularFileIsReadAsAZone)
{
    char *dir = g_dir_make_tmp("tzdir-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    std::string folder = dir;
    g_free(dir);
    std::string fifo = folder + "/Fifo_Zone", sub = folder + "/Folder_Zone",
                huge = folder + "/Huge_Zone";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(g_mkdir(sub.c_str(), 0700), 0);
    static const char head[] = "TZif2\0\0\0\n";
    static const char tail[] = "\n<+0530>-5:30\n";
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head, sizeof head - 1), (ssize_t)(sizeof head - 1));
    ASSERT_EQ(lseek(fd, 64L * 1024 * 1024, SEEK_SET), 64L * 1024 * 1024);
    ASSERT_EQ(write(fd, tail, sizeof tail - 1), (ssize_t)(sizeof tail - 1));
    close(fd);

    for (const std::string &path : {fifo, sub, huge}) {
        pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            _exit(bias_for_tz(path.c_str()) == 9999 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << path << ": hung";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << path << ": read as a zone";
    }
    std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

} // namespace
