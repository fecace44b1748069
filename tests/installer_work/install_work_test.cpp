/*
 * Tests of the installer's work, the part that unpacks a payload into a folder and then sets up
 * shortcuts, theme icons, command links, registry entries and an uninstall log. The fixture gives
 * each test a temporary home whose XDG folders, registry folder and system prefix all point inside
 * one scratch root. It builds one real 7zz archive of a small tree for the whole suite. Tests run
 * the work either synchronously through install_work_run_now, or on its worker through
 * install_work_start while pump_until turns the main loop. They then compare the log, the files,
 * the links and the registry against what is expected. Shell scripts stand in for the extractor to
 * provoke failures, slow runs, cancels and killed runs, and remove_installation is used to check
 * that the log lets the uninstaller undo exactly what the run made.
 */
#include <gtest/gtest.h>

#include <ftw.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "installer/install_work.h"
#include "platform/registry.h"
#include "uninstaller/uninstall_removal.h"

namespace
{

// Registry key under local_machine where the work writes the program-list values; tests read it
// back and check that a failed or rolled-back run leaves it absent.
const char UNINSTALL_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora";
// Registry key for the application path; its default value ("") holds the program and its "Path"
// value holds the bin folder.
const char APP_PATHS_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Gardora.exe";

// nftw callback: removes each entry it is given and returns remove's result, so a nonzero value
// from a failing remove ends the walk.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Deletes a whole tree. FTW_DEPTH visits a folder's contents before the folder, so remove() only
// ever meets empty folders. FTW_PHYS keeps a symbolic link as an entry of its own, so the link is
// removed and never its target. Errors are ignored.
void remove_tree(const std::string &path)
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Returns the whole file as bytes, or the marker "<missing>" when it cannot be read; process_gone
// and desktop_things compare against that marker.
std::string read_file(const std::string &path)
{
    gchar *text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &text, &size, nullptr))
        return "<missing>";
    std::string out(text, size);
    g_free(text);
    return out;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and a link is
// never followed to another place.
bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// ASSERT_TRUE needs a void function; on failure it records the error and returns from this helper
// only, and the caller carries on.
void write_file(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr))
        << path;
}

// Wraps a copy of the string's bytes in a new GBytes that the caller must unref.
GBytes *bytes_of(const std::string &text)
{
    return g_bytes_new(text.data(), text.size());
}

// The small tree the test archive holds, and its list as the build writes it.
const char TREE_LIST[] = "bin\n"
                         "share\n"
                         "share/icons\n"
                         "share/icons/hicolor\n"
                         "share/icons/hicolor/48x48\n"
                         "share/icons/hicolor/48x48/apps\n"
                         "share/pixmaps\n"
                         "bin/Gardora\n"
                         "bin/gardora-report\n"
                         "bin/gardora.ini\n"
                         "share/icons/hicolor/48x48/apps/gardora.png\n"
                         "share/pixmaps/logo.png\n"
                         "uninstall\n";
// Content of the icon file in the archive; the tests compare the installed theme icon against it
// byte for byte.
const char ICON_BYTES[] = "\x89PNG icon";

// A temporary home with its own XDG folders and registry, and the test payload: the system's
// 7zz, an archive of the small tree and its list.
class InstallWorkTest : public testing::Test
{
  protected:
    // Runs once for the suite: it lays out the tree under a temporary payload_root_ and archives
    // it with 7zz. The working folder is the tree, so the entries are stored as relative names
    // (bin, share, uninstall), and "../data.7z" puts the archive beside the tree. The -b switches
    // keep 7zz quiet, and "--" ends the switches before the names.
    static void SetUpTestSuite()
    {
        char *made = g_dir_make_tmp("install-payload-XXXXXX", nullptr);
        payload_root_ = made;
        g_free(made);
        std::string tree = payload_root_ + "/tree";
        for (const char *folder :
             {"/bin", "/share", "/share/pixmaps", "/share/icons/hicolor/48x48/apps"})
            g_mkdir_with_parents((tree + folder).c_str(), 0755);
        write_file(tree + "/bin/Gardora", "#!/bin/sh\necho calendar\n");
        // The two programs are made executable because later tests check that links and entries
        // start them.
        g_chmod((tree + "/bin/Gardora").c_str(), 0755);
        write_file(tree + "/bin/gardora-report", "#!/bin/sh\necho report\n");
        g_chmod((tree + "/bin/gardora-report").c_str(), 0755);
        write_file(tree + "/share/icons/hicolor/48x48/apps/gardora.png", ICON_BYTES);
        write_file(tree + "/bin/gardora.ini", "[Common]\n");
        write_file(tree + "/share/pixmaps/logo.png", "png");
        write_file(tree + "/uninstall", "uninstaller");
        const char *argv[] = {"7zz",        "a",  "-t7z", "-m0=lzma", "-bd",       "-bso0", "-bsp0",
                              "../data.7z", "--", "bin",  "share",    "uninstall", nullptr};
        int status = -1;
        ASSERT_TRUE(g_spawn_sync(tree.c_str(), const_cast<char **>(argv), nullptr,
                                 G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                                 nullptr));
        // g_spawn_sync only reports whether the spawn worked; this checks that 7zz itself exited
        // with 0.
        ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
    }
    // Removes the tree and its archive once every test of the suite has run.
    static void TearDownTestSuite() { remove_tree(payload_root_); }

    // Each test gets a fresh root. HOME and the XDG variables are pointed inside it, so every path
    // the work derives from them lands in the scratch tree. GARDORA_REGISTRY_DIR sets the folder
    // that holds the registry, which the "registry below a file" case turns into a path through a
    // plain file.
    void SetUp() override
    {
        char *made = g_dir_make_tmp("install-work-XXXXXX", nullptr);
        root_ = made;
        g_free(made);
        home_ = root_ + "/home";
        g_mkdir(home_.c_str(), 0700);
        // Set before install_work_new is called in any test; the paths the work derives from the
        // home are expected under home_ by every helper below.
        g_setenv("HOME", home_.c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), TRUE);
        g_setenv("GARDORA_REGISTRY_DIR", (root_ + "/registry").c_str(), TRUE);
        // What is installed for all users goes here, not into the machine's /usr/local.
        g_setenv("GARDORA_SYSTEM_PREFIX", (root_ + "/usr-local").c_str(), TRUE);
        // No Debian package of Gardora in the system's menu, whatever the machine has.
        g_setenv("XDG_DATA_DIRS", (root_ + "/system-data").c_str(), TRUE);
        // The folder name has a blank, as Program Files has on another system.
        folder_ = root_ + "/Gardora Apps/Gardora/";
    }
    // Removes the whole root, including the home, the registry and the install folder; remove_tree
    // does not follow the links that tests create.
    void TearDown() override { remove_tree(root_); }

    // Builds the payload the real installer carries: the 7zz program found on PATH as the
    // extractor, the suite's archive, and TREE_LIST. g_bytes_new_take takes over the buffers that
    // g_file_get_contents allocated. The three local references are released right after the
    // payload is built.
    static InstallPayload real_payload()
    {
        gchar *extractor = nullptr;
        gsize extractor_size = 0;
        gchar *archive = nullptr;
        gsize archive_size = 0;
        gchar *path = g_find_program_in_path("7zz");
        // EXPECT rather than ASSERT, because a static function returning a value cannot use
        // ASSERT; a missing 7zz shows as a failure here and later in the run.
        EXPECT_TRUE(g_file_get_contents(path, &extractor, &extractor_size, nullptr));
        g_free(path);
        EXPECT_TRUE(g_file_get_contents((payload_root_ + "/data.7z").c_str(), &archive,
                                        &archive_size, nullptr));
        GBytes *e = g_bytes_new_take(extractor, extractor_size);
        GBytes *a = g_bytes_new_take(archive, archive_size);
        GBytes *l = bytes_of(TREE_LIST);
        InstallPayload payload(e, a, l);
        for (GBytes *b : {e, a, l})
            g_bytes_unref(b);
        return payload;
    }

    // A payload whose extractor is a shell script.
    static InstallPayload script_payload(const std::string &script)
    {
        GBytes *e = bytes_of(script);
        GBytes *a = bytes_of("not read");
        GBytes *l = bytes_of(TREE_LIST);
        InstallPayload payload(e, a, l);
        for (GBytes *b : {e, a, l})
            g_bytes_unref(b);
        return payload;
    }

    // folder_ is copied at call time, so a test that changes folder_ must do so before calling
    // choices, as the test with the odd folder name does.
    InstallChoices choices(bool desktop_icon, bool start_menu_folder) const
    {
        InstallChoices c;
        c.folder_text = folder_;
        c.desktop_icon = desktop_icon;
        c.start_menu_folder = start_menu_folder;
        c.start_menu_name = "Gardora";
        return c;
    }

    // Ends in a slash, so callers append a file name directly, as in desktop() +
    // "Gardora.desktop".
    std::string desktop() const { return home_ + "/Desktop/"; }
    std::string menu_folder() const { return home_ + "/.local/share/applications/Gardora"; }
    std::string icons() const { return home_ + "/.local/share/icons"; }
    std::string theme_icon() const { return icons() + "/hicolor/48x48/apps/gardora.png"; }
    std::string links() const { return home_ + "/.local/bin"; }

    // What an installation put outside its folder for the desktop: each theme file and each
    // command link (as "-> target").
    std::map<std::string, std::string> desktop_things() const
    {
        std::map<std::string, std::string> things;
        for (const std::string &path :
             {theme_icon(), links() + "/gardora", links() + "/gardora-report"}) {
            gchar *target = g_file_read_link(path.c_str(), nullptr);
            things[path] = target ? "-> " + std::string(target) : read_file(path);
            g_free(target);
        }
        return things;
    }

    // Shared by the static payload builders; set once in SetUpTestSuite.
    static std::string payload_root_;
    std::string root_;
    std::string home_;
    std::string folder_;
};

// Definition of the fixture's static member; it is empty until SetUpTestSuite runs.
std::string InstallWorkTest::payload_root_;

// What the window operations of a threaded run saw.
struct WindowRecord {
    std::vector<std::string> events;
    bool off_main_thread = false;
    // Captured when the record is built, so a record must be created on the thread that runs the
    // main loop; note() compares every later event against it.
    GThread *main_thread = g_thread_self();
    // Stays -100 until store_result runs; result_stored tells whether it ran at all.
    int result = -100;
    bool navigated = false;
    bool result_stored = false;

    // Returns an InstallWindow whose callbacks all log into this record. The lambdas capture this,
    // so the record must outlive the work that holds the window.
    InstallWindow window()
    {
        InstallWindow w;
        w.set_status = [this](const char *english) { note(std::string("status ") + english); };
        w.set_progress = [this](int percent) { note("progress " + std::to_string(percent)); };
        w.store_result = [this](int r) {
            note("result " + std::to_string(r));
            result = r;
            result_stored = true;
        };
        w.stop_timer = [this] { note("stop timer"); };
        w.navigate_next = [this] {
            note("navigate");
            navigated = true;
        };
        return w;
    }
    // Appends the event and flags any call made off the thread that built the record; the threaded
    // test expects the flag to stay false.
    void note(const std::string &event)
    {
        events.push_back(event);
        if (g_thread_self() != main_thread)
            off_main_thread = true;
    }
};

// Runs the main loop until done() holds; false after timeout_s.
template <typename Condition> bool pump_until(Condition done, int timeout_s = 120)
{
    // The deadline is on the monotonic clock; for example, timeout_s 120 gives 120 000 000
    // microseconds from now.
    gint64 end = g_get_monotonic_time() + gint64(timeout_s) * G_TIME_SPAN_SECOND;
    while (!done()) {
        if (g_get_monotonic_time() > end)
            return false;
        // A non-blocking iteration returns FALSE when nothing was dispatched; the short sleep
        // keeps this loop from spinning at full speed while the worker runs.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

// Lets window operations queued before a Cancel reach the main loop; they must do nothing.
void drain_main_loop()
{
    // Runs the loop for a fixed 50 ms whatever it finds, so callbacks queued by the worker before
    // a stop get their chance to run.
    gint64 end = g_get_monotonic_time() + 50 * G_TIME_SPAN_MILLISECOND;
    while (g_get_monotonic_time() < end)
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
}

// Builds the exact log a fresh install should write with the given options, in the order the work
// writes it: the tree's list, then the log's own name, then the absolute folders it made and each
// item of the desktop, the menu, the theme and the links.
std::string expected_log(const std::string &folder, const std::string &home,
                         const std::string &menu_folder, bool desktop_icon, bool menu)
{
    // The folder above D that the work made for it, then D.
    std::string above = folder.substr(0, folder.rfind('/', folder.size() - 2));
    // The folder above comes before the folder itself, since a folder is logged before anything in
    // it.
    std::string log = std::string(TREE_LIST) + "uninstall.txt\n" + above + "\n" + folder + "\n";
    // The theme's folders the work made, then the icon in it.
    std::string theme = home + "/.local/share/icons";
    for (const char *part : {"", "/hicolor", "/hicolor/48x48", "/hicolor/48x48/apps",
                             "/hicolor/48x48/apps/gardora.png"})
        log += theme + part + "\n";
    // The desktop and the applications folder are made by the work in the fresh home.
    if (desktop_icon)
        log += home + "/Desktop\n" + home + "/Desktop/Gardora.desktop\n";
    // The applications folder is logged because the fresh home has none; a test that makes it
    // first expects it to be missing from the log.
    if (menu) {
        log += home + "/.local/share/applications\n" + menu_folder + "\n";
        for (const char *name :
             {"Gardora", "Gardora Help", "Gardora Home Page", "Uninstall Gardora"})
            log += menu_folder + "/" + name + ".desktop\n";
    }
    // The folder of the command links, made by the work, and the links.
    for (const char *part : {"", "/gardora", "/gardora-report"})
        log += home + "/.local/bin" + part + "\n";
    // No registry lines appear, so the log holds only file system paths.
    return log;
}

// One combination of the two shortcut options; the suite runs all four.
struct ShortcutCase {
    bool desktop_icon;
    bool start_menu_folder;
};

class InstallLogBytes : public InstallWorkTest, public testing::WithParamInterface<ShortcutCase>
{
};

// Compares the whole log against expected_log, then checks that the program and the uninstaller
// were unpacked, that the extractor and archive were deleted, that shortcuts exist only when
// chosen, and that the theme icon and both links exist in every case.
TEST_P(InstallLogBytes, LogNamesTheTreeTheLogTheFolderAndEachShortcutInOrder)
{
    const ShortcutCase &c = GetParam();
    // An empty InstallWindow is enough, because run_now runs the work on the calling thread; the
    // last argument false is passed in every call of this form.
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices(c.desktop_icon, c.start_menu_folder), false),
              INSTALL_WORK_INSTALLED);

    EXPECT_EQ(read_file(folder_ + "uninstall.txt"),
              expected_log(folder_, home_, menu_folder(), c.desktop_icon, c.start_menu_folder));
    EXPECT_EQ(read_file(folder_ + "bin/Gardora"), "#!/bin/sh\necho calendar\n");
    EXPECT_EQ(read_file(folder_ + "uninstall"), "uninstaller");
    // Neither the extractor nor the archive may remain in the folder once the work is done.
    EXPECT_FALSE(exists(folder_ + "7za"));
    EXPECT_FALSE(exists(folder_ + "data.7z"));
    EXPECT_EQ(exists(desktop() + "Gardora.desktop"), c.desktop_icon);
    EXPECT_EQ(exists(menu_folder()), c.start_menu_folder);
    // The icon in the theme and the commands on the search path, whatever the options.
    const std::map<std::string, std::string> things = {
        {theme_icon(), ICON_BYTES},
        {links() + "/gardora", "-> " + folder_ + "bin/Gardora"},
        {links() + "/gardora-report", "-> " + folder_ + "bin/gardora-report"},
    };
    EXPECT_EQ(desktop_things(), things);
    // The desktop entry needs its owner's execute bit, or desktops refuse to start it.
    if (c.desktop_icon) {
        struct stat info;
        ASSERT_EQ(stat((desktop() + "Gardora.desktop").c_str(), &info), 0);
        EXPECT_TRUE(info.st_mode & S_IXUSR) << "desktops start only executable entries";
    }
}

INSTANTIATE_TEST_SUITE_P(Options, InstallLogBytes,
                         testing::Values(ShortcutCase{true, true}, ShortcutCase{false, true},
                                         ShortcutCase{true, false}, ShortcutCase{false, false}));

TEST_F(InstallWorkTest, RegistersTheProgramForTheProgramListAndTheApplicationPath)
{
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices(false, false), false), 0);
    const std::pair<std::string, std::string> values[] = {
        {"DisplayName", "Gardora 1.0"},
        {"DisplayIcon", folder_ + "bin/Gardora"},
        {"UninstallString", folder_ + "uninstall"},
        {"DisplayVersion", "1.0"},
        {"Publisher", "Corvane (c)"},
    };
    for (const auto &[name, data] : values) {
        std::string read;
        EXPECT_TRUE(registry_read_value(RegistryRoot::local_machine, UNINSTALL_KEY, name, &read))
            << name;
        EXPECT_EQ(read, data) << name;
    }
    for (const char *name : {"URLInfoAbout", "URLUpdateInfo", "HelpLink"}) {
        std::string read;
        EXPECT_TRUE(registry_read_value(RegistryRoot::local_machine, UNINSTALL_KEY, name, &read));
        EXPECT_TRUE(g_str_has_prefix(read.c_str(), "https://")) << name << ": " << read;
    }
    std::string program, path;
    EXPECT_TRUE(registry_read_value(RegistryRoot::local_machine, APP_PATHS_KEY, "", &program));
    EXPECT_EQ(program, folder_ + "bin/Gardora");
    EXPECT_TRUE(registry_read_value(RegistryRoot::local_machine, APP_PATHS_KEY, "Path", &path));
    EXPECT_EQ(path, folder_ + "bin");
}

// all_users sends the desktop icon to the desktop named by the registry's "Common Desktop" value,
// and the theme icon and command links under GARDORA_SYSTEM_PREFIX, which SetUp points into the
// scratch root.
TEST_F(InstallWorkTest, ForAllUsersPutsTheDesktopIconOnTheCommonDesktopWithoutAMenuFolder)
{
    InstallChoices c = choices(true, false);
    c.all_users = true;
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), c, false), 0);
    std::string common_desktop;
    bool has_common_desktop =
        registry_read_value(RegistryRoot::local_machine,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
                            "Folders",
                            "Common Desktop", &common_desktop);
    // Root's own desktop is nobody else's: for root there is no common desktop and no icon.
    EXPECT_EQ(has_common_desktop, geteuid() != 0);
    if (has_common_desktop) {
        EXPECT_TRUE(exists(common_desktop + "/Gardora.desktop"));
    }
    // Only fails when the effective user is root and an icon still landed in the home's desktop.
    EXPECT_FALSE(exists(home_ + "/Desktop/Gardora.desktop") && geteuid() == 0);
    // The icon and the commands go to the system's folders, and nothing to the user's.
    std::string prefix = root_ + "/usr-local";
    EXPECT_EQ(read_file(prefix + "/share/icons/hicolor/48x48/apps/gardora.png"), ICON_BYTES);
    gchar *target = g_file_read_link((prefix + "/bin/gardora").c_str(), nullptr);
    EXPECT_STREQ(target, (folder_ + "bin/Gardora").c_str());
    g_free(target);
    // With all users chosen, the user's own theme folder and links folder must not even be
    // created.
    EXPECT_FALSE(exists(icons()));
    EXPECT_FALSE(exists(links()));
    std::string log = read_file(folder_ + "uninstall.txt");
    // The system-wide link has to be logged too, so that the uninstaller can remove it later.
    EXPECT_NE(log.find("\n" + prefix + "/bin/gardora-report\n"), std::string::npos) << log;
}

// Runs with both shortcut kinds and Russian help, then reads the menu entries back as key files
// and checks their Exec, Comment, Path, Type and translated keys.
TEST_F(InstallWorkTest, ShortcutsRunTheInstalledProgramsFromTheInstallationFolder)
{
    InstallChoices c = choices(true, true);
    c.russian_help = true;
    // lookup serves the untranslated Comment key; the translated key reads its text through
    // c.russian below.
    c.lookup = [](const std::string &english) {
        return english == "Gardora %s Help" ? std::string("Помощь для Gardora %s") : english;
    };
    // Stands in for the wizard's Russian table with texts of the test's own.
    c.russian = [](const std::string &english) {
        std::map<std::string, std::string> russian = {
            {"Gardora %s Help", "Помощь для Gardora %s"},
            {"Uninstall Gardora", "Удалить"},
            {"Removes Gardora from this computer", "Удаляет"},
        };
        return russian.count(english) ? russian[english] : english;
    };
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), c, false), 0);

    // KEEP_TRANSLATIONS keeps the [ru] keys so that they can be read back per locale below.
    GKeyFile *help = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(help, (menu_folder() + "/Gardora Help.desktop").c_str(),
                                          G_KEY_FILE_KEEP_TRANSLATIONS, nullptr));
    gchar *exec = g_key_file_get_string(help, "Desktop Entry", "Exec", nullptr);
    gchar **argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    // Exactly two words are expected: the help viewer and the Russian help file, both absolute
    // under the folder.
    ASSERT_EQ(g_strv_length(argv), 2u);
    EXPECT_EQ(std::string(argv[0]), folder_ + "bin/hh");
    EXPECT_EQ(std::string(argv[1]), folder_ + "bin/Gardora_ru.chm");
    gchar *comment = g_key_file_get_string(help, "Desktop Entry", "Comment", nullptr);
    // The "%s" in the looked-up text is filled with the version, giving "Помощь для Gardora 1.0".
    EXPECT_STREQ(comment, "Помощь для Gardora 1.0");
    // Desktops in either language read the description in theirs.
    for (const auto &[locale, text] : std::map<std::string, std::string>{
             {"en", "Gardora 1.0 Help"}, {"ru", "Помощь для Gardora 1.0"}}) {
        gchar *localized =
            g_key_file_get_locale_string(help, "Desktop Entry", "Comment", locale.c_str(), nullptr);
        EXPECT_STREQ(localized, text.c_str()) << locale;
        g_free(localized);
    }
    gchar *path = g_key_file_get_string(help, "Desktop Entry", "Path", nullptr);
    // Path is the folder with its trailing slash, so the programs start with the install folder as
    // their working folder.
    EXPECT_EQ(std::string(path), folder_);
    g_strfreev(argv);
    g_free(exec);
    g_free(comment);
    g_free(path);
    g_key_file_free(help);

    // The home page is a program entry (menus leave out links) that opens the address.
    GKeyFile *home = g_key_file_new();
    // G_KEY_FILE_NONE is enough here, since only untranslated keys are read from this entry.
    ASSERT_TRUE(g_key_file_load_from_file(
        home, (menu_folder() + "/Gardora Home Page.desktop").c_str(), G_KEY_FILE_NONE, nullptr));
    gchar *type = g_key_file_get_string(home, "Desktop Entry", "Type", nullptr);
    EXPECT_STREQ(type, "Application");
    g_free(type);
    exec = g_key_file_get_string(home, "Desktop Entry", "Exec", nullptr);
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    ASSERT_EQ(g_strv_length(argv), 2u);
    EXPECT_STREQ(argv[0], "xdg-open");
    EXPECT_TRUE(g_str_has_prefix(argv[1], "https://")) << argv[1];
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(home);

    GKeyFile *uninstall = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(uninstall,
                                          (menu_folder() + "/Uninstall Gardora.desktop").c_str(),
                                          G_KEY_FILE_KEEP_TRANSLATIONS, nullptr));
    // g_key_file_get_value returns the raw value, so this compares exactly what was written,
    // including the trailing ";" of Categories.
    const std::pair<const char *, const char *> keys[] = {
        {"Name", "Uninstall Gardora"},
        {"Name[ru]", "Удалить"},
        {"Comment", "Removes Gardora from this computer"},
        {"Comment[ru]", "Удаляет"},
        {"Icon", "gardora"},
        {"Categories", "Science;Astronomy;"},
    };
    for (const auto &[key, value] : keys) {
        gchar *read = g_key_file_get_value(uninstall, "Desktop Entry", key, nullptr);
        EXPECT_STREQ(read, value) << key;
        g_free(read);
    }
    exec = g_key_file_get_string(uninstall, "Desktop Entry", "Exec", nullptr);
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    // The uninstall entry runs the uninstaller with no argument.
    ASSERT_EQ(g_strv_length(argv), 1u);
    EXPECT_EQ(std::string(argv[0]), folder_ + "uninstall");
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(uninstall);
}

// Runs a program to its end; true when it exited with 0. Its output and errors in *output.
bool run(const std::vector<std::string> &command, std::string *output)
{
    // The char pointers point into command's strings, so command must outlive the spawn, which it
    // does because it is a parameter.
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    gchar *out = nullptr;
    gchar *err = nullptr;
    int status = -1;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                            &out, &err, &status, nullptr);
    *output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// Stands in for an installed program or xdg-open: writes its working folder, its own path and
// its arguments, one a line, to a file renamed into place.
const char LAUNCH_RECORDER[] =
    "#!/bin/sh\n"
    "{ pwd -P; printf '%s\\n' \"$0\" \"$@\"; } >\"$GARDORA_TEST_MARK.new\"\n"
    "mv \"$GARDORA_TEST_MARK.new\" \"$GARDORA_TEST_MARK\"\n";

// With a folder name full of characters that need quoting, each entry must pass
// desktop-file-validate and, started through gio launch, run the right program with the right
// arguments in the install folder.
TEST_F(InstallWorkTest, EntriesValidateAndStartTheirProgramsWhateverTheFolderName)
{
    // Characters that the Exec line quotes, escapes or doubles, and the key file escapes.
    folder_ = root_ + "/100% \"sure\" it's $HOME `id` \\ back/Gardora/";
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices(true, true), false), 0);

    std::string stand_ins = root_ + "/stand-ins";
    g_mkdir(stand_ins.c_str(), 0755);
    for (const std::string &program : {folder_ + "bin/Gardora", folder_ + "bin/hh",
                                       folder_ + "uninstall", stand_ins + "/xdg-open"}) {
        write_file(program, LAUNCH_RECORDER);
        g_chmod(program.c_str(), 0755);
    }
    std::string mark = root_ + "/launched";
    g_setenv("GARDORA_TEST_MARK", mark.c_str(), TRUE);
    std::string path = g_getenv("PATH") ? g_getenv("PATH") : "/usr/bin:/bin";
    g_setenv("PATH", (stand_ins + ":" + path).c_str(), TRUE);

    // pwd prints the folder without its trailing slash, so the expected working folder drops it.
    std::string working = folder_.substr(0, folder_.size() - 1);
    const std::pair<std::string, std::vector<std::string>> entries[] = {
        {desktop() + "Gardora.desktop", {working, folder_ + "bin/Gardora"}},
        {menu_folder() + "/Gardora.desktop", {working, folder_ + "bin/Gardora"}},
        {menu_folder() + "/Gardora Help.desktop",
         {working, folder_ + "bin/hh", folder_ + "bin/Gardora.chm"}},
        {menu_folder() + "/Gardora Home Page.desktop",
         {working, stand_ins + "/xdg-open", "https://"}},
        {menu_folder() + "/Uninstall Gardora.desktop", {working, folder_ + "uninstall"}},
    };
    for (const auto &[entry, expected] : entries) {
        std::string output;
        EXPECT_TRUE(run({"desktop-file-validate", entry}, &output)) << entry << ": " << output;
        EXPECT_EQ(output.find("error"), std::string::npos) << entry << ": " << output;

        // The mark from the previous entry is removed first, so the wait below sees only this
        // launch.
        g_unlink(mark.c_str());
        ASSERT_TRUE(run({"gio", "launch", entry}, &output)) << entry << ": " << output;
        ASSERT_TRUE(pump_until([&] { return exists(mark); }, 60)) << entry << " started nothing";
        gchar **lines = g_strsplit(read_file(mark).c_str(), "\n", -1);
        // The record ends with a newline, so the split gives a last empty element, which the "- 1"
        // drops. For example "a\nb\n" splits into "a", "b" and "".
        std::vector<std::string> launched(lines, lines + g_strv_length(lines) - 1);
        g_strfreev(lines);
        // The home page's address: only its scheme is the test's to know.
        if (expected.back() == "https://" && launched.size() == expected.size() &&
            g_str_has_prefix(launched.back().c_str(), "https://"))
            launched.back() = "https://";
        EXPECT_EQ(launched, expected) << entry;
    }
    // PATH and the mark variable are restored only when the loop finishes; an ASSERT failure above
    // returns before this point.
    g_setenv("PATH", path.c_str(), TRUE);
    g_unsetenv("GARDORA_TEST_MARK");
}

// Before the run, a plain file and a foreign symbolic link sit where the two command links would
// go. The work must leave both untouched, report them through install_work_skipped_links in this
// order, and keep the links folder out of the log, since it was there already.
TEST_F(InstallWorkTest, CommandLinksNeverReplaceAnotherProgramsFile)
{
    g_mkdir_with_parents(links().c_str(), 0755);
    write_file(links() + "/gardora", "the user's own script");
    ASSERT_EQ(symlink("/opt/elsewhere/gardora-report", (links() + "/gardora-report").c_str()), 0);
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices(false, false), false), 0);

    EXPECT_EQ(read_file(links() + "/gardora"), "the user's own script");
    gchar *target = g_file_read_link((links() + "/gardora-report").c_str(), nullptr);
    EXPECT_STREQ(target, "/opt/elsewhere/gardora-report");
    g_free(target);
    const std::vector<std::string> skipped = {links() + "/gardora", links() + "/gardora-report"};
    EXPECT_EQ(install_work_skipped_links(work.get()), skipped);
    // Neither the user's files nor their folder are the installation's to remove.
    std::string log = read_file(folder_ + "uninstall.txt");
    EXPECT_EQ(log.find(links()), std::string::npos) << log;

    // Once the places are free a re-install puts its links there, and the next one replaces
    // its own links.
    g_unlink((links() + "/gardora").c_str());
    g_unlink((links() + "/gardora-report").c_str());
    // The first pass makes the links in freed places and the second replaces the links the first
    // pass made; in both passes nothing is skipped and the link is logged.
    for (int run = 0; run < 2; ++run) {
        InstallWorkPtr again = install_work_new(real_payload(), InstallWindow());
        ASSERT_EQ(install_work_run_now(again.get(), choices(false, false), false), 0);
        EXPECT_TRUE(install_work_skipped_links(again.get()).empty()) << run;
        EXPECT_EQ(desktop_things()[links() + "/gardora"], "-> " + folder_ + "bin/Gardora") << run;
        log = read_file(folder_ + "uninstall.txt");
        EXPECT_NE(log.find("\n" + links() + "/gardora\n"), std::string::npos) << log;
    }
}

// Provokes one failure of the work; the result code says which step failed, and the message
// names the step, the path it worked on and the reason: the system's text for error (none for
// 0), else reason.
struct FailureCase {
    // Case label; the test body prepares each case by comparing against it, so a label must match
    // one of those branches exactly.
    const char *name;
    int result;
    const char *step; // the English step, "%s" for the path
    const char *path; // below the test's root folder
    int error;
    const char *reason;
};

class InstallFailures : public InstallWorkTest, public testing::WithParamInterface<FailureCase>
{
};

// Prepares one failure, runs the work synchronously and checks both the result code and the
// message. The message is the step with "%s" replaced by root_ + path, then ": " and
// strerror(error) when error is nonzero, or ": " and reason when reason is not empty. It then
// checks that nothing the run made remains.
TEST_P(InstallFailures, EndsAtTheFailingStepWithItsCode)
{
    const FailureCase &c = GetParam();
    std::string name = c.name;
    InstallPayload payload = real_payload();
    InstallChoices ch = choices(true, true);
    // The folder would have to be made under a plain file, so creating it fails with ENOTDIR.
    if (name == "folder below a file") {
        write_file(root_ + "/plain file", "x");
        ch.folder_text = root_ + "/plain file/Gardora";
    } else if (name == "extractor's name taken by a folder") {
        // In an earlier installation: Setup refuses any other folder that is not empty.
        g_mkdir_with_parents((folder_ + "7za").c_str(), 0755);
        // The earlier log names the folder itself as its last line, and the test expects this
        // exact text to be back after the failure.
        write_file(folder_ + "uninstall.txt",
                   "uninstall\nbin/Gardora\nuninstall.txt\n" + folder_ + "\n");
    } else if (name == "menu folder below a file") {
        // A plain file takes the place of the applications folder, so the menu folder below it
        // cannot be made.
        g_mkdir_with_parents((home_ + "/.local/share").c_str(), 0700);
        write_file(home_ + "/.local/share/applications", "x");
    } else if (name == "extractor fails") {
        payload = script_payload("#!/bin/sh\nexit 2\n");
    } else if (name == "extractor says why") {
        // The extractor's first line on stderr, "ERROR: Headers Error", is expected as the reason;
        // the blank line after it is not.
        payload = script_payload("#!/bin/sh\necho 'ERROR: Headers Error' >&2\necho >&2\nexit 2\n");
    } else if (name == "extractor meets a system error") {
        // 7-Zip's own form of a system error; the text given is the system's.
        payload = script_payload("#!/bin/sh\necho 'System ERROR:' >&2\n"
                                 "echo 'errno=28 : a text in another language' >&2\nexit 2\n");
    } else if (name == "extractor killed") {
        // kill -9 $$ makes the script die of signal 9, which the expected reason reports as a
        // signal and not as an exit code.
        payload = script_payload("#!/bin/sh\nkill -9 $$\n");
    } else if (name == "desktop folder is a file") {
        // A plain file named Desktop blocks the desktop icon, which leads to ENOTDIR.
        write_file(home_ + "/Desktop", "x");
    } else if (name == "registry below a file") {
        write_file(root_ + "/plain file", "x");
        // The registry folder would lie under a plain file, so registration fails; this setting
        // lasts only for this test, since SetUp sets it again.
        g_setenv("GARDORA_REGISTRY_DIR", (root_ + "/plain file/registry").c_str(), TRUE);
    } else if (name == "extractor cannot be deleted") {
        // The extractor unpacks the tree, then turns its own file into a folder with something
        // in it.
        payload = script_payload("#!/bin/sh\nout=${3#-o}\n"
                                 "mkdir -p \"$out/bin\" \"$out/share/pixmaps\" "
                                 "\"$out/share/icons/hicolor/48x48/apps\"\n"
                                 "for f in bin/Gardora bin/gardora-report bin/gardora.ini "
                                 "share/icons/hicolor/48x48/apps/gardora.png "
                                 "share/pixmaps/logo.png uninstall; do : >\"$out/$f\"; done\n"
                                 "rm \"$0\" && mkdir \"$0\" && : >\"$0/x\"\n");
    }
    // Taken before the run, because a failing run may create the folder and is expected to remove
    // it again.
    bool folder_existed = exists(folder_);
    InstallWorkPtr work = install_work_new(payload, InstallWindow());
    EXPECT_EQ(install_work_run_now(work.get(), ch, false), c.result) << name;
    std::string expected = std::string(c.step);
    // Assumes every step text holds "%s"; find would return npos otherwise.
    expected.replace(expected.find("%s"), 2, root_ + c.path);
    if (c.error != 0)
        expected += std::string(": ") + strerror(c.error);
    else if (*c.reason)
        expected += std::string(": ") + c.reason;
    EXPECT_EQ(install_work_failure(work.get()), expected);
    // The failed run undid what it put in place: no temporary file, tree, log, shortcut or
    // registry entry stays, and a folder it made is gone.
    // A folder in the extractor's place is not the run's to remove.
    bool folder_in_place =
        name == "extractor's name taken by a folder" || name == "extractor cannot be deleted";
    if (!folder_in_place) {
        EXPECT_FALSE(exists(folder_ + "7za")) << name;
    }
    EXPECT_FALSE(exists(folder_ + "data.7z")) << name;
    if (name == "extractor's name taken by a folder")
        EXPECT_EQ(read_file(folder_ + "uninstall.txt"),
                  "uninstall\nbin/Gardora\nuninstall.txt\n" + folder_ + "\n")
            << "the earlier log did not come back";
    else
        EXPECT_FALSE(exists(folder_ + "uninstall.txt")) << name;
    EXPECT_FALSE(exists(folder_ + "bin")) << name;
    EXPECT_FALSE(exists(desktop() + "Gardora.desktop")) << name;
    EXPECT_FALSE(exists(icons())) << name;
    EXPECT_FALSE(exists(links())) << name;
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, UNINSTALL_KEY)) << name;
    // When the run itself made the folder, its parent made for it must be gone too.
    if (!folder_existed && !folder_in_place) {
        EXPECT_FALSE(exists(root_ + "/Gardora Apps")) << name;
    }
}

// Path of the install folder below root_, without its trailing slash, as the extraction messages
// print it.
const char INSTALLED[] = "/Gardora Apps/Gardora";

INSTANTIATE_TEST_SUITE_P(
    Steps, InstallFailures,
    testing::Values(
        FailureCase{"folder below a file", INSTALL_WORK_FOLDER_NOT_CREATED,
                    "Could not create the folder %s", "/plain file/Gardora", ENOTDIR, ""},
        FailureCase{"extractor's name taken by a folder", INSTALL_WORK_FILE_NOT_CREATED,
                    "Could not put the file %s in place", "/Gardora Apps/Gardora/7za", EISDIR, ""},
        FailureCase{"menu folder below a file", INSTALL_WORK_START_MENU_NOT_CREATED,
                    "Could not create the folder %s", "/home/.local/share/applications/Gardora",
                    ENOTDIR, ""},
        FailureCase{"extractor fails", INSTALL_WORK_EXTRACTION_FAILED,
                    "Could not unpack the archive into %s", INSTALLED, 0,
                    "the extractor ended with exit code 2"},
        FailureCase{"extractor says why", INSTALL_WORK_EXTRACTION_FAILED,
                    "Could not unpack the archive into %s", INSTALLED, 0, "ERROR: Headers Error"},
        FailureCase{"extractor meets a system error", INSTALL_WORK_EXTRACTION_FAILED,
                    "Could not unpack the archive into %s", INSTALLED, ENOSPC, ""},
        FailureCase{"extractor killed", INSTALL_WORK_EXTRACTION_FAILED,
                    "Could not unpack the archive into %s", INSTALLED, 0,
                    "the extractor was stopped by signal 9"},
        FailureCase{"desktop folder is a file", INSTALL_WORK_SHORTCUT_NOT_SAVED,
                    "Could not save the desktop icon %s", "/home/Desktop/Gardora.desktop", ENOTDIR,
                    ""},
        FailureCase{"registry below a file", INSTALL_WORK_NOT_REGISTERED,
                    "Could not register the program in %s", "/plain file/registry", ENOTDIR, ""},
        FailureCase{"extractor cannot be deleted", INSTALL_WORK_TEMPORARY_FILE_KEPT,
                    "Could not delete the temporary file %s", "/Gardora Apps/Gardora/7za", EISDIR,
                    ""}));

// Runs on the worker and pumps the main loop until navigate. Every window call must arrive on the
// main thread. The status texts, the result, stop timer and navigate must come in this order, and
// the progress values must rise strictly from above 0 to 100, with 100 only after the result.
TEST_F(InstallWorkTest, TheWorkerReportsOnTheMainThreadAndMovesOnAfterTheResult)
{
    WindowRecord record;
    InstallWorkPtr work = install_work_new(real_payload(), record.window());
    install_work_start(work.get(), choices(true, true));
    ASSERT_TRUE(pump_until([&] { return record.navigated; }));
    install_work_stop(work.get());

    EXPECT_FALSE(record.off_main_thread);
    std::vector<std::string> steps;
    std::vector<int> positions;
    for (const std::string &event : record.events) {
        // "progress " is 9 characters long, so substr(9) leaves the number.
        if (g_str_has_prefix(event.c_str(), "progress "))
            positions.push_back(std::stoi(event.substr(9)));
        else
            steps.push_back(event);
        // The bar is full only once the result is in.
        if (event == "progress 100") {
            // When 100 arrives, the last non-progress event must already be the result.
            EXPECT_EQ(steps.back(), "result 0");
        }
    }
    const std::vector<std::string> expected = {"status Unpacking files...",
                                               "status Creating shortcuts...",
                                               "status Removing temporality files...",
                                               "result 0",
                                               "stop timer",
                                               "navigate"};
    EXPECT_EQ(steps, expected);
    ASSERT_GE(positions.size(), 3u);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LT(positions[i - 1], positions[i]) << "the bar only rises";
    EXPECT_GT(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    // The folder did not exist before this run, and install_work_folder returns the folder with
    // its trailing slash.
    EXPECT_FALSE(install_work_folder_existed(work.get()));
    EXPECT_EQ(install_work_folder(work.get()), folder_);
}

// The extractor stand-in: unpacks part of the tree, leaves a child running in its group, says so
// through a file renamed into place, and waits.
const char SLOW_EXTRACTOR[] = "#!/bin/sh\n"
                              "out=${3#-o}\n"
                              "mkdir -p \"$out/bin\" \"$out/share/pixmaps\"\n"
                              "echo partial >\"$out/bin/Gardora\"\n"
                              "sleep 600 &\n"
                              "echo $! >\"$GARDORA_TEST_MARK.new\"\n"
                              "mv \"$GARDORA_TEST_MARK.new\" \"$GARDORA_TEST_MARK\"\n"
                              "wait\n";

// An extractor stand-in that unpacks half the tree's room (a folder and a file of 9 blocks, of
// 20), says so through a file renamed into place, waits for the test's go-ahead and then
// unpacks the rest of the small tree.
const char GATED_EXTRACTOR[] = "#!/bin/sh\n"
                               "out=${3#-o}\n"
                               "mkdir -p \"$out/bin\"\n"
                               "head -c 36864 /dev/zero >\"$out/bin/Gardora\"\n"
                               "touch \"$GARDORA_TEST_MARK.new\"\n"
                               "mv \"$GARDORA_TEST_MARK.new\" \"$GARDORA_TEST_MARK\"\n"
                               "while [ ! -e \"$GARDORA_TEST_MARK.go\" ]; do sleep 0.05; done\n"
                               "mkdir -p \"$out/share/pixmaps\" "
                               "\"$out/share/icons/hicolor/48x48/apps\"\n"
                               "echo ini >\"$out/bin/gardora.ini\"\n"
                               "echo report >\"$out/bin/gardora-report\"\n"
                               "echo png >\"$out/share/icons/hicolor/48x48/apps/gardora.png\"\n"
                               "echo png >\"$out/share/pixmaps/logo.png\"\n"
                               "echo uninstaller >\"$out/uninstall\"\n";

// Checks that the progress during unpacking follows the bytes on disk: with half the room unpacked
// the bar stands halfway through its 20-to-90 band, 20 + 70 / 2 = 55, and it only moves on once
// the extractor is let go.
TEST_F(InstallWorkTest, TheBarFollowsTheBytesUnpacked)
{
    std::string mark = root_ + "/half";
    g_setenv("GARDORA_TEST_MARK", mark.c_str(), TRUE);
    InstallPayload payload = script_payload(GATED_EXTRACTOR);
    // 20 blocks of 4096 bytes, the figure the bar compares the unpacked bytes against.
    payload.unpacked_bytes = 20 * 4096;
    WindowRecord record;
    std::vector<int> positions;
    InstallWindow window = record.window();
    // This replaces the record's progress callback, so positions holds every percent while
    // record.events holds no progress entries.
    window.set_progress = [&](int percent) { positions.push_back(percent); };
    InstallWorkPtr work = install_work_new(payload, window);
    install_work_start(work.get(), choices(false, false));

    // Half the room unpacked: halfway through the band of the unpacking, 20 to 90.
    ASSERT_TRUE(
        pump_until([&] { return exists(mark) && !positions.empty() && positions.back() >= 55; }));
    // Lets any progress already queued arrive; 56 leaves one point for rounding, and any higher
    // value would mean the bar ran ahead of the bytes.
    drain_main_loop();
    EXPECT_LE(positions.back(), 56);
    EXPECT_FALSE(record.result_stored);
    // Creating the ".go" file releases the gated extractor's loop.
    write_file(mark + ".go", "");
    ASSERT_TRUE(pump_until([&] { return record.navigated; }));
    install_work_stop(work.get());
    g_unsetenv("GARDORA_TEST_MARK");

    EXPECT_EQ(record.result, INSTALL_WORK_INSTALLED);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LT(positions[i - 1], positions[i]) << "the bar only rises";
    // Writing the payload files comes first, up to 20.
    EXPECT_LE(positions.front(), 20);
    EXPECT_EQ(positions.back(), 100);
    // 100 is shown exactly once.
    EXPECT_EQ(std::count(positions.begin(), positions.end(), 100), 1);
}

// A failed run leaves the bar where the work stopped: it is never shown full.
TEST_F(InstallWorkTest, AFailedRunNeverFillsTheBar)
{
    WindowRecord record;
    std::vector<int> positions;
    InstallWindow window = record.window();
    window.set_progress = [&](int percent) { positions.push_back(percent); };
    InstallWorkPtr work = install_work_new(script_payload("#!/bin/sh\nexit 2\n"), window);
    install_work_start(work.get(), choices(false, false));
    ASSERT_TRUE(pump_until([&] { return record.navigated; }));
    install_work_stop(work.get());
    EXPECT_EQ(record.result, INSTALL_WORK_EXTRACTION_FAILED);
    ASSERT_FALSE(positions.empty());
    EXPECT_LE(positions.back(), 20);
}

// True when /proc has no entry for pid, or when its state field is Z. In /proc/<pid>/stat the
// state follows the closing parenthesis of the command name, hence the search for ") Z ".
bool process_gone(pid_t pid)
{
    // A killed process whose parent is gone may stay a zombie for a moment.
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    return stat == "<missing>" || stat.find(") Z ") != std::string::npos;
}

// Cancels while the slow extractor runs: stop, then roll back. The extractor's background child
// must end within 30 s, the folder the run made must go, and neither the result nor navigate may
// reach the window, not even from callbacks queued before the stop.
TEST_F(InstallWorkTest, CancelDuringExtractionKillsTheExtractorAndLeavesNothingBehind)
{
    std::string mark = root_ + "/extracting";
    g_setenv("GARDORA_TEST_MARK", mark.c_str(), TRUE);
    WindowRecord record;
    InstallWorkPtr work = install_work_new(script_payload(SLOW_EXTRACTOR), record.window());
    install_work_start(work.get(), choices(true, true));
    ASSERT_TRUE(pump_until([&] { return exists(mark); }));
    // The mark holds the background sleep's process number and a newline; stol stops at the
    // newline.
    pid_t child = pid_t(std::stol(read_file(mark)));

    // stop comes before roll_back in every test that cancels.
    install_work_stop(work.get());
    install_work_roll_back(work.get());
    drain_main_loop();
    g_unsetenv("GARDORA_TEST_MARK");

    EXPECT_TRUE(pump_until([&] { return process_gone(child); }, 30))
        << "the extractor's child still runs";
    EXPECT_FALSE(exists(root_ + "/Gardora Apps/Gardora")) << "the folder did not exist before";
    EXPECT_FALSE(record.navigated);
    EXPECT_FALSE(record.result_stored);
    EXPECT_FALSE(exists(desktop() + "Gardora.desktop"));
}

// The folder exists but is empty before the run. After the cancel it is reported as having
// existed, yet it is gone, because the log names it.
TEST_F(InstallWorkTest, CancelInAnExistingFolderRemovesTheInstallationAndTheFolderOnceEmpty)
{
    g_mkdir_with_parents(folder_.c_str(), 0755);
    std::string mark = root_ + "/extracting";
    g_setenv("GARDORA_TEST_MARK", mark.c_str(), TRUE);
    InstallWorkPtr work = install_work_new(script_payload(SLOW_EXTRACTOR), InstallWindow());
    install_work_start(work.get(), choices(false, false));
    ASSERT_TRUE(pump_until([&] { return exists(mark); }));
    install_work_stop(work.get());
    install_work_roll_back(work.get());
    g_unsetenv("GARDORA_TEST_MARK");

    EXPECT_TRUE(install_work_folder_existed(work.get()));
    // The log names the folder itself, so it goes once it is empty.
    EXPECT_FALSE(exists(folder_));
}

struct EarlyCancelCase {
    bool folder_exists;
};

class EarlyCancel : public InstallWorkTest, public testing::WithParamInterface<EarlyCancelCase>
{
};

// stop comes right after start, before the worker writes anything. No window event may arrive, a
// folder that existed keeps the user's files without any log or extractor added, and a folder that
// did not exist is not created at all.
TEST_P(EarlyCancel, BeforeAnythingIsWrittenNothingIsRemoved)
{
    if (GetParam().folder_exists) {
        // Making "share" also makes the folder and its parent, so the run finds a folder that
        // already exists and is not empty.
        g_mkdir_with_parents((folder_ + "share").c_str(), 0755);
        write_file(folder_ + "notes.txt", "the user's own");
    }
    WindowRecord record;
    InstallWorkPtr work = install_work_new(real_payload(), record.window());
    install_work_start(work.get(), choices(true, true));
    install_work_stop(work.get());
    install_work_roll_back(work.get());
    drain_main_loop();

    EXPECT_TRUE(record.events.empty());
    if (GetParam().folder_exists) {
        // Nothing of this run was in place yet: the user's folder and file stay.
        EXPECT_TRUE(exists(folder_ + "notes.txt"));
        EXPECT_TRUE(exists(folder_ + "share"));
        EXPECT_FALSE(exists(folder_ + "uninstall.txt"));
        EXPECT_FALSE(exists(folder_ + "7za"));
    } else {
        EXPECT_FALSE(exists(root_ + "/Gardora Apps"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, EarlyCancel,
                         testing::Values(EarlyCancelCase{true}, EarlyCancelCase{false}));

// Cancel once the result is shown but before navigate: the whole finished installation is rolled
// back, including the theme and links folders and both registry keys.
TEST_F(InstallWorkTest, CancelAfterTheWorkEndedRollsBackTheWholeInstallation)
{
    WindowRecord record;
    InstallWorkPtr work = install_work_new(real_payload(), record.window());
    install_work_start(work.get(), choices(true, true));
    // The result is shown; the worker now waits its last second.
    ASSERT_TRUE(pump_until([&] { return record.result_stored; }));
    install_work_stop(work.get());
    install_work_roll_back(work.get());
    drain_main_loop();

    EXPECT_EQ(record.result, 0);
    EXPECT_FALSE(record.navigated);
    EXPECT_FALSE(exists(root_ + "/Gardora Apps/Gardora"));
    EXPECT_FALSE(exists(desktop() + "Gardora.desktop"));
    EXPECT_FALSE(exists(menu_folder()));
    // The theme's folders and the links' folder were made by the run: they go with it.
    EXPECT_FALSE(exists(icons()));
    EXPECT_FALSE(exists(links()));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, UNINSTALL_KEY));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, APP_PATHS_KEY));
}

// A re-install into a folder that holds an earlier installation whose settings the user
// changed; Cancel comes at a given moment.
enum class CancelMoment { before_writing, during_extraction, after_the_result };

class ReinstallCancel : public InstallWorkTest, public testing::WithParamInterface<CancelMoment>
{
};

// Every file of a folder tree with its content, for comparing a tree before and after.
void snapshot(const std::string &folder, const std::string &prefix,
              std::map<std::string, std::string> *files)
{
    GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return;
    while (const char *name = g_dir_read_name(dir)) {
        std::string path = folder + "/" + name;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
            snapshot(path, prefix + name + "/", files);
        else
            (*files)[prefix + name] = read_file(path);
    }
    g_dir_close(dir);
}

// After a first install whose settings file the user changed, a second run is cancelled at the
// given moment. The folder, the menu folder, the desktop entry, the theme icon, the links and the
// registry's uninstall string must all be exactly as before.
TEST_P(ReinstallCancel, KeepsTheEarlierInstallationWholeWithTheUsersSettings)
{
    InstallWorkPtr first = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(first.get(), choices(true, true), false), 0);
    write_file(folder_ + "bin/gardora.ini", "[Common]\ncur_plant_work=3\n");
    std::map<std::string, std::string> before, menu_before;
    snapshot(folder_, "", &before);
    snapshot(menu_folder(), "", &menu_before);
    std::string desktop_before = read_file(desktop() + "Gardora.desktop");
    std::map<std::string, std::string> things_before = desktop_things();

    std::string mark = root_ + "/extracting";
    g_setenv("GARDORA_TEST_MARK", mark.c_str(), TRUE);
    bool slow = GetParam() == CancelMoment::during_extraction;
    WindowRecord record;
    InstallWorkPtr again =
        install_work_new(slow ? script_payload(SLOW_EXTRACTOR) : real_payload(), record.window());
    install_work_start(again.get(), choices(true, true));
    if (GetParam() == CancelMoment::during_extraction) {
        ASSERT_TRUE(pump_until([&] { return exists(mark); }));
    } else if (GetParam() == CancelMoment::after_the_result) {
        ASSERT_TRUE(pump_until([&] { return record.result_stored; }));
    }
    install_work_stop(again.get());
    install_work_roll_back(again.get());
    drain_main_loop();
    g_unsetenv("GARDORA_TEST_MARK");

    std::map<std::string, std::string> after, menu_after;
    snapshot(folder_, "", &after);
    snapshot(menu_folder(), "", &menu_after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(menu_after, menu_before);
    EXPECT_EQ(read_file(desktop() + "Gardora.desktop"), desktop_before);
    EXPECT_EQ(desktop_things(), things_before);
    EXPECT_EQ(read_file(folder_ + "bin/gardora.ini"), "[Common]\ncur_plant_work=3\n");
    std::string uninstall;
    EXPECT_TRUE(registry_read_value(RegistryRoot::local_machine, UNINSTALL_KEY, "UninstallString",
                                    &uninstall));
    EXPECT_EQ(uninstall, folder_ + "uninstall");
}

INSTANTIATE_TEST_SUITE_P(Moments, ReinstallCancel,
                         testing::Values(CancelMoment::before_writing,
                                         CancelMoment::during_extraction,
                                         CancelMoment::after_the_result));

// A re-install must keep the user's settings file and swap program files by rename. A descriptor
// held on the old file still reads the old bytes afterwards, while the path reads the new content.
TEST_F(InstallWorkTest, AReinstallKeepsTheSettingsAndReplacesFilesByRename)
{
    InstallWorkPtr first = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(first.get(), choices(false, false), false), 0);
    write_file(folder_ + "bin/gardora.ini", "[Common]\ncur_plant_plant=7\n");
    write_file(folder_ + "bin/Gardora", "the earlier program");
    // A running program holds its file open; what it reads must not change under it.
    int held = open((folder_ + "bin/Gardora").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);

    InstallWorkPtr again = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(again.get(), choices(false, false), false), 0);

    char bytes[64] = {};
    // The buffer is zeroed and one byte short of full, and a failed pread gives an empty string
    // through the size check below.
    ssize_t got = pread(held, bytes, sizeof bytes - 1, 0);
    close(held);
    EXPECT_EQ(std::string(bytes, got > 0 ? size_t(got) : 0), "the earlier program");
    EXPECT_EQ(read_file(folder_ + "bin/Gardora"), "#!/bin/sh\necho calendar\n");
    EXPECT_EQ(read_file(folder_ + "bin/gardora.ini"), "[Common]\ncur_plant_plant=7\n");
    // Nothing of the work's own stays beside the installation.
    std::map<std::string, std::string> files;
    snapshot(folder_, "", &files);
    for (const auto &file : files) {
        // Temporary files of the work carry ".gardora" in their names, as the journal does; none
        // may remain after a finished run.
        EXPECT_EQ(file.first.find(".gardora"), std::string::npos) << file.first;
    }
}

// The lines of a log, in order.
std::vector<std::string> log_lines(const std::string &text)
{
    std::vector<std::string> lines;
    gchar **parts = g_strsplit(text.c_str(), "\n", -1);
    for (gchar **part = parts; *part; ++part)
        if (**part)
            lines.push_back(*part);
    g_strfreev(parts);
    return lines;
}

// Runs the removal the uninstaller runs and waits for its clean-up script to end.
RemovalResult uninstall_and_wait(const std::string &folder, const std::string &temp)
{
    g_mkdir_with_parents(temp.c_str(), 0700);
    RemovalResult result = remove_installation(folder + "uninstall", temp);
    if (!result.script_path.empty()) {
        gchar *script_folder = g_path_get_dirname(result.script_path.c_str());
        std::string waited = script_folder;
        g_free(script_folder);
        EXPECT_TRUE(pump_until([&] { return !exists(waited); }, 60))
            << "the clean-up script did not end";
    }
    return result;
}

// A second run with other options must keep the first run's desktop icon and menu folder in its
// log. No line may appear twice, every folder must come before what it holds, and the uninstaller
// must then remove all of it while keeping the desktop, which existed before.
TEST_F(InstallWorkTest, AReinstallKeepsWhatTheEarlierInstallationMadeInItsLogForTheUninstaller)
{
    // The desktop is made by the test, so no run logs it and the uninstaller must leave it.
    g_mkdir_with_parents(desktop().c_str(), 0700);
    InstallWorkPtr first = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(first.get(), choices(true, true), false), 0);
    // The second run wants no desktop icon and another menu folder; the theme's folders and the
    // links' folder are there already, so it does not make them.
    InstallChoices again_choices = choices(false, true);
    again_choices.start_menu_name = "Calendars";
    std::string other_menu = home_ + "/.local/share/applications/Calendars";
    InstallWorkPtr again = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(again.get(), again_choices, false), 0);
    ASSERT_TRUE(exists(desktop() + "Gardora.desktop"));
    ASSERT_TRUE(exists(menu_folder()));
    ASSERT_TRUE(exists(other_menu));

    std::vector<std::string> lines = log_lines(read_file(folder_ + "uninstall.txt"));
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal lines sit next to each other, so adjacent_find finds any line logged
    // twice.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "a line is logged twice";
    // Index of a line in the log, or lines.size() when it is missing.
    auto position = [&](const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const std::string theme = icons() + "/hicolor/48x48/apps";
    // Every folder comes before what it holds.
    const std::pair<std::string, std::string> folder_and_content[] = {
        {menu_folder(), menu_folder() + "/Gardora.desktop"},
        {menu_folder(), menu_folder() + "/Uninstall Gardora.desktop"},
        {other_menu, other_menu + "/Gardora Help.desktop"},
        {links(), links() + "/gardora"},
        {icons(), icons() + "/hicolor"},
        {icons() + "/hicolor", icons() + "/hicolor/48x48"},
        {icons() + "/hicolor/48x48", theme},
        {theme, theme_icon()},
        {"bin", "bin/Gardora"},
    };
    for (const auto &pair : folder_and_content) {
        // Checks that the content is logged at all, before its position is compared with that of
        // its folder.
        ASSERT_LT(position(pair.second), lines.size()) << pair.second << " is not logged";
        EXPECT_LT(position(pair.first), position(pair.second)) << pair.first;
    }
    EXPECT_LT(position(desktop() + "Gardora.desktop"), lines.size());

    RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.left, std::vector<std::string>());
    for (const std::string &path : {desktop() + "Gardora.desktop", menu_folder(), other_menu,
                                    icons(), links(), root_ + "/Gardora Apps/Gardora"})
        EXPECT_FALSE(exists(path)) << path << " stayed";
    EXPECT_TRUE(exists(desktop())) << "the desktop itself is not the installation's";
}

// A menu name with a slash makes two folders. The outer folder is logged before the inner one, the
// applications folder that existed is not logged, and the uninstaller removes Tools but keeps
// applications.
TEST_F(InstallWorkTest, ATwoPartMenuFolderNameMakesBothFoldersLogsThemAndTheUninstallerTakesBoth)
{
    std::string applications = home_ + "/.local/share/applications";
    g_mkdir_with_parents(applications.c_str(), 0700);
    InstallChoices c = choices(false, true);
    // The "%" also checks that the name reaches the file system as plain text.
    c.start_menu_name = "Tools/100% Gardora";
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), c, false), 0);
    std::string inner = applications + "/Tools/100% Gardora";
    EXPECT_TRUE(exists(inner + "/Gardora Help.desktop"));
    std::string log = read_file(folder_ + "uninstall.txt");
    size_t outer_at = log.find("\n" + applications + "/Tools\n");
    EXPECT_NE(outer_at, std::string::npos) << "the folder made above the menu folder is not logged";
    EXPECT_LT(outer_at, log.find("\n" + inner + "\n"));
    EXPECT_EQ(log.find("\n" + applications + "\n"), std::string::npos)
        << "the applications folder was there before";

    RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(exists(applications + "/Tools"));
    EXPECT_TRUE(exists(applications));
}

// A path outside the installation appended to the earlier log is carried into the new log, yet the
// uninstaller must leave that file alone and still report a complete removal.
TEST_F(InstallWorkTest, ATamperedEarlierLogCarriedIntoTheNewLogRemovesNothingMore)
{
    InstallWorkPtr first = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(first.get(), choices(false, false), false), 0);
    std::string important = home_ + "/important.txt";
    write_file(important, "the user's");
    std::string earlier = read_file(folder_ + "uninstall.txt");
    write_file(folder_ + "uninstall.txt", earlier + important + "\n");

    InstallWorkPtr again = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(again.get(), choices(false, false), false), 0);
    std::vector<std::string> lines = log_lines(read_file(folder_ + "uninstall.txt"));
    ASSERT_NE(std::find(lines.begin(), lines.end(), important), lines.end());

    RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(read_file(important), "the user's");
    EXPECT_FALSE(exists(root_ + "/Gardora Apps/Gardora"));
    EXPECT_FALSE(exists(links()));
}

// While a first run is held by the slow extractor, a second run into the same folder returns
// DESTINATION_BUSY and leaves the first run's log and archive in place; once the first run is
// rolled back, the folder can be used again.
TEST_F(InstallWorkTest, ASecondWorkIntoTheSameFolderIsRefusedAndTouchesNothing)
{
    std::string mark = root_ + "/extracting";
    g_setenv("GARDORA_TEST_MARK", mark.c_str(), TRUE);
    WindowRecord record;
    InstallWorkPtr first = install_work_new(script_payload(SLOW_EXTRACTOR), record.window());
    install_work_start(first.get(), choices(false, false));
    ASSERT_TRUE(pump_until([&] { return exists(mark); }));

    InstallWorkPtr second = install_work_new(real_payload(), InstallWindow());
    EXPECT_EQ(install_work_run_now(second.get(), choices(false, false), false),
              INSTALL_WORK_DESTINATION_BUSY);
    EXPECT_TRUE(exists(folder_ + "uninstall.txt")) << "the first run's log went";
    EXPECT_TRUE(exists(folder_ + "data.7z")) << "the first run's archive went";

    install_work_stop(first.get());
    install_work_roll_back(first.get());
    g_unsetenv("GARDORA_TEST_MARK");
    // Once the first run is over the folder is free again.
    InstallWorkPtr third = install_work_new(real_payload(), InstallWindow());
    EXPECT_EQ(install_work_run_now(third.get(), choices(false, false), false), 0);
}

// Every entry below folder with its kind and content (a link's target), to compare a tree before
// and after: what was not Gardora's must come out byte for byte the same.
std::map<std::string, std::string> listing(const std::string &folder)
{
    std::map<std::string, std::string> entries;
    GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return entries;
    while (const char *name = g_dir_read_name(dir)) {
        std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            gchar *target = g_file_read_link(path.c_str(), nullptr);
            entries[path] = std::string("link ") + (target ? target : "");
            g_free(target);
        } else if (S_ISDIR(info.st_mode)) {
            entries[path] = "folder";
            for (const auto &entry : listing(path))
                entries.insert(entry);
        } else {
            entries[path] = "file " + read_file(path);
        }
    }
    g_dir_close(dir);
    return entries;
}

// A folder holding another program and a log of its own must be refused with FOREIGN_FOLDER. The
// message must name the folder without its trailing slash, and nothing in or around it may change.
TEST_F(InstallWorkTest, AnotherProgramsFolderAndInstallLogAreNeverTakenForAnEarlierInstallation)
{
    // The case of the report: P/Other/other.bin with P/uninstall.txt listing it.
    g_mkdir_with_parents((folder_ + "Other").c_str(), 0755);
    write_file(folder_ + "Other/other.bin", "another program");
    write_file(folder_ + "uninstall.txt", "Other\nOther/other.bin\n");
    std::map<std::string, std::string> before = listing(root_ + "/Gardora Apps");

    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    EXPECT_EQ(install_work_run_now(work.get(), choices(true, true), false),
              INSTALL_WORK_FOREIGN_FOLDER);
    EXPECT_NE(install_work_failure(work.get()).find(folder_.substr(0, folder_.size() - 1)),
              std::string::npos)
        << install_work_failure(work.get());
    EXPECT_EQ(listing(root_ + "/Gardora Apps"), before);
    EXPECT_FALSE(exists(desktop() + "Gardora.desktop"));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, UNINSTALL_KEY));
    // Neither check accepts this folder: it is not the program's and not empty.
    EXPECT_FALSE(install_folder_is_gardoras(folder_));
    EXPECT_FALSE(install_folder_is_empty(folder_));
}

// A user's "share" folder is in the install folder beforehand. An empty log alone is refused, and
// a registry entry pointing at this folder's uninstaller makes it acceptable. The run must log
// only the folders it made, so the uninstaller removes share/icons and bin but keeps
// share/mine.txt.
TEST_F(InstallWorkTest, OnlyFoldersTheRunMadeAreLoggedAndTheUninstallerLeavesTheOthers)
{
    // The user's folder "share" with a file of theirs is there before: it is not the log's.
    g_mkdir_with_parents((folder_ + "share").c_str(), 0755);
    write_file(folder_ + "share/mine.txt", "mine");
    write_file(folder_ + "uninstall.txt", "");
    // An empty earlier log is no proof: the folder is refused like any other not Gardora's.
    InstallWorkPtr refused = install_work_new(real_payload(), InstallWindow());
    EXPECT_EQ(install_work_run_now(refused.get(), choices(false, false), false),
              INSTALL_WORK_FOREIGN_FOLDER);

    // An earlier installation proves itself by its registry entry.
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, UNINSTALL_KEY, "UninstallString",
                                     folder_ + "uninstall"));
    EXPECT_TRUE(install_folder_is_gardoras(folder_));
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices(false, false), false), 0);
    std::vector<std::string> lines = log_lines(read_file(folder_ + "uninstall.txt"));
    // log_lines drops empty lines, so this counts exact matches of the relative path.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "share"), 0) << "a folder that was there";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "share/icons"), 1);

    RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(read_file(folder_ + "share/mine.txt"), "mine");
    EXPECT_FALSE(exists(folder_ + "share/icons"));
    EXPECT_FALSE(exists(folder_ + "bin"));
}

// An earlier installation's bin is replaced by a link to a folder outside it. A re-install must
// refuse with a message naming the symbolic link, and change nothing. The uninstaller must not
// remove through the link: it reports the program file behind the link as left and keeps the log.
TEST_F(InstallWorkTest, FilesGoOnlyThroughRealFoldersAndTheUninstallerNeverThroughALink)
{
    // An earlier installation whose "bin" the user replaced by a link, as a Debian root has
    // "bin -> usr/bin", with the user's own tool behind it.
    InstallWorkPtr first = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(first.get(), choices(false, false), false), 0);
    std::string usr_bin = root_ + "/usr/bin";
    g_mkdir_with_parents(usr_bin.c_str(), 0755);
    write_file(usr_bin + "/mytool", "the user's tool");
    // The real bin folder is removed first, because symlink fails when the name exists.
    remove_tree(folder_ + "bin");
    ASSERT_EQ(symlink(usr_bin.c_str(), (folder_ + "bin").c_str()), 0);
    // Taken over the whole root, so the link and the folder behind it are both covered, each once,
    // since listing does not follow links.
    std::map<std::string, std::string> before = listing(root_);

    InstallWorkPtr again = install_work_new(real_payload(), InstallWindow());
    EXPECT_EQ(install_work_run_now(again.get(), choices(false, false), false),
              INSTALL_WORK_FOLDER_NOT_CREATED);
    EXPECT_NE(install_work_failure(again.get()).find("symbolic link"), std::string::npos)
        << install_work_failure(again.get());
    EXPECT_EQ(listing(root_), before) << "the refused run changed something";

    // A calendar that an older Setup put through the link stays, and the uninstaller says so.
    write_file(usr_bin + "/Gardora", "calendar through the link");
    RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
    EXPECT_FALSE(result.complete);
    EXPECT_NE(std::find(result.left.begin(), result.left.end(), folder_ + "bin/Gardora"),
              result.left.end());
    EXPECT_EQ(read_file(usr_bin + "/mytool"), "the user's tool");
    EXPECT_TRUE(g_file_test((folder_ + "bin").c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_TRUE(exists(folder_ + "uninstall.txt")) << "the log went although a file stayed";
}

// Runs the work in a child process that is killed (SIGKILL, as at a logout) when the work first
// shows at least kill_at percent: 90 is the tree unpacked and nothing moved yet, 91 to 94 the
// files being moved into place. True when the child died of the signal.
bool run_killed_at(const InstallPayload &payload, const InstallChoices &choices, int kill_at)
{
    pid_t child = fork();
    if (child == 0) {
        InstallWindow window;
        window.set_progress = [kill_at](int percent) {
            if (percent >= kill_at)
                kill(getpid(), SIGKILL);
        };
        InstallWorkPtr work = install_work_new(payload, window);
        install_work_start(work.get(), choices);
        gint64 end = g_get_monotonic_time() + 120 * G_TIME_SPAN_SECOND;
        // Blocking iterations: the child has nothing else to do while the worker runs.
        while (g_get_monotonic_time() < end)
            g_main_context_iteration(nullptr, TRUE);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KilledRunCase {
    const char *name;
    int kill_at;    // percent at which the run dies
    bool reinstall; // an earlier installation is there
    bool uninstall; // the uninstaller meets the run, else the next Setup
};

class KilledRun : public InstallWorkTest, public testing::WithParamInterface<KilledRunCase>
{
};

// A run is killed at a given percent; a journal must remain. Either the uninstaller or the next
// Setup, which first undoes the killed run, must then leave nothing of the program, while a user's
// file on the desktop stays exactly as it was.
TEST_P(KilledRun, TheNextProgramUndoesItAndNothingOfGardorasStays)
{
    const KilledRunCase &c = GetParam();
    g_mkdir_with_parents(desktop().c_str(), 0755);
    write_file(desktop() + "notes.txt", "the user's");
    // Taken before any run, so the desktop listing must end up just the user's file, with no entry
    // of the program.
    std::map<std::string, std::string> untouched = listing(desktop());
    if (c.reinstall) {
        InstallWorkPtr first = install_work_new(real_payload(), InstallWindow());
        ASSERT_EQ(install_work_run_now(first.get(), choices(true, true), false), 0);
        write_file(folder_ + "bin/gardora.ini", "[Common]\ncur_plant_work=3\n");
    }
    // For a fresh case this is empty, or just absent; for a re-install it holds the earlier
    // installation with the changed settings.
    std::map<std::string, std::string> installed = listing(root_ + "/Gardora Apps");
    ASSERT_TRUE(run_killed_at(real_payload(), choices(true, true), c.kill_at));
    ASSERT_TRUE(exists(folder_ + ".gardora-journal")) << "no journal stayed for the next run";

    if (c.uninstall) {
        RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(result.left, std::vector<std::string>());
        EXPECT_FALSE(exists(root_ + "/Gardora Apps"))
            << "left: " << listing(root_ + "/Gardora Apps").size();
        EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, UNINSTALL_KEY));
    } else {
        // The next Setup first undoes the killed run: the earlier installation is whole again.
        InstallWorkPtr next = install_work_new(real_payload(), InstallWindow());
        // The extra true argument is the only difference from the other synchronous runs; rolling
        // back afterwards must give back exactly the installation from before the killed run.
        ASSERT_EQ(install_work_run_now(next.get(), choices(true, true), false, true), 0);
        install_work_roll_back(next.get());
        EXPECT_EQ(listing(root_ + "/Gardora Apps"), installed);
        InstallWorkPtr last = install_work_new(real_payload(), InstallWindow());
        ASSERT_EQ(install_work_run_now(last.get(), choices(true, true), false), 0);
        RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
        EXPECT_TRUE(result.complete);
        EXPECT_FALSE(exists(root_ + "/Gardora Apps"));
    }
    for (const std::string &path : {menu_folder(), icons(), links(), desktop() + "Gardora.desktop"})
        EXPECT_FALSE(exists(path)) << path << " stayed";
    EXPECT_EQ(listing(desktop()), untouched);
}

// The name in each case becomes the test's name through the lambda; 90 kills once the tree is
// unpacked, 92 while files are being moved into place.
INSTANTIATE_TEST_SUITE_P(
    Moments, KilledRun,
    testing::Values(KilledRunCase{"FreshUnpackedUninstalled", 90, false, true},
                    KilledRunCase{"FreshMovingUninstalled", 92, false, true},
                    KilledRunCase{"ReinstallUnpackedUninstalled", 90, true, true},
                    KilledRunCase{"ReinstallMovingUninstalled", 92, true, true},
                    KilledRunCase{"ReinstallMovingNextSetup", 92, true, false},
                    KilledRunCase{"FreshMovingNextSetup", 92, false, false}),
    [](const testing::TestParamInfo<KilledRunCase> &info) { return info.param.name; });

// A menu entry under XDG_DATA_DIRS, which SetUp points into the root, keeps the work from making
// its own program entry in the menu folder; the other three entries and the desktop icon are still
// made, and the uninstaller removes the menu folder.
TEST_F(InstallWorkTest, WithThePackagesMenuEntryTheWizardMakesNoSecondGardoraEntry)
{
    g_mkdir_with_parents((root_ + "/system-data/applications").c_str(), 0755);
    write_file(root_ + "/system-data/applications/gardora.desktop", "[Desktop Entry]\n");
    InstallWorkPtr work = install_work_new(real_payload(), InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices(true, true), false), 0);
    EXPECT_FALSE(exists(menu_folder() + "/Gardora.desktop"));
    for (const char *name : {"Gardora Help", "Gardora Home Page", "Uninstall Gardora"})
        EXPECT_TRUE(exists(menu_folder() + "/" + name + ".desktop")) << name;
    EXPECT_TRUE(exists(desktop() + "Gardora.desktop")) << "the desktop icon is the user's choice";
    RemovalResult result = uninstall_and_wait(folder_, root_ + "/tmp");
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(exists(menu_folder()));
}

// Needs no fixture: a given folder text becomes an absolute path ending in exactly one slash, and
// a relative text is resolved against the current folder.
TEST(InstallFolder, IsAbsoluteAndEndsInASlash)
{
    EXPECT_EQ(install_folder_from_text("/opt/Gardora"), "/opt/Gardora/");
    // A trailing slash that is already there is not doubled.
    EXPECT_EQ(install_folder_from_text("/opt/Gardora/"), "/opt/Gardora/");
    gchar *current = g_get_current_dir();
    EXPECT_EQ(install_folder_from_text("apps/Gardora"), std::string(current) + "/apps/Gardora/");
    g_free(current);
}

} // namespace
