#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <vector>

#include "app/shell/garden_location.h"
#include "app/shell/pictures.h"
#include "app/shell/settings.h"

namespace
{

// Every test runs in a fresh folder, as the program runs in its own.
class SettingsFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_dir_ = g_get_current_dir();
        dir_ = g_dir_make_tmp("gardora-settings-XXXXXX", NULL);
        ASSERT_EQ(chdir(dir_), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(saved_dir_), 0);
        std::string command = std::string("chmod -R u+rwx '") + dir_ + "' && rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        g_free(dir_);
        g_free(saved_dir_);
    }
    std::string folder() const { return dir_; }
    static void write(const char *text, const char *name = "gardora.ini")
    {
        ASSERT_TRUE(g_file_set_contents(name, text, -1, NULL));
    }
    static std::string read(const char *name = "gardora.ini")
    {
        char *text = NULL;
        if (!g_file_get_contents(name, &text, NULL, NULL))
            return "<absent>";
        std::string result(text);
        g_free(text);
        return result;
    }

  private:
    char *saved_dir_ = nullptr;
    char *dir_ = nullptr;
};

TEST_F(SettingsFile, NoFileGivesDefaultsAndFirstWriteCreatesOnlyThatKey)
{
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_date", -1), -1);
    char *s = settings_get_string("Common", "name", "fallback");
    EXPECT_STREQ(s, "fallback");
    g_free(s);
    EXPECT_EQ(settings_get_string("Common", "name", NULL), nullptr);
    EXPECT_EQ(read(), "<absent>");

    EXPECT_TRUE(settings_set_integer("Common", "cur_plant_work", 3));
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=3\n");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 3);
}

TEST_F(SettingsFile, ValueThatIsNotAnIntegerReadsAsDefault)
{
    write("[Common]\ncur_plant_work=abc\ncur_plant_plant=12\n");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 7), 7);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_plant", 0), 12);
    EXPECT_EQ(settings_get_integer("Other", "cur_plant_plant", 5), 5);
}

TEST_F(SettingsFile, WriteKeepsOtherGroupsAndLocalisedKeysButDropsComments)
{
    write("# my note\n[Common]\ncur_plant_plant=4\n\n[Mine]\ncolour=green\ntitle[ru]=Сад\n");
    settings_set_integer("Common", "cur_plant_filtr", 6);
    std::string text = read();
    EXPECT_EQ(text.find("my note"), std::string::npos);
    EXPECT_NE(text.find("cur_plant_plant=4"), std::string::npos);
    EXPECT_NE(text.find("cur_plant_filtr=6"), std::string::npos);
    EXPECT_NE(text.find("[Mine]\ncolour=green\ntitle[ru]=Сад"), std::string::npos) << text;
}

TEST_F(SettingsFile, HandEditBetweenTwoWritesSurvives)
{
    settings_set_integer("Common", "cur_plant_work", 1);
    write("[Common]\ncur_plant_work=1\ncur_plant_date=1234567890\n");
    settings_set_integer("Common", "cur_plant_plant", 9);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_date", -1), 1234567890);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 1);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_plant", 0), 9);
}

TEST_F(SettingsFile, UnparsableFileIsKeptAsideBeforeARewrite)
{
    const char *broken = "this is not a key file\n[Common\n";
    write(broken);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 2), 2);
    EXPECT_EQ(read(), broken) << "reading must not touch the file";

    settings_set_integer("Common", "cur_plant_work", 5);
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=5\n");
    EXPECT_EQ(read("gardora.ini.bad"), broken);
}

// The parser stops at the faulty line but keeps what it read before it; none of that may leak
// into the rewritten file, which holds only the key just written.
TEST_F(SettingsFile, WriteAfterAFaultPartWayThroughKeepsOnlyTheNewKey)
{
    struct Case {
        const char *broken;
        bool string_write;
    } cases[] = {
        {"[Common]\ncur_plant_work=3\n[Mine]\ncolour=green\nnot a key line\ncur_plant_plant=7\n",
         false},
        {"[Common]\ncur_plant_work=3\n[Common\n", true},
    };
    for (const Case &c : cases) {
        write(c.broken);
        EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0) << c.broken;
        if (c.string_write) {
            EXPECT_TRUE(settings_set_string("Common", "label", "bed"));
            EXPECT_EQ(read(), "[Common]\nlabel=bed\n") << c.broken;
        } else {
            settings_set_integer("Common", "cur_plant_filtr", 2);
            EXPECT_EQ(read(), "[Common]\ncur_plant_filtr=2\n") << c.broken;
        }
        EXPECT_EQ(read("gardora.ini.bad"), c.broken);
        g_unlink("gardora.ini.bad");
    }
}

TEST_F(SettingsFile, StringsRoundTrip)
{
    EXPECT_TRUE(settings_set_string("Common", "label", "Грядка 3"));
    char *s = settings_get_string("Common", "label", NULL);
    EXPECT_STREQ(s, "Грядка 3");
    g_free(s);
}

// Runs body in a child process, ended after timeout_s, as a user that file modes bind (root
// becomes "nobody"). The child's exit status is body's result; -1 when it hung or crashed.
int run_in_child(const std::function<int()> &body, bool as_plain_user = false, int timeout_s = 20)
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(timeout_s);
        if (as_plain_user && getuid() == 0) {
            struct passwd *nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives path to the user run_in_child(..., true) becomes.
void hand_to_plain_user(const std::string &path)
{
    if (getuid() != 0)
        return;
    struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

TEST_F(SettingsFile, EveryBrokenFileIsKeptUnderItsOwnName)
{
    const char *broken[] = {"first broken\n", "second broken\n", "third broken\n"};
    for (const char *text : broken) {
        write(text);
        settings_set_integer("Common", "cur_plant_work", 1);
    }
    EXPECT_EQ(read("gardora.ini.bad"), broken[0]);
    EXPECT_EQ(read("gardora.ini.bad.1"), broken[1]);
    EXPECT_EQ(read("gardora.ini.bad.2"), broken[2]);
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=1\n");
}

TEST_F(SettingsFile, FileBeginningWithAByteOrderMarkIsRead)
{
    write("\xEF\xBB\xBF[Common]\ncur_plant_work=6\n");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 6);
    settings_set_integer("Common", "cur_plant_plant", 2);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 6);
    EXPECT_EQ(read("gardora.ini.bad"), "<absent>");
}

// Only a regular file is read or replaced: whatever else stands under the name is left alone,
// and a FIFO without a writer must not hold up reading.
TEST_F(SettingsFile, WhatIsNotARegularFileReadsAsAbsentAndIsNeverReplaced)
{
    struct Case {
        const char *what;
        std::function<int()> make;
        bool (*still_there)(const struct stat &);
    } cases[] = {
        {"FIFO", [] { return mkfifo("gardora.ini", 0600); },
         [](const struct stat &st) { return S_ISFIFO(st.st_mode) != 0; }},
        {"folder", [] { return g_mkdir("gardora.ini", 0700); },
         [](const struct stat &st) { return S_ISDIR(st.st_mode) != 0; }},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.make(), 0) << c.what;
        int status = run_in_child([] {
            bool defaults = settings_get_integer("Common", "cur_plant_work", 4) == 4;
            char *s = settings_get_string("Common", "label", "x");
            defaults = defaults && g_strcmp0(s, "x") == 0;
            g_free(s);
            bool stored = settings_set_string("Common", "label", "bed");
            settings_set_integer("Common", "cur_plant_work", 1);
            return defaults && !stored ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.what << ": hung, or read or replaced";
        struct stat st;
        ASSERT_EQ(lstat("gardora.ini", &st), 0) << c.what;
        EXPECT_TRUE(c.still_there(st)) << c.what;
        EXPECT_FALSE(g_file_test("gardora.ini.bad", G_FILE_TEST_EXISTS)) << c.what;
        ASSERT_EQ(c.what[0] == 'F' ? g_unlink("gardora.ini") : g_rmdir("gardora.ini"), 0);
    }
}

// A user keeping the settings elsewhere: writes go through the link, absolute or relative.
TEST_F(SettingsFile, SymbolicLinkIsWrittenThroughToItsTarget)
{
    ASSERT_EQ(g_mkdir("kept", 0700), 0);
    const std::string absolute = folder() + "/kept/mine.ini";
    for (const std::string &link_text : {absolute, std::string("kept/mine.ini")}) {
        write("[Common]\ncur_plant_plant=8\n", "kept/mine.ini");
        ASSERT_EQ(symlink(link_text.c_str(), "gardora.ini"), 0);
        EXPECT_EQ(settings_get_integer("Common", "cur_plant_plant", 0), 8);
        settings_set_integer("Common", "cur_plant_work", 2);
        char *still_link = g_file_read_link("gardora.ini", NULL);
        EXPECT_STREQ(still_link, link_text.c_str()) << "the link was replaced";
        g_free(still_link);
        EXPECT_EQ(read("kept/mine.ini"), "[Common]\ncur_plant_plant=8\ncur_plant_work=2\n");
        ASSERT_EQ(g_unlink("gardora.ini"), 0);
    }
}

int notices = 0;
void count_notice(void)
{
    notices++;
}

// In a program folder anyone may write and that is sticky, the settings file is followed
// through a link only when the link is the user's own (or the folder owner's): another user's
// link reads as no file, and a write through it is refused and told, as for a file that cannot
// be stored. So for root and for a plain user.
TEST_F(SettingsFile, LinkInAStickySharedFolderIsFollowedOnlyWhenItIsOurOwn)
{
    if (getuid() != 0)
        GTEST_SKIP() << "links of other users can only be made by root";
    struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t stranger = 4242;
    ASSERT_EQ(chmod(folder().c_str(), 01777), 0);
    for (uid_t caller : {(uid_t)0, nobody->pw_uid}) {
        for (bool own_link : {true, false}) {
            const std::string shown = std::string(caller == 0 ? "root, " : "nobody, ") +
                                      (own_link ? "own link" : "another user's link");
            ASSERT_EQ(system("rm -rf kept gardora.ini"), 0);
            ASSERT_EQ(g_mkdir("kept", 0700), 0);
            write("[Common]\ncur_plant_plant=8\n", "kept/mine.ini");
            ASSERT_EQ(chown("kept", caller, caller), 0);
            ASSERT_EQ(chown("kept/mine.ini", caller, caller), 0);
            ASSERT_EQ(symlink("kept/mine.ini", "gardora.ini"), 0);
            const uid_t owner = own_link ? caller : stranger;
            ASSERT_EQ(lchown("gardora.ini", owner, owner), 0);
            int status = run_in_child(
                [&] {
                    notices = 0;
                    settings_on_first_failed_save(count_notice);
                    const int plant = settings_get_integer("Common", "cur_plant_plant", 0);
                    const bool stored = settings_set_string("Common", "label", "bed");
                    settings_on_first_failed_save(NULL);
                    if (own_link)
                        return plant == 8 && stored && notices == 0 ? 0 : 1;
                    return plant == 0 && !stored && notices == 1 ? 0 : 2;
                },
                caller != 0);
            EXPECT_EQ(status, 0) << shown;
            EXPECT_EQ(read("kept/mine.ini"), own_link ? "[Common]\ncur_plant_plant=8\nlabel=bed\n"
                                                      : "[Common]\ncur_plant_plant=8\n")
                << shown;
            struct stat st;
            ASSERT_EQ(lstat("gardora.ini", &st), 0) << shown;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << shown;
        }
    }
}

TEST_F(SettingsFile, UnreadableFileIsKeptAsideBeforeARewrite)
{
    hand_to_plain_user(folder());
    write("[Common]\ncur_plant_plant=9\n");
    hand_to_plain_user(folder() + "/gardora.ini");
    ASSERT_EQ(chmod("gardora.ini", 0), 0);
    int status = run_in_child(
        [] {
            if (settings_get_integer("Common", "cur_plant_plant", 0) != 0)
                return 1;
            settings_set_integer("Common", "cur_plant_work", 3);
            return 0;
        },
        true);
    EXPECT_EQ(status, 0);
    struct stat st;
    ASSERT_EQ(stat("gardora.ini.bad", &st), 0) << "the unreadable file was lost";
    EXPECT_EQ(st.st_mode & 0777, 0u);
    ASSERT_EQ(chmod("gardora.ini.bad", 0600), 0);
    EXPECT_EQ(read("gardora.ini.bad"), "[Common]\ncur_plant_plant=9\n");
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=3\n");
}

// Installed for all users, the program folder is not the user's to write: the settings live in
// the user's own store, starting from the shipped file, which stays as it was.
TEST_F(SettingsFile, ReadOnlyProgramFolderUsesThePerUserStoreSeededFromTheShippedFile)
{
    ASSERT_EQ(g_mkdir("bin", 0755), 0);
    ASSERT_EQ(g_mkdir("config", 0700), 0);
    hand_to_plain_user(folder());
    hand_to_plain_user(folder() + "/config");
    const char *shipped = "[Common]\ncur_plant_work=4\n";
    write(shipped, "bin/gardora.ini");
    if (getuid() != 0) {
        ASSERT_EQ(chmod("bin", 0555), 0);
    }
    const std::string config = folder() + "/config";
    int status = run_in_child(
        [&] {
            g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
            if (chdir("bin") != 0)
                return 2;
            if (settings_get_integer("Common", "cur_plant_work", 0) != 4)
                return 3;
            settings_set_integer("Common", "cur_plant_filtr", 2);
            if (settings_get_integer("Common", "cur_plant_filtr", 0) != 2)
                return 4;
            // Once the user has a file, the shipped one no longer counts.
            settings_set_integer("Common", "cur_plant_work", 5);
            return settings_get_integer("Common", "cur_plant_work", 0) == 5 ? 0 : 5;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("bin/gardora.ini"), shipped);
    EXPECT_EQ(read("config/gardora/gardora.ini"),
              "[Common]\ncur_plant_work=5\ncur_plant_filtr=2\n");
}

// The package's layout: the program in bin/ with nothing of it beside, the shipped file in
// share/gardora/. Even when bin/ is writable (the administrator's /usr/bin) the settings go to
// the user's store, which starts from the shipped file; pictures come from share/gardora/.
TEST_F(SettingsFile, PackagedProgramKeepsItsSettingsInTheUsersStoreEvenWhereItMayWrite)
{
    for (const char *path : {"usr", "usr/bin", "usr/share", "usr/share/gardora", "config"})
        ASSERT_EQ(g_mkdir(path, 0755), 0) << path;
    const char *shipped = "[Common]\ncur_plant_work=6\n";
    write(shipped, "usr/share/gardora/gardora.ini");
    const std::string config = folder() + "/config";
    int status = run_in_child(
        [&] {
            g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
            if (chdir("usr/bin") != 0 || access(".", W_OK) != 0)
                return 2;
            if (settings_get_integer("Common", "cur_plant_work", 0) != 6)
                return 3;
            settings_set_integer("Common", "cur_plant_plant", 7);
            char *picture = pixmap_path("logo.png");
            const bool from_package = strcmp(picture, "../share/gardora/pixmaps/logo.png") == 0;
            g_free(picture);
            return from_package ? 0 : 4;
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("usr/bin/gardora.ini"), "<absent>");
    EXPECT_EQ(read("usr/share/gardora/gardora.ini"), shipped);
    EXPECT_EQ(read("config/gardora/gardora.ini"), "[Common]\ncur_plant_work=6\ncur_plant_plant=7\n");

    // The wizard's tree ships its file beside the program: that one stays in use.
    write(shipped, "usr/bin/gardora.ini");
    status = run_in_child(
        [&] {
            if (chdir("usr/bin") != 0)
                return 2;
            settings_set_integer("Common", "cur_plant_plant", 8);
            char *picture = pixmap_path("logo.png");
            const bool from_tree = strcmp(picture, "../share/pixmaps/logo.png") == 0;
            g_free(picture);
            return from_tree ? 0 : 4;
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("usr/bin/gardora.ini"), "[Common]\ncur_plant_work=6\ncur_plant_plant=8\n");
}

// Where a broken file cannot be kept aside (the user's store is read-only), nothing is written
// over it.
TEST_F(SettingsFile, BrokenFileThatCannotBeKeptIsNotOverwritten)
{
    ASSERT_EQ(g_mkdir("bin", 0755), 0);
    ASSERT_EQ(g_mkdir_with_parents("config/gardora", 0755), 0);
    hand_to_plain_user(folder());
    write("broken\n", "config/gardora/gardora.ini");
    hand_to_plain_user(folder() + "/config/gardora/gardora.ini");
    ASSERT_EQ(chmod("config/gardora", 0555), 0);
    if (getuid() != 0) {
        ASSERT_EQ(chmod("bin", 0555), 0);
    }
    const std::string config = folder() + "/config";
    int status = run_in_child(
        [&] {
            g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
            if (chdir("bin") != 0)
                return 2;
            return settings_set_string("Common", "label", "bed") ? 1 : 0;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("config/gardora/gardora.ini"), "broken\n");
}

// A settings file far larger than any the program writes reads as the defaults and stays as it
// is; the next write keeps it aside under a name of its own before it writes the new file.
TEST_F(SettingsFile, HugeFileReadsAsDefaultsAndIsKeptAsideByTheNextWrite)
{
    std::string huge = "[Common]\ncur_plant_work=3\n[Padding]\n";
    while (huge.size() < (5u << 20))
        huge += "key" + std::to_string(huge.size()) + "=" + std::string(100, 'v') + "\n";
    write(huge.c_str());
    write("[Common]\n", "gardora.ini.bad");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0);
    EXPECT_TRUE(read() == huge) << "reading must not touch the file";
    EXPECT_EQ(read("gardora.ini.bad.1"), "<absent>");
    settings_set_integer("Common", "cur_plant_work", 4);
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=4\n");
    EXPECT_EQ(read("gardora.ini.bad"), "[Common]\n") << "an earlier copy stays";
    EXPECT_TRUE(read("gardora.ini.bad.1") == huge);
}

// A write that changes nothing leaves the file alone: the same file, not a copy renamed over
// it; a real change rewrites it.
TEST_F(SettingsFile, WriteOfTheValueAlreadyStoredLeavesTheFileAlone)
{
    write("[Common]\ncur_plant_filtr=2\ncur_plant_plant=7\nlabel=bed\n");
    struct stat before, after;
    ASSERT_EQ(stat("gardora.ini", &before), 0);
    EXPECT_TRUE(settings_set_integer("Common", "cur_plant_filtr", 2));
    EXPECT_TRUE(settings_set_integer("Common", "cur_plant_plant", 7));
    EXPECT_TRUE(settings_set_string("Common", "label", "bed"));
    ASSERT_EQ(stat("gardora.ini", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    settings_set_integer("Common", "cur_plant_plant", 8);
    ASSERT_EQ(stat("gardora.ini", &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(read(), "[Common]\ncur_plant_filtr=2\ncur_plant_plant=8\nlabel=bed\n");
}

// With the program folder read-only and a home that does not exist, nothing of the home is
// made up: the writes fail, and the notice comes once.
TEST_F(SettingsFile, MissingHomeIsNotCreatedAndTheFailureIsToldOnce)
{
    ASSERT_EQ(g_mkdir("bin", 0755), 0);
    hand_to_plain_user(folder());
    if (getuid() != 0) {
        ASSERT_EQ(chmod("bin", 0555), 0);
    }
    const std::string home = folder() + "/no-such-home";
    int status = run_in_child(
        [&] {
            g_unsetenv("XDG_CONFIG_HOME");
            g_setenv("HOME", home.c_str(), TRUE);
            if (chdir("bin") != 0)
                return 2;
            notices = 0;
            settings_on_first_failed_save(count_notice);
            settings_set_integer("Common", "cur_plant_filtr", 2);
            if (settings_set_string("Common", "label", "bed"))
                return 3;
            settings_set_integer("Common", "cur_plant_work", 1);
            settings_on_first_failed_save(NULL);
            return notices == 1 ? 0 : 10 + notices;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(g_file_test(home.c_str(), G_FILE_TEST_EXISTS));
}

// The user's store is made where it is missing: the program's own folder, and the configuration
// folder too (0700, as the XDG base-directory rules ask), but never the home it lies in.
TEST_F(SettingsFile, UsersStoreIsMadeWithAMissingConfigurationFolder)
{
    struct Case {
        const char *what;
        const char *config_home; // $XDG_CONFIG_HOME below the scratch folder; NULL: unset
        const char *made;        // the configuration folder that the write makes, if any
        const char *file;        // where the settings land
    } cases[] = {
        {"~/.config exists", NULL, NULL, "home/.config/gardora/gardora.ini"},
        {"no ~/.config", NULL, "home/.config", "home/.config/gardora/gardora.ini"},
        {"no $XDG_CONFIG_HOME", "home/settings", "home/settings",
         "home/settings/gardora/gardora.ini"},
    };
    ASSERT_EQ(g_mkdir("bin", 0755), 0);
    hand_to_plain_user(folder());
    if (getuid() != 0) {
        ASSERT_EQ(chmod("bin", 0555), 0);
    }
    for (const Case &c : cases) {
        ASSERT_EQ(system("rm -rf home"), 0);
        ASSERT_EQ(g_mkdir("home", 0700), 0);
        hand_to_plain_user(folder() + "/home");
        if (!c.made) {
            ASSERT_EQ(g_mkdir("home/.config", 0700), 0);
            hand_to_plain_user(folder() + "/home/.config");
        }
        const std::string home = folder() + "/home";
        const std::string config_home = c.config_home ? folder() + "/" + c.config_home : "";
        int status = run_in_child(
            [&] {
                if (c.config_home)
                    g_setenv("XDG_CONFIG_HOME", config_home.c_str(), TRUE);
                else
                    g_unsetenv("XDG_CONFIG_HOME");
                g_setenv("HOME", home.c_str(), TRUE);
                if (chdir("bin") != 0)
                    return 2;
                notices = 0;
                settings_on_first_failed_save(count_notice);
                const bool stored = settings_set_string("Common", "label", "bed");
                settings_on_first_failed_save(NULL);
                return stored && notices == 0 ? 0 : 3;
            },
            true);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(read(c.file), "[Common]\nlabel=bed\n") << c.what;
        struct stat st;
        if (c.made) {
            ASSERT_EQ(stat(c.made, &st), 0) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
        }
        const std::string own =
            std::string(c.file).substr(0, strlen(c.file) - strlen("/gardora.ini"));
        ASSERT_EQ(stat(own.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    }
}

// A rewrite keeps the mode the user gave the file; a new file gets 0666 less the umask.
TEST_F(SettingsFile, RewriteKeepsTheFilesMode)
{
    const mode_t modes[] = {0600, 0444, 0640, 0664};
    for (mode_t mode : modes) {
        write("[Common]\ncur_plant_work=1\n");
        ASSERT_EQ(chmod("gardora.ini", mode), 0);
        int status = run_in_child([] {
            return settings_set_string("Common", "label", "bed") ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << std::oct << mode;
        struct stat st;
        ASSERT_EQ(stat("gardora.ini", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(read(), "[Common]\ncur_plant_work=1\nlabel=bed\n") << std::oct << mode;
        ASSERT_EQ(g_unlink("gardora.ini"), 0);
    }
    const mode_t mask = umask(027);
    settings_set_string("Common", "label", "bed");
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat("gardora.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Where the choices cannot be kept because something other than a file stands under the
// settings file's name, or at the end of its link, the program says so, once; nothing there is
// replaced.
TEST_F(SettingsFile, WriteThatCannotBeStoredIsToldOnce)
{
    struct Case {
        const char *what;
        std::function<int()> make;
    } cases[] = {
        {"link to /dev/zero", [] { return symlink("/dev/zero", "gardora.ini"); }},
        {"dangling link into a missing folder",
         [] { return symlink("missing/mine.ini", "gardora.ini"); }},
        {"FIFO", [] { return mkfifo("gardora.ini", 0600); }},
        {"folder", [] { return g_mkdir("gardora.ini", 0700); }},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.make(), 0) << c.what;
        int status = run_in_child([] {
            notices = 0;
            settings_on_first_failed_save(count_notice);
            const bool stored = settings_set_string("Common", "label", "bed");
            settings_set_integer("Common", "cur_plant_work", 1);
            const SettingsEntry both[] = {{"Location", "lat_deg", "1"},
                                          {"Location", "lon_deg", "2"}};
            const bool both_stored = settings_set_many(both, 2);
            settings_on_first_failed_save(NULL);
            return !stored && !both_stored && notices == 1 ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_FALSE(g_file_test("missing", G_FILE_TEST_EXISTS)) << c.what;
        ASSERT_EQ(system("rm -rf gardora.ini"), 0);
    }
}

// Several keys go into the file in one replacement: a writer killed at any moment leaves the
// old place or the new one whole, never a new latitude under the old name. What the killed
// writers leave behind is removed at the next start; a writer at work keeps its fresh file.
TEST_F(SettingsFile, KilledLocationChangeLeavesTheOldPlaceOrTheNewOne)
{
    // Padding makes each write long enough for kills to land inside it.
    std::string padding = "[Padding]\n";
    for (int i = 0; i < 2000; i++)
        padding += "key" + std::to_string(i) + "=" + std::string(60, 'p') + "\n";
    const std::string old_place =
        "[Location]\nlat_deg=52.52000\nlon_deg=13.40500\nplace=Berlin\n" + padding;
    // Kills spread over the time a whole change takes here, measured first.
    write(old_place.c_str());
    const gint64 started_us = g_get_monotonic_time();
    ASSERT_EQ(run_in_child(
                  [] { return save_garden_location(-33.86667, 151.21667, "Sydney") ? 0 : 1; }),
              0);
    const gint64 change_us = MAX(g_get_monotonic_time() - started_us, 1000);
    GRand *random = g_rand_new_with_seed(36);
    int old_seen = 0, new_seen = 0;
    for (int run = 0; run < 120; run++) {
        write(old_place.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            save_garden_location(-33.86667, 151.21667, "Sydney");
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        g_usleep(g_rand_int_range(random, 0, (gint32)change_us));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        GKeyFile *file = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(file, "gardora.ini", G_KEY_FILE_NONE, NULL))
            << "run " << run << ": the file is broken";
        char *lat = g_key_file_get_string(file, "Location", "lat_deg", NULL);
        char *lon = g_key_file_get_string(file, "Location", "lon_deg", NULL);
        char *place = g_key_file_get_string(file, "Location", "place", NULL);
        const std::string seen = std::string(lat ? lat : "-") + " " + (lon ? lon : "-") + " " +
                                 (place ? place : "-");
        if (seen == "52.52000 13.40500 Berlin")
            old_seen++;
        else if (seen == "-33.86667 151.21667 Sydney")
            new_seen++;
        else
            ADD_FAILURE() << "run " << run << ": a place nobody chose: " << seen;
        EXPECT_EQ(g_key_file_get_keys(file, "Padding", NULL, NULL) != NULL, true);
        g_free(lat);
        g_free(lon);
        g_free(place);
        g_key_file_free(file);
    }
    g_rand_free(random);
    printf("%d of 120 kills left the old place, %d the new one (a change takes %lld us)\n",
           old_seen, new_seen, (long long)change_us);

    // A fresh file a writer still holds stays; the killed writers' go, and nothing else: not a
    // name the user may have given a copy.
    write("held", "gardora.ini.tmp-Held01");
    int held = open("gardora.ini.tmp-Held01", O_RDWR);
    ASSERT_GE(held, 0);
    struct flock region = {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &region), 0);
    write("not ours", "gardora.ini.bad.12");
    write("not ours", "gardora.ini.backup");
    write("not ours", "gardora.ini.Xy12ab");
    settings_remove_stale_files();
    close(held);
    std::vector<std::string> left;
    GDir *dir = g_dir_open(".", 0, NULL);
    while (const char *name = g_dir_read_name(dir))
        left.push_back(name);
    g_dir_close(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"gardora.ini", "gardora.ini.Xy12ab",
                                              "gardora.ini.backup", "gardora.ini.bad.12",
                                              "gardora.ini.tmp-Held01"}));
}

} // namespace
