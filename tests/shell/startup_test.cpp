/*
 * Tests the startup helpers (the Russian-locale check, the argument vector and the program-folder
 * cut) directly, and then start the staged program under an X display to check what it does on a
 * real start. The display tests share one pattern: copy the staged binary into a fresh scratch
 * tree, spawn it from "/" with a changed environment and G_SPAWN_DO_NOT_REAP_CHILD, wait through
 * wait_for_own_window for a window that this process owns, then send SIGTERM, reap it, close the
 * pid and remove the tree. copy_file makes each copy executable, so it can be spawned.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "app/shell/startup.h"
#include "platform/x11_windows.h"
#include "tests/display_check.h"

namespace {

// Judging by the cases, only the first two letters count and their case does not matter:
// "Ru_BY.UTF-8" and "RU_ru" are Russian, "r", "" and a null name are not.
TEST(Startup, RussianVariantFromLocaleName)
{
    struct Case {
        const char *name;
        bool russian;
    } cases[] = {
        {"ru_RU.UTF-8", true}, {"RU_ru", true}, {"ru", true},     {"Ru_BY.UTF-8", true},
        {"uk_UA.UTF-8", false}, {"en_US.UTF-8", false}, {"r", false}, {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(locale_name_is_russian(c.name), c.russian) << (c.name ? c.name : "(null)");
}

// The program path comes first whatever the line holds; a line that cannot be split, like the
// unbalanced quote, leaves only the path and an argc of 1.
TEST(Startup, ArgumentVectorKeepsProgramPathFirst)
{
    struct Case {
        const char *line;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"/opt/g/bin/Gardora"}},
        {"--sync 'a b' c", {"/opt/g/bin/Gardora", "--sync", "a b", "c"}},
        {"\"unbalanced", {"/opt/g/bin/Gardora"}},
    };
    for (const Case &c : cases) {
        int argc = -1;
        char **argv = build_argument_vector("/opt/g/bin/Gardora", c.line, &argc);
        ASSERT_EQ(argc, (int)c.expected.size()) << c.line;
        for (int i = 0; i < argc; i++)
            EXPECT_EQ(argv[i], c.expected[i]) << c.line;
        // The vector is null-terminated after argc entries, which g_strfreev relies on to free it.
        EXPECT_EQ(argv[argc], nullptr);
        g_strfreev(argv);
    }
}

TEST(Startup, ProgramFolderCutsAtTheLastSeparator)
{
    struct Case {
        const char *path;
        const char *folder;
    } cases[] = {
        {"/opt/gardora/bin/Gardora", "/opt/gardora/bin"},
        {"C:/Program Files/Gardora/bin/Gardora.exe", "C:/Program Files/Gardora/bin"},
        {"/Gardora", nullptr}, // a separator in the first position is not considered
        {"/opt/a/", "/opt"},   // nor one among the last two characters
        {"Gardora", nullptr},
    };
    for (const Case &c : cases) {
        // The result is owned by the caller; when it is null, g_free does nothing.
        char *folder = program_folder(c.path);
        if (c.folder)
            EXPECT_STREQ(folder, c.folder) << c.path;
        else
            EXPECT_EQ(folder, nullptr) << c.path;
        g_free(folder);
    }
}

// Waits up to 60 s for a shown window of process pid (its _NET_WM_PID) titled title (its
// _NET_WM_NAME, UTF-8): the started program's own window; another one with the title does not
// count.
bool wait_for_own_window(GPid pid, const std::string &title)
{
    Display *display = XOpenDisplay(NULL);
    // With no X server to reach, the wait fails at once instead of polling.
    if (!display)
        return false;
    const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_atom = XInternAtom(display, "UTF8_STRING", False);
    bool found = false;
    // 600 rounds with a 100 ms sleep after each miss give the 60 s limit.
    for (int i = 0; i < 600 && !found; i++) {
        for (const TopLevelWindow &window : list_top_level_windows(display)) {
            // Windows of other processes are skipped, even when they carry the same title.
            if (window.pid != pid)
                continue;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = NULL;
            // Up to 1024 longs (4096 bytes) of UTF8_STRING are asked for; with format 8, count is
            // a byte count, so the string is built from that length rather than from a terminator.
            if (XGetWindowProperty(display, window.window, name_atom, 0, 1024, False, utf8_atom,
                                   &type, &format, &count, &after, &data) == Success &&
                data && format == 8 && std::string((const char *)data, count) == title)
                found = true;
            // The property data is freed whether or not the title matched.
            if (data)
                XFree(data);
        }
        if (!found)
            g_usleep(100 * 1000);
    }
    XCloseDisplay(display);
    return found;
}

bool copy_file(const std::string &from, const std::string &to)
{
    char *data = nullptr;
    gsize length = 0;
    // Any failed step (reading, writing or making the copy executable) gives false, which the
    // callers assert on.
    if (!g_file_get_contents(from.c_str(), &data, &length, NULL))
        return false;
    bool ok = g_file_set_contents(to.c_str(), data, (gssize)length, NULL);
    g_free(data);
    return ok && g_chmod(to.c_str(), 0755) == 0;
}

// The installed program, started from another working folder, must still find its catalog
// (the Russian title) and write its settings beside itself, also when its folder's name is not
// valid UTF-8 (a Latin-1 name on a UTF-8 system).
TEST(Startup, StartedFromAnotherFolderFindsItsFilesBesideItself)
{
    // These tests need a display, so they are guarded on DISPLAY being set.
    SKIP_OR_FAIL_WITHOUT_DISPLAY(g_getenv("DISPLAY") != NULL);
    char *scratch = g_dir_make_tmp("gardora-tree-XXXXXX", NULL);
    std::string root = scratch;
    g_free(scratch);
    std::string stage = GARDORA_STAGE_DIR;
    // The second tree's name holds the byte 0xE4, which is not valid UTF-8 on its own.
    for (const char *subfolder : {"/plain", "/G\xe4rten"}) {
        std::string tree = root + subfolder;
        g_mkdir_with_parents((tree + "/bin").c_str(), 0755);
        g_mkdir_with_parents((tree + "/share/locale/ru/LC_MESSAGES").c_str(), 0755);
        // Only the binary and the Russian catalog are copied: anything else the program needs must
        // be found relative to its own folder or be absent.
        ASSERT_TRUE(copy_file(stage + "/bin/Gardora", tree + "/bin/Gardora"));
        ASSERT_TRUE(copy_file(stage + "/share/locale/ru/LC_MESSAGES/gardora.mo",
                              tree + "/share/locale/ru/LC_MESSAGES/gardora.mo"));

        std::string program = tree + "/bin/Gardora";
        gchar *argv[] = {(gchar *)program.c_str(), NULL};
        char **envp = g_get_environ();
        envp = g_environ_setenv(envp, "LC_ALL", "ru_RU.UTF-8", TRUE);
        GPid pid = 0;
        // The working folder is "/", so a settings path resolved against it instead of the
        // program's folder would show up as /gardora.ini, which is checked below.
        ASSERT_TRUE(
            g_spawn_async("/", argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL, &pid, NULL));
        g_strfreev(envp);

        const bool found = wait_for_own_window(pid, "Гардора 1.0");
        // The settings are renamed into place whole: wait for the file with the choices the
        // content restored while it was built.
        std::string ini = tree + "/bin/gardora.ini";
        bool saved = false;
        // The settings are polled only after a window was found, 300 times at 100 ms (30 s).
        for (int i = 0; i < 300 && found && !saved; i++) {
            char *text = NULL;
            // When the file cannot be read, the && stops before strstr sees a null text.
            saved = g_file_get_contents(ini.c_str(), &text, NULL, NULL) &&
                    strstr(text, "cur_plant_filtr=0") && strstr(text, "cur_plant_plant=0");
            g_free(text);
            if (!saved)
                g_usleep(100 * 1000);
        }
        kill(pid, SIGTERM);
        // Because the child was spawned without reaping, waitpid collects it here before its pid
        // is closed.
        waitpid(pid, NULL, 0);
        g_spawn_close_pid(pid);

        EXPECT_TRUE(found) << "the program showed no window titled with the Russian catalog's "
                              "\"Гардора 1.0\" within 60 s ("
                           << subfolder << ")";
        EXPECT_TRUE(saved) << "settings not written beside the program within 30 s ("
                           << subfolder << ")";
        EXPECT_FALSE(g_file_test("/gardora.ini", G_FILE_TEST_EXISTS));
    }

    std::string cleanup = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

// A TZ naming a FIFO is never opened (the C library and GLib would wait on it for ever): the
// calendar opens its window in Universal Time and says why on standard error.
TEST(Startup, ZoneThatIsAFifoGivesAMessageNotAHang)
{
    SKIP_OR_FAIL_WITHOUT_DISPLAY(g_getenv("DISPLAY") != NULL);
    char *scratch = g_dir_make_tmp("gardora-fifo-XXXXXX", NULL);
    const std::string root = scratch;
    g_free(scratch);
    const std::string fifo = root + "/Fifo_Zone";
    // A FIFO that nobody writes to: opening it for reading would block.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    g_mkdir_with_parents((root + "/bin").c_str(), 0755);
    ASSERT_TRUE(copy_file(std::string(GARDORA_STAGE_DIR) + "/bin/Gardora", root + "/bin/Gardora"));

    const std::string program = root + "/bin/Gardora";
    gchar *argv[] = {(gchar *)program.c_str(), NULL};
    char **envp = g_get_environ();
    envp = g_environ_setenv(envp, "LC_ALL", "C.UTF-8", TRUE);
    envp = g_environ_setenv(envp, "TZ", fifo.c_str(), TRUE);
    GPid pid = 0;
    int err_fd = -1;
    // The child's standard error comes back through err_fd so that its message can be checked.
    ASSERT_TRUE(g_spawn_async_with_pipes("/", argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL,
                                         &pid, NULL, NULL, &err_fd, NULL));
    g_strfreev(envp);

    const bool found = wait_for_own_window(pid, "Gardora 1.0");
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    g_spawn_close_pid(pid);
    std::string err;
    char buffer[4096];
    // Reading runs after the child has been reaped, so the loop ends at end of file.
    for (ssize_t n; (n = read(err_fd, buffer, sizeof buffer)) > 0;)
        err.append(buffer, (size_t)n);
    close(err_fd);

    EXPECT_TRUE(found) << "the program showed no window titled \"Gardora 1.0\" within 60 s";
    // The program is expected to name the reason on standard error as well as open its window.
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    std::string cleanup = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

// What a run killed while it wrote its settings left beside them is removed when the calendar
// starts; the user's own copies stay.
TEST(Startup, StartRemovesWhatKilledSettingsWritesLeft)
{
    SKIP_OR_FAIL_WITHOUT_DISPLAY(g_getenv("DISPLAY") != NULL);
    char *scratch = g_dir_make_tmp("gardora-stale-XXXXXX", NULL);
    const std::string root = scratch;
    g_free(scratch);
    g_mkdir_with_parents((root + "/bin").c_str(), 0755);
    ASSERT_TRUE(copy_file(std::string(GARDORA_STAGE_DIR) + "/bin/Gardora", root + "/bin/Gardora"));
    // The two tmp- names stand for leftovers of killed writes; gardora.ini and the backup copy
    // must survive the start.
    for (const char *name : {"gardora.ini", "gardora.ini.tmp-Ab12cd", "gardora.ini.tmp-XyZ987",
                             "gardora.ini.backup"}) {
        ASSERT_TRUE(g_file_set_contents((root + "/bin/" + name).c_str(),
                                        "[Common]\ncur_plant_work=2\n", -1, NULL));
    }

    const std::string program = root + "/bin/Gardora";
    gchar *argv[] = {(gchar *)program.c_str(), NULL};
    char **envp = g_environ_setenv(g_get_environ(), "LC_ALL", "C.UTF-8", TRUE);
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async("/", argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL, &pid, NULL));
    g_strfreev(envp);
    // Seeing the window shows that startup got past its cleanup before the checks below run.
    const bool found = wait_for_own_window(pid, "Gardora 1.0");
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    g_spawn_close_pid(pid);

    EXPECT_TRUE(found) << "the program showed no window titled \"Gardora 1.0\" within 60 s";
    EXPECT_FALSE(g_file_test((root + "/bin/gardora.ini.tmp-Ab12cd").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test((root + "/bin/gardora.ini.tmp-XyZ987").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test((root + "/bin/gardora.ini.backup").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test((root + "/bin/gardora.ini").c_str(), G_FILE_TEST_EXISTS));
    std::string cleanup = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
