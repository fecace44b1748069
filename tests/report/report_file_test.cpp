/*
 * Tests for writing a report to a file and opening it. report_file_path builds the name
 * plantMMYYYY.txt. write_report_file writes under that name, replaces any link there, and falls
 * back to a fresh name when the entry cannot be replaced. show_text_report writes the model's
 * displayed month into the temporary folder and hands the path to xdg-open. A global environment
 * sets TMPDIR and PATH before any test runs, so that xdg-open is a script that appends each path
 * it gets to a shared log. The ShowTextReport tests read that log and wait on it because the
 * openers run on their own.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/ui/calendar_model.h"
#include "app/ui/text_report.h"

namespace
{

// Returns the whole file as bytes, or the marker "<unreadable>" if it cannot be read, so
// comparisons fail with readable text instead of stopping.
std::string read_text(const std::string &path)
{
    char *contents = NULL;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, NULL))
        return "<unreadable>";
    std::string text(contents, length);
    g_free(contents);
    return text;
}

// A length of -1 makes GLib take the text up to its terminating NUL.
void put_text(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), -1, NULL));
}

// GDir leaves out "." and "..", so this counts real entries only; a folder that cannot be opened
// counts as 0.
int entry_count(const std::string &folder)
{
    GDir *dir = g_dir_open(folder.c_str(), 0, NULL);
    int count = 0;
    while (dir && g_dir_read_name(dir))
        count++;
    if (dir)
        g_dir_close(dir);
    return count;
}

// The process's temporary folder and a stand-in xdg-open that records what it is asked to open.
// GLib reads TMPDIR once, so both are set before any test runs.
class ReportFolderEnvironment : public ::testing::Environment
{
  public:
    // mkdtemp gives a new folder with a unique name. tmp holds the test files, bin holds the fake
    // xdg-open, and the opened log sits beside them under root.
    void SetUp() override
    {
        char name[] = "/tmp/gardora-report-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        tmp = root + "/tmp";
        std::string bin = root + "/bin";
        ASSERT_EQ(g_mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(g_mkdir(bin.c_str(), 0700), 0);
        opened_log = root + "/opened.log";
        std::string launcher = bin + "/xdg-open";
        // Each opening rewrites the whole log under a lock and renames it into place, so a
        // reader never sees a log that exists but is not yet written.
        put_text(launcher, "#!/bin/sh\nexec 9>>'" + opened_log + ".lock'\nflock 9\n{ cat '" +
                               opened_log + "' 2>/dev/null; printf '%s\\n' \"$1\"; } > '" +
                               opened_log + ".new' && mv '" + opened_log + ".new' '" + opened_log +
                               "'\n");
        // Executable bits, so the program can launch the script from PATH.
        ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
        // Set before g_get_tmp_dir is first called, because GLib keeps the first value it reads;
        // the check below confirms the value took effect.
        g_setenv("TMPDIR", tmp.c_str(), TRUE);
        // bin goes first, so this xdg-open is found ahead of any installed one.
        std::string path = bin + ":" + g_getenv("PATH");
        g_setenv("PATH", path.c_str(), TRUE);
        ASSERT_EQ(std::string(g_get_tmp_dir()), tmp);
    }
    // Removes the whole tree, fallback files and log included; the name comes from mkdtemp and
    // holds no quote that would break the single quotes.
    void TearDown() override
    {
        std::string command = "rm -rf '" + root + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << root;
    }

    // Static, so tests outside any fixture can reach the paths by class name.
    static std::string root, tmp, opened_log;
};
std::string ReportFolderEnvironment::root, ReportFolderEnvironment::tmp,
    ReportFolderEnvironment::opened_log;

// Registering in a static initializer runs it before main and so before any test; googletest takes
// ownership of the environment.
const ::testing::Environment *const report_environment =
    ::testing::AddGlobalTestEnvironment(new ReportFolderEnvironment);

// Each test gets its own folder, made inside the TMPDIR set above, with path set to the March 2009
// report name there.
class ReportFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char *made = g_dir_make_tmp("case-XXXXXX", NULL);
        ASSERT_NE(made, nullptr);
        folder = made;
        g_free(made);
        char *joined = report_file_path(folder.c_str(), 3, 2009);
        path = joined;
        g_free(joined);
    }
    std::string folder, path;
};

// The month takes two digits and the year four, a trailing slash is not doubled, and an empty or
// NULL folder gives the literal "/tmp" even though TMPDIR points elsewhere here.
TEST(ReportFilePathTest, NameHoldsMonthAndYear)
{
    struct Case {
        const char *folder;
        int month, year;
        const char *expected;
    } cases[] = {
        {"/var/tmp", 3, 2009, "/var/tmp/plant032009.txt"},
        {"/var/tmp/", 11, 1987, "/var/tmp/plant111987.txt"},
        {"", 1, 2200, "/tmp/plant012200.txt"},
        {NULL, 12, 1900, "/tmp/plant121900.txt"},
    };
    for (const Case &c : cases) {
        char *joined = report_file_path(c.folder, c.month, c.year);
        EXPECT_STREQ(joined, c.expected);
        g_free(joined);
    }
}

// The second text is shorter, so reading back exactly "second" shows the file was replaced rather
// than written over in place, leaving no tail of the first.
TEST_F(ReportFileTest, WritesAndOverwritesTheSameFile)
{
    char *first = write_report_file(path.c_str(), "first report\nlonger than the second");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), path);
    g_free(first);
    char *second = write_report_file(path.c_str(), "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second), path);
    g_free(second);
    EXPECT_EQ(read_text(path), "second");
    // No half-written or temporary files stay behind.
    EXPECT_EQ(entry_count(folder), 1);
}

// A link at the report name is itself replaced by a regular file, as lstat shows, and the file it
// pointed at keeps its text.
TEST_F(ReportFileTest, ReplacesALinkPlantedUnderTheNameWithoutWritingThroughIt)
{
    std::string victim = folder + "/victim";
    put_text(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    std::string missing = folder + "/would-be-created";
    std::string other = folder + "/plant042009.txt";
    ASSERT_EQ(symlink(missing.c_str(), other.c_str()), 0);

    char *written = write_report_file(path.c_str(), "report");
    ASSERT_NE(written, nullptr);
    g_free(written);
    EXPECT_EQ(read_text(victim), "precious");
    GStatBuf st;
    ASSERT_EQ(g_lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_text(path), "report");

    // A dangling link does not make us create its target either.
    written = write_report_file(other.c_str(), "report");
    // The result may be NULL here, which g_free accepts; only the absence of the link's target is
    // checked.
    g_free(written);
    EXPECT_FALSE(g_file_test(missing.c_str(), G_FILE_TEST_EXISTS));
}

// With a folder holding the name, the writer returns a different .txt path in the same folder, and
// the folder is left in place.
TEST_F(ReportFileTest, KeepsAFreshNameWhenTheNameCannotBeReplaced)
{
    // A folder under the name stands for an entry we are not allowed to replace.
    ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
    char *written = write_report_file(path.c_str(), "report");
    ASSERT_NE(written, nullptr);
    std::string fresh = written;
    g_free(written);
    EXPECT_NE(fresh, path);
    EXPECT_EQ(fresh.compare(0, folder.size() + 1, folder + "/"), 0) << fresh;
    EXPECT_TRUE(g_str_has_suffix(fresh.c_str(), ".txt")) << fresh;
    EXPECT_EQ(read_text(fresh), "report");
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_DIR));
}

// NULL means nothing was written; no folder is created along the way.
TEST_F(ReportFileTest, NothingWrittenInAMissingFolder)
{
    std::string nowhere = folder + "/missing/plant032009.txt";
    EXPECT_EQ(write_report_file(nowhere.c_str(), "report"), nullptr);
}

// The log is removed first, so its existence later can only come from this test's opening. Model
// month 4 gives May and plant052011.txt, so months are counted from 0. Period {0.0, 10.5} prints
// as 1(00:00) - 11(12:00), and the end 31.0 prints as 31(23:59).
TEST(ShowTextReportTest, WritesTheDisplayedMonthAndOpensIt)
{
    const std::string expected_path = ReportFolderEnvironment::tmp + "/plant052011.txt";
    const std::string &log = ReportFolderEnvironment::opened_log;
    g_unlink(log.c_str());

    // show_text_report reads plant names from the global articles_plant, so the catalogue is built
    // before the call and cleared after it.
    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    const RatedPeriod periods[] = {{0.0, 10.5, 3}, {10.5, 31.0, -5}};
    CalendarModel *model = calendar_model_new(4, 2011);
    memcpy(model->rated_periods, periods, sizeof periods);
    model->rated_period_count = 2;
    model->current_work = WORK_HARVEST_FAST;
    model->current_plant = 7;

    show_text_report(model, NULL);

    calendar_model_free(model);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;

    std::string text = read_text(expected_path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Gardora (May 2011).");
    EXPECT_NE(text.find("\nGarden work: Harvesting (fast use)\nPlant: carrot\n"),
              std::string::npos);
    EXPECT_NE(text.find("Favourable periods: \n1(00:00) - 11(12:00)  \n"), std::string::npos);
    EXPECT_NE(text.find("The most unsuccessful periods: \n11(12:00) - 31(23:59)  \n"),
              std::string::npos);

    // The viewer is started asynchronously; its log is renamed into place once complete.
    bool opened = false;
    // 600 polls of 50 ms each make the 30 s limit given in the message below.
    for (int i = 0; i < 600 && !opened; i++) {
        opened = g_file_test(log.c_str(), G_FILE_TEST_EXISTS);
        if (!opened)
            g_usleep(50000);
    }
    ASSERT_TRUE(opened) << "the viewer was not started within 30 s";
    EXPECT_EQ(read_text(log), expected_path + "\n");
}

// Model month 5 gives the June file. Plant 64 is outside the catalogue, so the work line must be
// followed straight by the periods heading, with no Plant line between them.
TEST(ShowTextReportTest, PlantOutsideTheCatalogueLeavesOutThePlantLine)
{
    const std::string expected_path = ReportFolderEnvironment::tmp + "/plant062011.txt";
    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    CalendarModel *model = calendar_model_new(5, 2011);
    model->current_plant = 64;
    rate_garden_work(model);
    show_text_report(model, NULL);
    calendar_model_free(model);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;

    std::string text = read_text(expected_path);
    EXPECT_NE(text.find("\nGarden work: Plant/replant\nThe Most Favourable periods:  --- \n"),
              std::string::npos)
        << text;
    // Let the opener finish before later tests read its log.
    const std::string &log = ReportFolderEnvironment::opened_log;
    bool opened = false;
    for (int i = 0; i < 600 && !opened; i++) {
        opened = read_text(log).find(expected_path) != std::string::npos;
        if (!opened)
            g_usleep(50000);
    }
    EXPECT_TRUE(opened) << "the viewer was not started on " << expected_path << " within 30 s";
}

// Only text up to each newline counts, so a line still being written, or the "<unreadable>"
// marker, gives no entry.
std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::string text = read_text(path);
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Names in the temporary folder that begin with prefix.
std::vector<std::string> entries_starting(const std::string &folder, const std::string &prefix)
{
    std::vector<std::string> names;
    GDir *dir = g_dir_open(folder.c_str(), 0, NULL);
    // A folder that cannot be opened gives an empty list.
    while (const char *name = dir ? g_dir_read_name(dir) : NULL) {
        if (g_str_has_prefix(name, prefix.c_str()))
            names.push_back(name);
    }
    if (dir)
        g_dir_close(dir);
    // Sorted, so the result does not depend on the order the folder lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// While the report's name is held by something that cannot be replaced, a report click falls
// back to a file of its own; the next click for that month takes the same name again, one for
// another month removes it, and nothing the program did not make is touched.
TEST(ShowTextReportTest, FallbackFilesDoNotPileUp)
{
    const std::string &tmp = ReportFolderEnvironment::tmp;
    const std::string &log = ReportFolderEnvironment::opened_log;
    for (const char *held : {"/plant072011.txt", "/plant082011.txt"})
        ASSERT_EQ(g_mkdir((tmp + held).c_str(), 0700), 0);
    const std::string foreign = tmp + "/plant072011-foreign.txt";
    put_text(foreign, "not ours");
    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    CalendarModel *model = calendar_model_new(6, 2011);
    model->current_work = WORK_WEEDING;
    rate_garden_work(model);
    // show_month takes a month counted from 0, hence month - 1.
    auto click = [model](int month) {
        show_month(model, month - 1, 2011);
        show_text_report(model, NULL);
    };
    // Openings recorded so far; the openers run on their own, so wait for the count.
    auto ours = [&] {
        std::vector<std::string> lines;
        for (const std::string &line : read_lines(log)) {
            if (line.find("/plant072011-") != std::string::npos ||
                line.find("/plant082011-") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    };
    // Waits up to 30 s for count lines of ours, then returns whatever has arrived.
    auto opened = [&](size_t count) {
        for (int i = 0; i < 600 && ours().size() < count; i++)
            g_usleep(50000);
        return ours();
    };

    for (int i = 0; i < 3; i++)
        click(7);
    std::vector<std::string> lines = opened(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[0]);
    // Two entries: the foreign file and a single fallback that all three clicks reused. The first
    // in sorted order must be ours.
    std::vector<std::string> july = entries_starting(tmp, "plant072011-");
    ASSERT_EQ(july.size(), 2u) << "fallback files piled up";
    EXPECT_EQ(tmp + "/" + july[0], lines[0]);
    EXPECT_NE(read_text(lines[0]).find("Garden work: Weeding"), std::string::npos);

    // The August click must delete July's fallback, make exactly one for August and leave the
    // foreign file as it was.
    click(8);
    lines = opened(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_FALSE(g_file_test(lines[0].c_str(), G_FILE_TEST_EXISTS)) << "July's file stayed";
    EXPECT_EQ(entries_starting(tmp, "plant082011-").size(), 1u);
    EXPECT_EQ(read_text(foreign), "not ours");
    calendar_model_free(model);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
}

} // namespace
