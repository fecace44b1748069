/*
 * Tests the install-log helpers. install_log_remove_paths deletes what a log's lines name beneath
 * a base folder, over repeated passes. install_log_append adds a line only to a log that already
 * exists. install_log_read loads a regular file and turns carriage-return line ends into line
 * feeds. Each test builds a scratch tree with TempTree, whose "@B/" and "@O/" marks let a table of
 * cases write paths before the temporary folder's name is known. Every removal case checks the
 * returned pass count together with the paths that must be gone and the paths that must be kept.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "install_log/install_log.h"

namespace
{

// A temporary folder with "base/" (the installation) and "outside/" (the user's own files).
class TempTree
{
  public:
    TempTree()
    {
        // g_dir_make_tmp fills in the XXXXXX with a unique suffix and returns a newly allocated
        // path, which is copied into root_ before it is freed.
        char *made = g_dir_make_tmp("install-log-XXXXXX", nullptr);
        root_ = made;
        g_free(made);
        g_mkdir(base().c_str(), 0700);
        g_mkdir(outside().c_str(), 0700);
    }
    // Removing the whole tree also clears whatever the code under test left behind, so no case
    // leaks files into the next one.
    ~TempTree() { remove_tree(root_); }
    std::string base() const { return root_ + "/base/"; }
    std::string outside() const { return root_ + "/outside/"; }
    std::string root() const { return root_ + "/"; }

    // Expands "@B/" to the base folder, "@O/" to the outside folder.
    std::string expand(const std::string &text) const
    {
        std::string out = text;
        // Each search resumes at the start of the text just inserted, which works only because the
        // base and outside paths contain neither mark. Example: "@B/a\n@O/b" becomes
        // "<root>/base/a\n<root>/outside/b".
        for (const auto &[mark, value] : {std::pair<std::string, std::string>{"@B/", base()},
                                          std::pair<std::string, std::string>{"@O/", outside()}}) {
            for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at))
                out.replace(at, mark.size(), value);
        }
        return out;
    }

    // Entries: "d:path" a folder, "f:path" a file, "l:path>target" a symbolic link.
    void make(const std::vector<std::string> &entries) const
    {
        for (const std::string &entry : entries) {
            // substr(2) drops the one-letter kind and its colon, so "f:@B/a/f.txt" becomes
            // "<root>/base/a/f.txt".
            std::string path = expand(entry.substr(2));
            if (entry[0] == 'd') {
                // An ASSERT inside a void helper ends only make itself, which is why the test
                // checks HasFatalFailure afterwards.
                ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0) << path;
            } else if (entry[0] == 'f') {
                ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", 1, nullptr)) << path;
            } else {
                // The whole entry is expanded first, so both sides of '>' are full paths.
                // "l:@B/share>@O/" makes base/share a link to the outside folder.
                size_t arrow = path.find('>');
                ASSERT_EQ(symlink(path.substr(arrow + 1).c_str(), path.substr(0, arrow).c_str()),
                          0);
            }
        }
    }

    bool exists(const std::string &path) const
    {
        struct stat info;
        // lstat looks at a link itself rather than its target, so a kept link to a folder counts
        // as existing even if the folder were gone.
        return lstat(expand(path).c_str(), &info) == 0;
    }

  private:
    // lstat keeps the recursion from following links: a link into the outside folder is unlinked,
    // and the folder it points to is never emptied through it.
    static void remove_tree(const std::string &path)
    {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            return;
        if (S_ISDIR(info.st_mode)) {
            // The folder is made readable and writable first, so one the test left locked can
            // still be listed and emptied.
            chmod(path.c_str(), 0700);
            if (GDir *dir = g_dir_open(path.c_str(), 0, nullptr)) {
                while (const char *name = g_dir_read_name(dir))
                    remove_tree(path + "/" + name);
                g_dir_close(dir);
            }
            g_rmdir(path.c_str());
        } else {
            g_unlink(path.c_str());
        }
    }
    std::string root_;
};

struct RemovalCase {
    const char *name;
    std::vector<std::string> tree;
    // install_log_remove_paths receives the log only after expansion, so "@O/" lines reach it as
    // absolute paths outside the base.
    const char *log; // "@B/" and "@O/" expand as in TempTree::expand
    // The exact value install_log_remove_paths must return for this log.
    int passes;
    // Paths that must no longer exist afterwards. The kept field lists paths that must still
    // exist, checked with lstat.
    std::vector<std::string> gone;
    std::vector<std::string> kept;
};

// /proc refuses every unlink, even from root: a file that no pass can remove.
const char *UNREMOVABLE_FILE = "/proc/version";

// In the first case, the first pass can take only the two files, because every folder still holds
// something. Then c, b and a empty out one per pass, which gives 4. In the absolute-lines case,
// @O/menu is listed before its file, so the menu waits for a second pass, while "f" names base/f
// and never @O/f. The cases expecting INSTALL_LOG_MAX_PASSES keep one line failing on every pass.
const RemovalCase REMOVAL_CASES[] = {
    {"NestedFoldersGoOneLevelAPass",
     {"d:@B/a", "d:@B/a/b", "d:@B/a/b/c", "f:@B/a/b/c/f.txt", "f:@B/a/g.txt"},
     "a\na/b\na/b/c\na/b/c/f.txt\na/g.txt\n",
     4,
     {"@B/a"},
     {"@B/"}},
    {"UnremovableFileKeepsEveryPassFailing",
     {"d:@B/a", "f:@B/a/f"},
     "a\na/f\n/proc/version\n",
     INSTALL_LOG_MAX_PASSES,
     {"@B/a"},
     {UNREMOVABLE_FILE}},
    {"FolderWithTheUsersFileStaysAfterSevenPasses",
     {"d:@B/a", "f:@B/a/f", "f:@B/a/mine.txt"},
     "a\na/f\n",
     INSTALL_LOG_MAX_PASSES,
     {"@B/a/f"},
     {"@B/a/mine.txt"}},
    {"AbsoluteLinesAreTakenAsTheyAre",
     {"d:@O/menu", "f:@O/menu/Gardora.desktop", "f:@O/Gardora.desktop", "f:@B/f", "f:@O/f"},
     "f\n@O/Gardora.desktop\n@O/menu\n@O/menu/Gardora.desktop\n@B/\n",
     2,
     {"@B/", "@O/menu", "@O/Gardora.desktop"},
     {"@O/f"}},
    {"MissingPathsAreSkippedWithoutFailing",
     {"f:@B/f"},
     "gone\ngone/deeper/file\nf\n@O/not-there\n",
     1,
     {"@B/f"},
     {"@B/"}},
    {"CarriageReturnLineEndsAreAccepted", {"d:@B/a", "f:@B/a/f"}, "a\r\na/f\r\n", 2, {"@B/a"}, {}},
    {"LastLineWithoutLineEndIsIgnored",
     {"d:@B/a", "f:@B/a/f", "f:@B/a/g"},
     "a/f\na/g",
     1,
     {"@B/a/f"},
     {"@B/a/g"}},
    // A link to a folder (a planted one, or a system's "bin -> usr/bin") is never the work's.
    {"LinkToAFolderStaysAndNothingBehindItIsTouched",
     {"f:@O/keep.png", "l:@B/share>@O/"},
     "share/keep.png\nshare\nshare/keep.png\n",
     1,
     {},
     {"@B/share", "@O/keep.png", "@O/"}},
    {"PlantedLinkToAFileOutsideIsRemovedAsALink",
     {"f:@O/notes.txt", "l:@B/notes.txt>@O/notes.txt"},
     "notes.txt\n",
     1,
     {"@B/notes.txt"},
     {"@O/notes.txt"}},
    {"LinesThatClimbOutOfTheBaseAreRefused",
     {"f:@O/victim", "d:@B/a"},
     "../outside/victim\na/../../outside/victim\n..\na\n",
     1,
     {"@B/a"},
     {"@O/victim", "@O/"}},
};

// The fixture is empty because each test builds its own TempTree.
class RemovalPasses : public testing::TestWithParam<RemovalCase>
{
};

TEST_P(RemovalPasses, RemovesWhatTheLogNamesAndNothingElse)
{
    const RemovalCase &c = GetParam();
    TempTree tree;
    tree.make(c.tree);
    // make's ASSERTs return only from make, so this stops the test before removing anything from a
    // half-built tree.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(install_log_remove_paths(tree.expand(c.log), tree.base()), c.passes);
    for (const std::string &path : c.gone)
        EXPECT_FALSE(tree.exists(path)) << tree.expand(path);
    for (const std::string &path : c.kept)
        EXPECT_TRUE(tree.exists(path)) << tree.expand(path);
}

// Each instance takes its name from the case's name field, so those names have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Logs, RemovalPasses, testing::ValuesIn(REMOVAL_CASES),
                         [](const testing::TestParamInfo<RemovalCase> &info) {
                             return std::string(info.param.name);
                         });

// Relative lines resolve against the base that is passed in. The same log therefore removes
// new/bin and leaves old/bin alone, in 2 passes, because bin still holds its file during the first
// pass.
TEST(RemovalPassesBase, AnInstallationMovedWithItsLogIsRemovedFromItsNewPlace)
{
    TempTree tree;
    tree.make({"d:@B/old", "d:@B/new", "d:@B/new/bin", "f:@B/new/bin/Gardora", "d:@B/old/bin",
               "f:@B/old/bin/Gardora"});
    EXPECT_EQ(install_log_remove_paths("bin\nbin/Gardora\n", tree.base() + "new/"), 2);
    EXPECT_FALSE(tree.exists("@B/new/bin"));
    EXPECT_TRUE(tree.exists("@B/old/bin/Gardora"));
}

// With the base folder missing, "bin" is skipped as a missing path, and the absolute line alone is
// removed, in one pass.
TEST(RemovalPassesBase, AMissingBaseFolderRemovesOnlyAbsoluteLines)
{
    TempTree tree;
    tree.make({"f:@O/link.desktop"});
    EXPECT_EQ(
        install_log_remove_paths(tree.expand("bin\n@O/link.desktop\n"), tree.base() + "nowhere/"),
        1);
    EXPECT_FALSE(tree.exists("@O/link.desktop"));
}

// Returns "<unreadable>" on failure, so a comparison fails with a visible value. Building the
// string with an explicit size keeps any NUL bytes.
std::string read_bytes(const std::string &path)
{
    gchar *data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &data, &size, nullptr))
        return "<unreadable>";
    std::string out(data, size);
    g_free(data);
    return out;
}

// The first call must not create the log. The next two show that each call adds its text plus
// "\n", and that an absolute path is stored as given.
TEST(InstallLogAppend, AppendsALineOnlyToALogThatExists)
{
    TempTree tree;
    std::string log = tree.base() + "uninstall.txt";
    install_log_append(log, "uninstall.txt");
    EXPECT_FALSE(tree.exists(log)) << "appending must not create the log";

    ASSERT_TRUE(g_file_set_contents(log.c_str(), "bin\n", -1, nullptr));
    install_log_append(log, "uninstall.txt");
    install_log_append(log, tree.base());
    EXPECT_EQ(read_bytes(log), "bin\nuninstall.txt\n" + tree.base() + "\n");
}

// Only "\r\n" pairs become "\n": the lone '\r' in "/abs\rolute" stays, and the last line without
// an ending is kept. text starts as "old" to show the call replaces its content rather than
// appending to it.
TEST(InstallLogRead, ReadsTheWholeFileWithCarriageReturnLineEndsAsLineFeeds)
{
    TempTree tree;
    std::string log = tree.base() + "uninstall.txt";
    ASSERT_TRUE(g_file_set_contents(log.c_str(), "bin\r\nbin/x\r\n/abs\rolute\nlast", -1, nullptr));
    std::string text = "old";
    ASSERT_TRUE(install_log_read(log, &text));
    EXPECT_EQ(text, "bin\nbin/x\n/abs\rolute\nlast");
}

// A missing path, a folder and a named pipe are all refused, so only a regular file is read.
TEST(InstallLogRead, RefusesMissingFilesFoldersAndPipes)
{
    TempTree tree;
    std::string text;
    EXPECT_FALSE(install_log_read(tree.base() + "uninstall.txt", &text));
    EXPECT_FALSE(install_log_read(tree.base(), &text));
    std::string pipe = tree.base() + "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(install_log_read(pipe, &text));
}

TEST(RemovalPassesBase, CountsEveryLineItIsDoneWithAndNeverALineThatStays)
{
    TempTree tree;
    // "a" holds the user's file: its line fails on every pass. The other five are done with:
    // removed ("a/f", "b/g" and then "b"), missing ("gone") or refused ("../x").
    tree.make({"d:@B/a", "f:@B/a/f", "f:@B/a/mine", "d:@B/b", "f:@B/b/g"});
    // The optional counter ends at 5, not 6: the "a" line is tried on every pass but never
    // counted, and "b" is counted once it finally goes.
    std::atomic<size_t> settled{0};
    EXPECT_EQ(install_log_remove_paths("a\na/f\nb\nb/g\ngone\n../x\n", tree.base(), &settled),
              INSTALL_LOG_MAX_PASSES);
    EXPECT_EQ(settled.load(), 5u);
    EXPECT_TRUE(tree.exists("@B/a/mine"));
    EXPECT_FALSE(tree.exists("@B/b"));
}

} // namespace
