/*
 * Tests the removal itself, without the dialog. FakeInstallation lays out a program folder,
 * desktop and menu entries, an icon in the user's theme, command links and registry keys in a
 * scratch tree. The registry, HOME, the user data folder and the system prefix are redirected into
 * that tree, and the fixture returns the log the removal reads. Each test calls
 * remove_installation with the uninstaller's path and a temp folder, then checks what went, what
 * stayed and the RemovalResult or RemovalProgress it filled. program_folder and
 * absolute_line_is_ours are checked as plain functions on fixed strings.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>

#include "platform/registry.h"
#include "tests/uninstaller/uninstall_fixture.h"
#include "uninstaller/uninstall_removal.h"

namespace
{

// Keys the installation writes under; the program's own subkeys and values must go while those of
// Other stay.
const char UNINSTALL_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char APP_PATHS_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const char RUN_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// "/a/b/" ends in "b/", and the last slash before those two characters is at index 2, giving
// "/a/". A bare name with no slash gives "./".
TEST(ProgramFolder, CutsAtTheLastSlashBeforeTheLastTwoCharacters)
{
    EXPECT_EQ(program_folder("/opt/Gardora/uninstall"), "/opt/Gardora/");
    EXPECT_EQ(program_folder("/home/u/Мои программы/uninstall"), "/home/u/Мои программы/");
    EXPECT_EQ(program_folder("/uninstall"), "/");
    EXPECT_EQ(program_folder("/a/b/"), "/a/");
    EXPECT_EQ(program_folder("uninstall"), "./");
}

// An installation as the installer leaves it, in a scratch tree with its own registry.
class FakeInstallation : public testing::Test
{
  protected:
    // Declared first so that the overrides and paths below can be built from its path.
    ScratchFolder scratch;
    EnvOverride registry{"GARDORA_REGISTRY_DIR", scratch.path + "/registry"};
    // The temp folder handed to remove_installation; WithoutALogNothingIsTouched expects it empty
    // when no clean-up script is started.
    std::string tmp = scratch.path + "/tmp";
    std::string desktop = scratch.path + "/Desktop/";
    std::string menu = scratch.path + "/applications/Gardora";
    // The user's icon theme and command folder, where the work put the icon and the links.
    EnvOverride home{"HOME", scratch.path + "/home"};
    EnvOverride data_home{"XDG_DATA_HOME", scratch.path + "/home/.local/share"};
    EnvOverride system_prefix{"GARDORA_SYSTEM_PREFIX", scratch.path + "/usr-local"};
    std::string icons = scratch.path + "/home/.local/share/icons";
    std::string icon = icons + "/hicolor/48x48/apps/gardora.png";
    std::string links = scratch.path + "/home/.local/bin";

    // Lays out the tree under folder (ending in "/") and returns its log text.
    std::string install(const std::string &folder)
    {
        g_mkdir_with_parents((folder + "bin").c_str(), 0700);
        g_mkdir_with_parents((folder + "share/pixmaps").c_str(), 0700);
        g_mkdir_with_parents(desktop.c_str(), 0700);
        g_mkdir_with_parents(menu.c_str(), 0700);
        g_mkdir_with_parents(tmp.c_str(), 0700);
        for (const char *file : {"bin/Gardora", "bin/gardora.ini", "share/pixmaps/logo.png",
                                 "Gardora.desktop", "uninstall"})
            write_file(folder + file, "payload");
        write_file(desktop + "Gardora.desktop", "[Desktop Entry]\n");
        for (const char *entry : {"Gardora.desktop", "Gardora Help.desktop",
                                  "Gardora Home Page.desktop", "Uninstall Gardora.desktop"})
            write_file(menu + "/" + entry, "[Desktop Entry]\n");
        g_mkdir_with_parents(path_folder(icon).c_str(), 0700);
        write_file(icon, "png");
        g_mkdir_with_parents(links.c_str(), 0700);
        // The gardora-report link points at a file that is never made, so it dangles; path_exists
        // uses lstat and still sees it.
        EXPECT_EQ(symlink((folder + "bin/Gardora").c_str(), (links + "/gardora").c_str()), 0);
        EXPECT_EQ(
            symlink((folder + "bin/gardora-report").c_str(), (links + "/gardora-report").c_str()),
            0);
        // Relative lines name paths inside folder. The absolute ones name the folder itself, the
        // theme folders and the icon, the desktop entry, the menu folder and its entries, and the
        // command folder and its links: 24 lines in all.
        std::string log = "bin\nshare\nshare/pixmaps\nbin/gardora.ini\nshare/pixmaps/logo.png\n"
                          "Gardora.desktop\nbin/Gardora\nuninstall\nuninstall.txt\n" +
                          folder + "\n" + icons + "\n" + icons + "/hicolor\n" + icons +
                          "/hicolor/48x48\n" + icons + "/hicolor/48x48/apps\n" + icon + "\n" +
                          desktop + "Gardora.desktop\n" + menu + "\n" + menu +
                          "/Gardora.desktop\n" + menu + "/Gardora Help.desktop\n" + menu +
                          "/Gardora Home Page.desktop\n" + menu + "/Uninstall Gardora.desktop\n" +
                          links + "\n" + links + "/gardora\n" + links + "/gardora-report\n";
        // The log is written with Windows line ends by older installers; both must work.
        std::string crlf;
        for (char c : log)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // The returned log keeps plain line ends, so tests that append lines and rewrite the file
        // write it with those.
        write_file(folder + "uninstall.txt", crlf);

        std::string uninstall_key = std::string(UNINSTALL_KEY) + "\\Gardora";
        registry_write_value(RegistryRoot::local_machine, uninstall_key, "DisplayName",
                             "Gardora 1.0");
        registry_write_value(RegistryRoot::local_machine, uninstall_key, "UninstallString",
                             folder + "uninstall");
        registry_write_value(RegistryRoot::local_machine,
                             std::string(APP_PATHS_KEY) + "\\Gardora.exe", "",
                             folder + "bin/Gardora");
        // A second program's entry, which the removal must leave in place.
        registry_write_value(RegistryRoot::local_machine, std::string(UNINSTALL_KEY) + "\\Other",
                             "DisplayName", "Other 2.0");
        // The desktop and menu folders the install work used, as the system names them.
        const char shell_folders[] =
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        registry_write_value(RegistryRoot::current_user, shell_folders, "Desktop", desktop);
        registry_write_value(RegistryRoot::current_user, shell_folders, "Programs",
                             scratch.path + "/applications");
        // Run values of the program and of another program; only the program's own value is
        // expected to go.
        registry_write_value(RegistryRoot::current_user, RUN_KEY, "Gardora", "x");
        registry_write_value(RegistryRoot::current_user, RUN_KEY, "Other", "y");
        return log;
    }

    // Checks both sides: the program's keys and Run value are gone, while Other's Run value and
    // uninstall key remain.
    void expect_registry_cleaned()
    {
        EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine,
                                         std::string(UNINSTALL_KEY) + "\\Gardora"));
        EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine,
                                         std::string(APP_PATHS_KEY) + "\\Gardora.exe"));
        std::string data;
        EXPECT_FALSE(registry_read_value(RegistryRoot::current_user, RUN_KEY, "Gardora", &data));
        EXPECT_TRUE(registry_read_value(RegistryRoot::current_user, RUN_KEY, "Other", &data));
        EXPECT_TRUE(registry_key_exists(RegistryRoot::local_machine,
                                        std::string(UNINSTALL_KEY) + "\\Other"));
    }

    // links_gone: the command links still pointed into the installation.
    void expect_shortcuts_gone(bool links_gone = true)
    {
        EXPECT_FALSE(path_exists(desktop + "Gardora.desktop"));
        EXPECT_FALSE(path_exists(menu));
        // The desktop folder belongs to the user and stays; only the program's entry in it goes.
        EXPECT_TRUE(path_exists(desktop));
        EXPECT_FALSE(path_exists(icons));
        if (links_gone) {
            EXPECT_FALSE(path_exists(links));
        }
    }
};

TEST_F(FakeInstallation, RemovesTheTreeTheShortcutsAndTheRegistryEntries)
{
    // A folder name with Cyrillic letters and a space, next to a user file in the parent that must
    // survive.
    std::string folder = scratch.path + "/Мои программы/Gardora 1/";
    install(folder);
    write_file(scratch.path + "/Мои программы/beside.txt", "the user's");

    RemovalResult result = remove_installation(folder + "uninstall", tmp);
    EXPECT_TRUE(result.log_opened);
    EXPECT_EQ(result.log_path, folder + "uninstall.txt");
    EXPECT_FALSE(path_exists(folder));
    expect_shortcuts_gone();
    expect_registry_cleaned();
    EXPECT_TRUE(path_exists(scratch.path + "/Мои программы/beside.txt"));
    ASSERT_FALSE(result.script_path.empty());
    // The clean-up script runs after remove_installation returns, and its folder is expected to
    // disappear once it has run, so the test polls.
    EXPECT_TRUE(wait_until([&] { return !path_exists(path_folder(result.script_path)); }));
}

TEST_F(FakeInstallation, AFilePlantedInsideKeepsTheFolderAndItself)
{
    std::string folder = scratch.path + "/Gardora/";
    install(folder);
    // This file is not in the log, so bin and the installation folder are kept for it.
    write_file(folder + "bin/notes.txt", "the user's");

    RemovalResult result = remove_installation(folder + "uninstall", tmp);
    EXPECT_TRUE(result.log_opened);
    EXPECT_TRUE(path_exists(folder + "bin/notes.txt"));
    EXPECT_FALSE(path_exists(folder + "bin/Gardora"));
    EXPECT_FALSE(path_exists(folder + "share"));
    EXPECT_FALSE(path_exists(folder + "uninstall.txt"));
    expect_shortcuts_gone();
    expect_registry_cleaned();
    EXPECT_TRUE(wait_until([&] { return !path_exists(path_folder(result.script_path)); }));
    // Checked again after the script has finished, to show the later clean-up does not take the
    // file either.
    EXPECT_TRUE(path_exists(folder + "bin/notes.txt"));
}

TEST_F(FakeInstallation, ATamperedAbsoluteLineKeepsWhatItNames)
{
    std::string folder = scratch.path + "/Gardora/";
    std::string log = install(folder);
    std::string important = scratch.path + "/important.txt";
    write_file(important, "the user's");
    g_mkdir_with_parents((scratch.path + "/applications/Other").c_str(), 0700);
    write_file(scratch.path + "/applications/Other/notes.txt", "the user's");
    // In the theme and the command folder: another program's icon, a link of another name
    // into the installation, and the user's own gardora-report in place of the link.
    std::string other_icon = icons + "/hicolor/48x48/apps/other.png";
    write_file(other_icon, "png");
    ASSERT_EQ(symlink((folder + "bin/Gardora").c_str(), (links + "/calendar").c_str()), 0);
    g_unlink((links + "/gardora-report").c_str());
    write_file(links + "/gardora-report", "the user's own");
    // Eight extra lines: a file outside any root, a foreign file on the desktop, another program's
    // menu file, paths that climb out with .., another program's icon and a foreign link name.
    // They are appended with plain line ends.
    for (const std::string &line :
         {important, desktop + "notes.txt", scratch.path + "/applications/Other/notes.txt",
          desktop + "../important.txt", menu + "/../../important.txt", other_icon,
          links + "/calendar", icons + "/../../../../important.txt"})
        log += line + "\n";
    write_file(folder + "uninstall.txt", log);

    RemovalResult result = remove_installation(folder + "uninstall", tmp);
    // The refused lines do not make the result incomplete.
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(path_exists(important));
    EXPECT_TRUE(path_exists(scratch.path + "/applications/Other/notes.txt"));
    EXPECT_FALSE(path_exists(folder));
    EXPECT_TRUE(path_exists(other_icon));
    EXPECT_FALSE(path_exists(icon));
    EXPECT_TRUE(path_exists(links + "/calendar"));
    // A regular file where the log names a link is kept, while the main command link into the
    // installation goes.
    EXPECT_EQ(read_file(links + "/gardora-report"), "the user's own");
    EXPECT_FALSE(path_exists(links + "/gardora"));
    EXPECT_FALSE(path_exists(desktop + "Gardora.desktop"));
    EXPECT_FALSE(path_exists(menu));
}

TEST(AbsoluteLines, OnlyWhatTheInstallWorkMakesWhereItMakesIt)
{
    // The desktop and menu folders the install work writes into; the folder argument below is the
    // installation.
    const std::vector<std::string> roots = {"/home/u/Desktop", "/home/u/.local/share/applications"};
    const struct {
        const char *line;
        bool ours;
    } cases[] = {
        {"/opt/Gardora/", true},
        {"/opt/Gardora", true},
        {"/opt/Gardora/bin/Gardora", true},
        {"/home/u/Desktop/Gardora.desktop", true},
        {"/home/u/.local/share/applications/Gardora/Gardora Help.desktop", true},
        {"/home/u/important.txt", false},
        {"/home/u/Desktop/notes.txt", false},
        {"/home/u/Desktop/../important.desktop", false},
        {"/opt/Gardora/../important.txt", false},
        {"/opt/Gardora-other/x", false},
        {"/home/u/Desktop", false},
        {"/etc/passwd", false},
    };
    // The folder with or without its slash, and anything under it, counts; so do the program's
    // desktop and menu entries under a root. A sibling that shares the folder's name as a prefix
    // does not count, nor does any path with a .. component, a root on its own, or a foreign name
    // under a root.
    for (const auto &c : cases)
        EXPECT_EQ(absolute_line_is_ours(c.line, "/opt/Gardora/", roots), c.ours) << c.line;
}

TEST_F(FakeInstallation, AnInstallationMovedWithItsLogIsRemovedFromTheNewPlace)
{
    std::string old_folder = scratch.path + "/old place/Gardora/";
    install(old_folder);
    std::string new_folder = scratch.path + "/new place/";
    // Moves the folder, so the log's absolute folder line names the old place while the relative
    // lines are resolved against the new one.
    ASSERT_EQ(g_rename((scratch.path + "/old place/Gardora").c_str(),
                       (scratch.path + "/new place").c_str()),
              0);

    RemovalResult result = remove_installation(new_folder + "uninstall", tmp);
    EXPECT_TRUE(result.log_opened);
    EXPECT_FALSE(path_exists(new_folder + "bin"));
    EXPECT_FALSE(path_exists(new_folder + "uninstall"));
    // The command links point at the old place: they are no links into this installation.
    expect_shortcuts_gone(false);
    EXPECT_TRUE(path_exists(links + "/gardora"));
    expect_registry_cleaned();
    // Its old absolute line names nothing now; the clean-up script takes the emptied folder.
    EXPECT_TRUE(wait_until([&] { return !path_exists(scratch.path + "/new place"); }));
    // The emptied old parent is not named in the log and stays.
    EXPECT_TRUE(path_exists(scratch.path + "/old place"));
}

TEST_F(FakeInstallation, WithoutALogNothingIsTouched)
{
    std::string folder = scratch.path + "/Gardora/";
    install(folder);
    g_unlink((folder + "uninstall.txt").c_str());

    RemovalResult result = remove_installation(folder + "uninstall", tmp);
    // Even without a log, the result names where it looked.
    EXPECT_FALSE(result.log_opened);
    EXPECT_EQ(result.log_path, folder + "uninstall.txt");
    EXPECT_TRUE(result.script_path.empty());
    EXPECT_TRUE(path_exists(folder + "bin/Gardora"));
    EXPECT_TRUE(path_exists(desktop + "Gardora.desktop"));
    EXPECT_TRUE(
        registry_key_exists(RegistryRoot::local_machine, std::string(UNINSTALL_KEY) + "\\Gardora"));
    std::string data;
    EXPECT_TRUE(registry_read_value(RegistryRoot::current_user, RUN_KEY, "Gardora", &data));
    // No clean-up script was started.
    GDir *dir = g_dir_open(tmp.c_str(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    // For an empty folder g_dir_read_name gives null on the first call.
    EXPECT_EQ(g_dir_read_name(dir), nullptr);
    g_dir_close(dir);
}

TEST_F(FakeInstallation, AFolderInTheLogsPlaceCountsAsNoLog)
{
    std::string folder = scratch.path + "/Gardora/";
    install(folder);
    g_unlink((folder + "uninstall.txt").c_str());
    // Puts a folder where the log was; the removal must not read it as a log.
    g_mkdir((folder + "uninstall.txt").c_str(), 0700);
    EXPECT_FALSE(remove_installation(folder + "uninstall", tmp).log_opened);
    EXPECT_TRUE(path_exists(folder + "bin/Gardora"));
}

TEST_F(FakeInstallation, ProgressCountsTheLinesOfTheLogToTheEnd)
{
    std::string folder = scratch.path + "/Gardora/";
    // The installation's lines, someone else's file and a path that is already gone.
    std::string log = install(folder) + scratch.path + "/important.txt\nshare/gone.png\n";
    // Rewrites the file with plain line ends; the count below is of those lines.
    write_file(folder + "uninstall.txt", log);
    // 24 lines from install plus the 2 added gives 26. total, sorted and done must each reach 26,
    // even though one line is refused and one names nothing.
    size_t lines = size_t(std::count(log.begin(), log.end(), '\n'));

    RemovalProgress progress;
    RemovalResult result = remove_installation(folder + "uninstall", tmp, &progress);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(progress.total.load(), lines);
    EXPECT_EQ(progress.sorted.load(), lines);
    EXPECT_EQ(progress.done.load(), lines);
    EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);
}

TEST_F(FakeInstallation, ProgressLeavesOutTheLinesWhosePathsStay)
{
    std::string folder = scratch.path + "/Gardora/";
    std::string log = install(folder);
    write_file(folder + "bin/notes.txt", "the user's");
    size_t lines = size_t(std::count(log.begin(), log.end(), '\n'));

    RemovalProgress progress;
    remove_installation(folder + "uninstall", tmp, &progress);
    // "bin" and the folder's own line stay for the user's file.
    EXPECT_EQ(progress.total.load(), lines);
    // Of the 24 lines, the two that stay are not counted as done, giving 22, so the fraction stays
    // below 1.
    EXPECT_EQ(progress.done.load(), lines - 2);
    EXPECT_LT(progress.fraction(), 1.0);
}

} // namespace
