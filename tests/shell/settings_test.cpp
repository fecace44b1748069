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

#include <functional>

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

// A settings file far larger than any the program writes is kept aside at the first read,
// and the program goes on with the defaults.
TEST_F(SettingsFile, HugeFileIsKeptAsideAndTheDefaultsApply)
{
    std::string huge = "[Common]\ncur_plant_work=3\n[Padding]\n";
    while (huge.size() < (5u << 20))
        huge += "key" + std::to_string(huge.size()) + "=" + std::string(100, 'v') + "\n";
    write(huge.c_str());
    write("[Common]\n", "gardora.ini.bad");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0);
    EXPECT_EQ(read(), "<absent>");
    EXPECT_EQ(read("gardora.ini.bad"), "[Common]\n") << "an earlier copy stays";
    EXPECT_EQ(read("gardora.ini.bad.1"), huge);
    settings_set_integer("Common", "cur_plant_work", 4);
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=4\n");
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

int notices = 0;
void count_notice(void)
{
    notices++;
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

// The own folder is made inside a configuration folder that exists.
TEST_F(SettingsFile, OwnFolderIsMadeInsideAnExistingConfigurationFolder)
{
    ASSERT_EQ(g_mkdir("bin", 0755), 0);
    ASSERT_EQ(g_mkdir_with_parents("home/.config", 0700), 0);
    hand_to_plain_user(folder());
    hand_to_plain_user(folder() + "/home");
    hand_to_plain_user(folder() + "/home/.config");
    if (getuid() != 0) {
        ASSERT_EQ(chmod("bin", 0555), 0);
    }
    const std::string home = folder() + "/home";
    int status = run_in_child(
        [&] {
            g_unsetenv("XDG_CONFIG_HOME");
            g_setenv("HOME", home.c_str(), TRUE);
            if (chdir("bin") != 0)
                return 2;
            settings_set_integer("Common", "cur_plant_filtr", 2);
            return 0;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("home/.config/gardora/gardora.ini"), "[Common]\ncur_plant_filtr=2\n");
}

} // namespace
