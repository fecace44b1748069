#include "app/shell/help_launcher.h"

#include <gdk/gdkx.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include "app/shell/app_state.h"
#include "app/shell/program_paths.h"
#include "platform/x11_windows.h"

const char *const HELP_VIEWER_CLASS = "HH Parent";
const int HELP_EXIT_GRACE_MS = 200;

// The viewer this program instance started; created by the first "help" action.
struct HelpProcess {
    pid_t pid = 0; // 0: nothing tracked
};
static HelpProcess *help_process = NULL;

static void on_abandoned_viewer_exit(GPid pid, gint status, gpointer data);

pid_t help_viewer_pid(void)
{
    return help_process ? help_process->pid : 0;
}

static void on_abandoned_viewer_exit(GPid pid, gint, gpointer)
{
    g_spawn_close_pid(pid);
}

static bool child_still_runs(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// "hh" beside the program (in the package, in its private folder), else the one on PATH. The
// folder comes from the file system's own name: the display form of a name that is not valid
// UTF-8 names no folder.
static char *viewer_program(void)
{
    char *folder = program_folder(app_state().program_file_name);
    char *beside = folder ? packaged_layout()
                                ? g_build_filename(folder, PACKAGE_PROGRAM_FOLDER, "hh", NULL)
                                : g_build_filename(folder, "hh", NULL)
                          : NULL;
    g_free(folder);
    if (beside && g_file_test(beside, G_FILE_TEST_IS_EXECUTABLE))
        return beside;
    g_free(beside);
    return g_strdup("hh");
}

static void start_viewer(void)
{
    char *program = viewer_program();
    char *help = packaged_layout() ? g_build_filename(PACKAGE_DATA_FOLDER, app_state().help_file_name, NULL)
                                   : g_strdup(app_state().help_file_name);
    char *argv[] = {program, help, NULL};
    GPid pid = 0;
    // Reaped by us (waitpid), so that "still running" can be asked at any time.
    if (g_spawn_async(NULL, argv, NULL,
                      (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), NULL, NULL,
                      &pid, NULL))
        help_process->pid = pid;
    g_free(help);
    g_free(program);
}

void open_help(void)
{
    if (!help_process)
        help_process = new HelpProcess();
    if (help_process->pid) {
        if (child_still_runs(help_process->pid)) {
            Window window = find_window_of_process(gdk_x11_get_default_xdisplay(),
                                                   HELP_VIEWER_CLASS, help_process->pid);
            if (window != None) {
                raise_window(window);
                return;
            }
            // Still starting, or it shows nothing: a new viewer takes its place. The old one
            // is no longer ours to raise or close, but it is still our child: collect it when
            // it ends so that it leaves no zombie behind.
            g_child_watch_add(help_process->pid, on_abandoned_viewer_exit, NULL);
        }
        help_process->pid = 0;
    }
    start_viewer();
}

void raise_window(Window window)
{
    raise_x_window(gdk_x11_get_default_xdisplay(), window);
}

int end_process_politely(pid_t process_id, int timeout_ms)
{
    if (process_id <= 0 || kill(process_id, 0) != 0)
        return 0;
    ask_windows_to_close(gdk_x11_get_default_xdisplay(), process_id);
    if (wait_for_process_end(process_id, timeout_ms))
        return 1;
    if (kill(process_id, SIGKILL) != 0)
        return 0;
    // SIGKILL cannot be refused; collect our child so it leaves no zombie.
    waitpid(process_id, NULL, 0);
    return 2;
}

void close_help(void)
{
    if (help_process && help_process->pid && child_still_runs(help_process->pid))
        end_process_politely(help_process->pid, HELP_EXIT_GRACE_MS);
    delete help_process;
    help_process = NULL;
}
