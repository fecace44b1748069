#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>

#include "app/shell/app_state.h"
#include "app/shell/help_launcher.h"
#include "platform/x11_windows.h"
#include "tests/shell/gui_support.h"

namespace
{

Display *x_display()
{
    return gdk_x11_get_default_xdisplay();
}

Window viewer_window(pid_t pid)
{
    return find_window_of_process(x_display(), HELP_VIEWER_CLASS, pid);
}

bool wait_for_viewer_window(pid_t pid)
{
    return pid > 0 && pump_until([&] { return viewer_window(pid) != None; });
}

// Position in the stacking order, higher is nearer the front; -1 when not listed.
int stacking_position(Window window)
{
    std::vector<TopLevelWindow> windows = list_top_level_windows(x_display());
    for (size_t i = 0; i < windows.size(); i++) {
        if (windows[i].window == window)
            return (int)i;
    }
    return -1;
}

bool process_alive(pid_t pid)
{
    return kill(pid, 0) == 0;
}

// A child of ours that has ended, left for its parent to collect (not collected here).
bool child_ended(pid_t pid)
{
    siginfo_t info = {};
    return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The calendar program lives in a scratch folder with the stand-in viewer beside it as "hh".
class HelpLauncher : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        folder_ = make_scratch_folder();
        std::string viewer = folder_ + "/hh";
        ASSERT_EQ(symlink(GARDORA_TESTS_DIR "/viewer_stand_in", viewer.c_str()), 0);
        saved_program_file_name_ = g_strdup(app_state().program_file_name);
        saved_russian_locale_ = app_state().russian_locale;
        set_program_file_name((folder_ + "/Gardora").c_str());
        log_ = folder_ + "/starts.log";
        g_setenv("VIEWER_STAND_IN_LOG", log_.c_str(), TRUE);
        g_unsetenv("VIEWER_STAND_IN_IGNORE_CLOSE");
        g_unsetenv("VIEWER_STAND_IN_HIDDEN");
        set_russian_locale(false); // the English help file
    }

    void TearDown() override
    {
        if (!gui_available())
            return;
        close_help();
        for (pid_t pid : foreign_) {
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
        }
        if (front_window_)
            gtk_widget_destroy(front_window_);
        set_program_file_name(saved_program_file_name_);
        g_free(saved_program_file_name_);
        set_russian_locale(saved_russian_locale_);
        remove_folder(folder_);
    }

    std::vector<std::string> starts() const { return read_lines(log_); }

    // A viewer that another program started.
    pid_t start_foreign_viewer()
    {
        std::string program = GARDORA_TESTS_DIR "/viewer_stand_in";
        char *argv[] = {(char *)program.c_str(), (char *)"other.chm", NULL};
        GPid pid = 0;
        EXPECT_TRUE(
            g_spawn_async(NULL, argv, NULL, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL, &pid, NULL));
        foreign_.push_back(pid);
        return pid;
    }

    // Shows a window of our own over everything else, so a raise can be seen.
    Window cover_with_window()
    {
        if (!front_window_) {
            front_window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_default_size(GTK_WINDOW(front_window_), 300, 200);
        }
        gtk_widget_show(front_window_);
        gdk_window_raise(front_window_->window);
        pump_events(50);
        return GDK_WINDOW_XID(front_window_->window);
    }

    std::string folder_;
    std::string log_;
    char *saved_program_file_name_ = NULL;
    bool saved_russian_locale_ = false;
    std::vector<pid_t> foreign_;
    GtkWidget *front_window_ = NULL;
};

TEST_F(HelpLauncher, FirstActionStartsTheViewerBesideTheProgramWithTheHelpFile)
{
    struct Case {
        bool russian;
        const char *file;
    } cases[] = {{false, "gardora.chm"}, {true, "gardora_ru.chm"}};
    for (const Case &c : cases) {
        set_russian_locale(c.russian);
        open_help();
        pid_t pid = help_viewer_pid();
        ASSERT_TRUE(wait_for_viewer_window(pid)) << c.file;
        std::vector<std::string> lines = starts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::to_string(pid) + " " + c.file);
        close_help();
    }
    EXPECT_EQ(starts().size(), 2u);
}

// A program folder whose name is not valid UTF-8 (Latin-1 on a UTF-8 system) still has its
// viewer found beside the program.
TEST_F(HelpLauncher, ViewerIsFoundBesideAProgramInAFolderNamedInAnotherEncoding)
{
    std::string latin1 = folder_ + "/G\xe4rten";
    ASSERT_EQ(g_mkdir(latin1.c_str(), 0755), 0);
    ASSERT_EQ(symlink(GARDORA_TESTS_DIR "/viewer_stand_in", (latin1 + "/hh").c_str()), 0);
    set_program_file_name((latin1 + "/Gardora").c_str());
    std::string saved_path = g_getenv("PATH");
    g_setenv("PATH", "/nonexistent", TRUE); // no "hh" to fall back on
    open_help();
    g_setenv("PATH", saved_path.c_str(), TRUE);
    pid_t pid = help_viewer_pid();
    ASSERT_GT(pid, 0) << "no viewer started";
    ASSERT_TRUE(wait_for_viewer_window(pid));
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0], std::to_string(pid) + " gardora.chm");
}

TEST_F(HelpLauncher, SecondActionRaisesTheRunningViewerAndStartsNothing)
{
    open_help();
    pid_t pid = help_viewer_pid();
    ASSERT_TRUE(wait_for_viewer_window(pid));
    Window viewer = viewer_window(pid);
    Window cover = cover_with_window();
    ASSERT_LT(stacking_position(viewer), stacking_position(cover));

    open_help();
    pump_events(100);
    EXPECT_EQ(help_viewer_pid(), pid);
    EXPECT_EQ(starts().size(), 1u);
    EXPECT_GT(stacking_position(viewer), stacking_position(cover)) << "viewer not raised";
}

TEST_F(HelpLauncher, ViewerClosedByTheUserIsReplacedByANewOne)
{
    open_help();
    pid_t first = help_viewer_pid();
    ASSERT_TRUE(wait_for_viewer_window(first));
    // The user closes it with the window's close button.
    ask_windows_to_close(x_display(), first);
    ASSERT_TRUE(pump_until([&] { return viewer_window(first) == None; }));
    ASSERT_TRUE(pump_until([&] { return child_ended(first); }));

    open_help();
    pid_t second = help_viewer_pid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(wait_for_viewer_window(second));
    EXPECT_EQ(starts().size(), 2u);

    // Exit then closes only the second one; the first is long gone.
    close_help();
    EXPECT_FALSE(process_alive(second));
}

// A viewer that runs but shows no window yet is replaced, not raised. It is left alone from
// then on, at exit too, yet collected once it ends, so it leaves no zombie process behind.
TEST_F(HelpLauncher, ViewerWithoutAWindowIsReplacedAndCollectedWhenItEnds)
{
    g_setenv("VIEWER_STAND_IN_HIDDEN", "1", TRUE);
    open_help();
    pid_t hidden = help_viewer_pid();
    ASSERT_GT(hidden, 0);
    foreign_.push_back(hidden); // cleaned up should the test stop early
    ASSERT_TRUE(pump_until([&] { return starts().size() == 1; }));
    pump_events(100);
    ASSERT_EQ(viewer_window(hidden), (Window)None);

    g_unsetenv("VIEWER_STAND_IN_HIDDEN");
    open_help();
    pid_t shown = help_viewer_pid();
    EXPECT_NE(shown, hidden);
    ASSERT_TRUE(wait_for_viewer_window(shown));
    EXPECT_EQ(starts().size(), 2u);

    close_help();
    EXPECT_FALSE(process_alive(shown));
    EXPECT_TRUE(process_alive(hidden)) << "a viewer no longer tracked was ended at exit";

    kill(hidden, SIGTERM);
    // A zombie still answers kill(pid, 0); only a collected process is gone.
    EXPECT_TRUE(pump_until([&] { return !process_alive(hidden); }, 20000))
        << "the replaced viewer was never collected";
}

TEST_F(HelpLauncher, ExitAsksTheViewerToCloseAndKillsOneThatIgnoresIt)
{
    struct Case {
        bool ignores_close;
        double min_ms, max_ms;
    } cases[] = {{false, 0, 190}, {true, 200, 2000}};
    for (const Case &c : cases) {
        if (c.ignores_close)
            g_setenv("VIEWER_STAND_IN_IGNORE_CLOSE", "1", TRUE);
        else
            g_unsetenv("VIEWER_STAND_IN_IGNORE_CLOSE");
        open_help();
        pid_t pid = help_viewer_pid();
        ASSERT_TRUE(wait_for_viewer_window(pid));
        gint64 start_us = g_get_monotonic_time();
        close_help();
        double elapsed_ms = (g_get_monotonic_time() - start_us) / 1000.0;
        EXPECT_FALSE(process_alive(pid)) << "ignores close: " << c.ignores_close;
        EXPECT_GE(elapsed_ms, c.min_ms) << "ignores close: " << c.ignores_close;
        EXPECT_LE(elapsed_ms, c.max_ms) << "ignores close: " << c.ignores_close;
        EXPECT_EQ(help_viewer_pid(), 0);
    }
}

TEST_F(HelpLauncher, EndProcessPolitelyReportsHowTheProcessEnded)
{
    struct Case {
        bool ignores_close;
        int result;
    } cases[] = {{false, 1}, {true, 2}};
    for (const Case &c : cases) {
        g_setenv("VIEWER_STAND_IN_IGNORE_CLOSE", c.ignores_close ? "1" : "0", TRUE);
        pid_t pid = start_foreign_viewer();
        ASSERT_TRUE(wait_for_viewer_window(pid));
        EXPECT_EQ(end_process_politely(pid, 200), c.result);
        EXPECT_FALSE(process_alive(pid));
        foreign_.pop_back();
    }
    // A process that is not there (the first pid past the maximum is never used).
    EXPECT_EQ(end_process_politely(4194305, 200), 0);
}

TEST_F(HelpLauncher, ViewerOfAnotherProgramIsNeitherRaisedNorClosed)
{
    pid_t foreign = start_foreign_viewer();
    ASSERT_TRUE(wait_for_viewer_window(foreign));
    Window foreign_window = viewer_window(foreign);

    open_help();
    pid_t own = help_viewer_pid();
    EXPECT_NE(own, foreign);
    ASSERT_TRUE(wait_for_viewer_window(own));
    Window cover = cover_with_window();
    open_help();
    pump_events(100);
    EXPECT_GT(stacking_position(viewer_window(own)), stacking_position(cover));
    EXPECT_LT(stacking_position(foreign_window), stacking_position(cover));

    close_help();
    EXPECT_FALSE(process_alive(own));
    pump_events(100);
    EXPECT_TRUE(process_alive(foreign));
    EXPECT_NE(viewer_window(foreign), (Window)None);
}

TEST_F(HelpLauncher, ExitWithoutAViewerTouchesNothing)
{
    pid_t foreign = start_foreign_viewer();
    ASSERT_TRUE(wait_for_viewer_window(foreign));
    close_help();
    open_help();
    pid_t own = help_viewer_pid();
    ASSERT_TRUE(wait_for_viewer_window(own));
    ask_windows_to_close(x_display(), own);
    ASSERT_TRUE(pump_until([&] { return viewer_window(own) == None; }));
    ASSERT_TRUE(pump_until([&] { return child_ended(own); }));
    close_help();
    pump_events(100);
    EXPECT_TRUE(process_alive(foreign));
}

} // namespace
