/*
 * These tests run the gardora-report program through gardora_report, which returns a ReportRun
 * with its exit status, standard output and standard error, and they check what comes back. One
 * group checks that bad or missing options give a usage error naming the option, and that the
 * command line is read as GNU getopt reads it. Another group checks that the printed report
 * matches the text that build_report_text makes in this process for the same zone, and that it
 * follows the locale. The last checks phase days against fixed minute counts, and that a TZ naming
 * a FIFO, a folder or a huge file falls back to Universal Time.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// Each case leaves out one option or gives it a value out of range, badly formed or missing, and
// expects is_usage_error to find the case's text in the run.
TEST(GardoraReportTest, MissingOrBadOptionNamesTheOptionAndItsRange)
{
    // For example, "3x" and "--month=" test rejection of trailing junk and of an empty value, and
    // 99999999999 is too large for an int.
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
         "unrecognized option '--day'"},
    };
    for (const Case &c : cases) {
        ReportRun run = gardora_report(c.args);
        // The arguments joined by spaces are printed with a failed expectation, so the failing
        // case can be identified.
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        EXPECT_TRUE(is_usage_error(run, c.names)) << shown;
    }
}

// The command line as GNU programs read it, in one pass: a start of an option's name that fits
// one option, "--" ending the options, a value beginning with "--", and the errors told as
// getopt tells them.
TEST(GardoraReportTest, CommandLineFollowsGnuConventions)
{
    const std::vector<std::string> march = {"--year", "2009", "--month", "3"};
    // The lambda takes args by value and returns that copy with --year 2009 --month 3 in front, so
    // each case needs only its own options.
    auto with_march = [&](std::vector<std::string> args) {
        args.insert(args.begin(), march.begin(), march.end());
        return args;
    };
    // Work 3 and plant 7 give the reference report; the cases that abbreviate option names, write
    // values after '=', end with "--" or name the plant as "carrot" must print exactly this text.
    const ReportRun weeding = gardora_report(with_march({"--work", "3", "--plant", "7"}));
    ASSERT_EQ(weeding.status, 0) << weeding.err;
    // Output of --help is the reference for "--he", "-h", and "--help" followed by an unknown
    // option, which still succeeds with no error.
    ReportRun help = gardora_report({"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    ASSERT_NE(help.out.find("Usage: gardora-report"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char *error; // the whole first line after "gardora-report: "; NULL: no error
        const std::string *out; // what standard output holds when there is no error
    } cases[] = {
        {with_march({"--wor", "3", "--plan", "carrot"}), NULL, &weeding.out},
        {with_march({"--w=3", "--plant=7"}), NULL, &weeding.out},
        {with_march({"--work", "3", "--plant", "7", "--"}), NULL, &weeding.out},
        {{"--he"}, NULL, &help.out},
        {{"-h"}, NULL, &help.out},
        {{"--help", "--no-such-option"}, NULL, &help.out},
        {with_march({"--mont", "4", "--work", "3", "--plant", "7"}),
         "option '--mont' is ambiguous; possibilities: '--month' '--months'", NULL},
        {{"--l"},
         "option '--l' is ambiguous; possibilities: '--lat' '--lon' '--list-works' "
         "'--list-plants'",
         NULL},
        {with_march({"--work", "3", "--pla", "7"}),
         "option '--pla' is ambiguous; possibilities: '--plant' '--place'", NULL},
        {with_march({"--work", "3", "--", "--plant", "7"}), "extra operand '--plant'", NULL},
        {with_march({"--work", "3", "--plant", "7", "carrot"}), "extra operand 'carrot'", NULL},
        {with_march({"--work", "3", "--plant", "--help"}),
         "--plant: no plant is named '--help'; --list-plants lists them all", NULL},
        {with_march({"--year", "--month", "--work", "3", "--plant", "7"}),
         "--year needs the year, a whole number from 1900 to 2200", NULL},
        {with_march({"--work", "3", "--plant", "7", "--day", "4"}), "unrecognized option '--day'",
         NULL},
        {with_march({"--work", "3", "--plant", "7", "--day=4"}),
         "unrecognized option '--day=4'", NULL},
        {with_march({"--work", "3", "--plant", "7", "-x"}), "invalid option -- 'x'", NULL},
        {with_march({"--work", "3", "--plant", "7", "--almanac=yes"}),
         "option '--almanac' doesn't allow an argument", NULL},
        {with_march({"--work", "3", "--plant"}),
         "--plant needs the plant, a whole number from 0 to 63 or a name from --list-plants",
         NULL},
        {with_march({"--work", "3", "--plant", "7", "--output"}), "--output needs a file name",
         NULL},
        {with_march({"--work", "3", "--plant", "7", "--lat"}),
         "--lat needs decimal degrees from -90 to 90", NULL},
    };
    for (const Case &c : cases) {
        const ReportRun run = gardora_report(c.args);
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        // A usage error must exit with status 2, print nothing on standard output, and give on
        // standard error the program's prefix, the message, a newline and then TRY_HELP, with
        // nothing else.
        if (c.error) {
            EXPECT_EQ(run.status, 2) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.err, "gardora-report: " + std::string(c.error) + "\n" + TRY_HELP)
                << shown;
        } else {
            // run.err follows the case's arguments so an unexpected failure shows its message.
            EXPECT_EQ(run.status, 0) << shown << run.err;
            EXPECT_EQ(run.err, "") << shown;
            EXPECT_EQ(run.out, *c.out) << shown;
        }
    }

    // --output takes the word after it, "--help" too, as the file's name.
    char *dir = g_dir_make_tmp("gardora-options-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    char *here = g_get_current_dir();
    // Changing into the temporary folder makes the relative name "--help" land there, away from
    // the source tree.
    ASSERT_EQ(chdir(dir), 0);
    const ReportRun into_file =
        gardora_report(with_march({"--output", "--help", "--work", "3", "--plant", "7"}));
    char *written = NULL;
    // The file is read before it is unlinked; the chdir back and rmdir follow, so the folder is
    // empty when removed.
    const bool was_written = g_file_get_contents("--help", &written, NULL, NULL);
    g_unlink("--help");
    EXPECT_EQ(chdir(here), 0);
    g_rmdir(dir);
    g_free(here);
    g_free(dir);
    EXPECT_EQ(into_file.status, 0) << into_file.err;
    // Standard output stays empty because the report went to the file, which must then equal the
    // reference report.
    EXPECT_EQ(into_file.out, "");
    ASSERT_TRUE(was_written);
    EXPECT_EQ(written, weeding.out);
    g_free(written);
}

// The text the window's link would write for the same month, work and plant, computed here in
// the zone that the child process is given.
std::string window_text(int month, int year, int work, int plant)
{
    // The catalogue, month table and rated periods are globals, so the order matters: the
    // catalogue is built before the plant is looked up, and the month is computed before
    // rate_month fills rated_periods.
    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    compute_month_table(month, year, &month_table);
    rate_month(&month_table, work, plant);
    char *text =
        build_report_text(month, year, work, g_array_index(articles_plant, PlantRecord, plant).name,
                          rated_periods, rated_period_count, &month_table);
    std::string result = text;
    g_free(text);
    // The array is freed and the global is set back to NULL, so each call starts from no
    // catalogue.
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return result;
}

TEST(GardoraReportTest, PrintsTheWindowsTextForTheZoneInTZ)
{
    // A POSIX TZ rule with a summer-time change, so both processes must apply the same changeover.
    const char *zone = "EET-2EEST,M3.5.0/3,M10.5.0/4";
    g_setenv("TZ", zone, TRUE);
    // tzset makes this process read the new TZ, so window_text computes local times in the same
    // zone as the child process.
    tzset();
    struct Case {
        int year, month, work, plant;
    } cases[] = {{2009, 3, 0, 0}, {2010, 2, 2, 7}, {2024, 10, 7, 5}, {1900, 1, 5, 63}};
    for (const Case &c : cases) {
        // The zone is given to the child process, and --plant= tests the value joined to the
        // option.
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
    // LC_ALL=ru_RU.UTF-8 is added to the child's environment; the report's first line must then
    // carry the Russian month name.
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
    // Minutes from the start of 1 March in UT: full is (10*24+2)*60+38 = 14558 and new is
    // (25*24+16)*60+6 = 36966.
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
            // The expected run is the 24 hours centred on the event in local minutes; for MSK-3
            // the full moon gives 14738, so start 14018 and end 15458.
            int start = event + c.offset_min - 12 * 60, end = event + c.offset_min + 12 * 60;
            int best = INT_MAX;
            for (const auto &r : runs)
                best = std::min(best, std::max(abs(r.first - start), abs(r.second - end)));
            EXPECT_LE(best, tolerance_min) << c.tz << ", event at minute " << event << ":\n"
                                           << run.out;
            // The error is printed even on success, to show how close each zone came.
            printf("%s: largest error of the phase day %d min\n", c.tz, best);
        }
    }
}

} // namespace

namespace
{

// A sparse file of length bytes: a huge file that takes no room on the disk.
int truncate_to(const std::string &path, long long length)
{
    // Opening with "w" creates the file or empties it, and truncate then extends it to length
    // without writing data; the result is -1 if fopen fails, otherwise truncate's result.
    FILE *file = fopen(path.c_str(), "w");
    if (!file)
        return -1;
    fclose(file);
    return truncate(path.c_str(), (off_t)length);
}

// A TZ naming a FIFO (or a folder) is never opened: the report comes promptly, in Universal
// Time, with one message on standard error. The run is ended after a generous limit, which
// fails the test.
TEST(GardoraReportTest, ZoneThatIsAFifoOrHugeGivesAMessageNotAHang)
{
    char *dir = g_dir_make_tmp("tzfifo-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    const std::string folder = dir;
    g_free(dir);
    const std::string fifo = folder + "/Fifo_Zone";
    // mkfifo makes a named pipe; a plain open of it for reading would block until a writer came,
    // which would hang the child.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> args = {"--year", "2025", "--month", "11", "--work", "0",
                                           "--plant", "7"};
    // The UTC run is the expected output for every refused zone, since each should fall back to
    // Universal Time.
    const ReportRun utc = gardora_report(args, "UTC");
    ASSERT_EQ(utc.status, 0) << utc.err;
    // A file the size of no zone file would be read whole by the C library: it is refused too.
    const std::string huge = folder + "/Huge_Zone";
    // 1LL << 30 makes a 1073741824-byte file.
    ASSERT_EQ(truncate_to(huge, 1LL << 30), 0);
    const struct {
        std::string tz;
        const char *message;
    } cases[] = {
        {fifo, "not a regular file"},
        {":" + fifo, "not a regular file"},
        {folder, "not a regular file"},
        {huge, "larger than any zone file"},
    };
    for (const auto &c : cases) {
        const std::string &tz = c.tz;
        // timeout ends the child after 60 seconds and then exits with a nonzero status, so a hang
        // fails the exit-status check below.
        std::vector<std::string> timed = {"/usr/bin/timeout", "60",
                                          GARDORA_STAGE_DIR "/bin/gardora-report"};
        timed.insert(timed.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : timed)
            argv.push_back((char *)a.c_str());
        argv.push_back(NULL);
        // A copy of this process's environment gets the case's TZ and an English locale, so the
        // expected English message can be found on standard error.
        char **envp = g_environ_setenv(g_get_environ(), "TZ", tz.c_str(), TRUE);
        envp = g_environ_setenv(envp, "LC_ALL", "en_US.UTF-8", TRUE);
        char *out = NULL, *err = NULL;
        int status = -1;
        // g_spawn_sync captures both streams and returns the raw wait status, which is why
        // WIFEXITED and WEXITSTATUS read it.
        ASSERT_TRUE(g_spawn_sync(NULL, argv.data(), envp, G_SPAWN_DEFAULT, NULL, NULL, &out, &err,
                                 &status, NULL));
        g_strfreev(envp);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << tz << ": hung or failed (" << status << ")";
        EXPECT_EQ(std::string(out), utc.out) << tz;
        EXPECT_NE(std::string(err).find(c.message), std::string::npos) << tz << err;
        g_free(out);
        g_free(err);
    }
    // The FIFO and the huge file are removed before rmdir, which needs an empty folder.
    unlink(fifo.c_str());
    unlink(huge.c_str());
    rmdir(folder.c_str());
}

} // namespace
