#include "platform/launcher.h"

#include <glib.h>
#include <sys/wait.h>

bool launch_default_application(const char *target)
{
    // A target that begins with '-' would reach the opener as an option.
    if (!target || !*target || target[0] == '-')
        return false;
    gchar *argv[] = {(gchar *)"xdg-open", (gchar *)target, NULL};
    GError *error = NULL;
    // Without DO_NOT_REAP_CHILD GLib reaps the launcher itself, so no zombie stays behind.
    gboolean started =
        g_spawn_async(NULL, argv, NULL,
                      (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                    G_SPAWN_STDERR_TO_DEV_NULL),
                      NULL, NULL, NULL, &error);
    if (error)
        g_error_free(error);
    return started;
}

namespace
{

struct LaunchWatch {
    LaunchFinished finished;
    void *data;
};

void on_launcher_exited(GPid pid, gint status, gpointer user_data)
{
    LaunchWatch *watch = (LaunchWatch *)user_data;
    g_spawn_close_pid(pid);
    watch->finished(WIFEXITED(status) && WEXITSTATUS(status) == 0, watch->data);
    g_free(watch);
}

} // namespace

bool launch_default_application_watched(const char *target, LaunchFinished finished, void *data)
{
    if (!target || !finished)
        return false;
    gchar *argv[] = {(gchar *)"xdg-open", (gchar *)target, NULL};
    GPid pid = 0;
    if (!g_spawn_async(NULL, argv, NULL,
                       (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       NULL, NULL, &pid, NULL))
        return false;
    LaunchWatch *watch = g_new(LaunchWatch, 1);
    *watch = {finished, data};
    g_child_watch_add(pid, on_launcher_exited, watch);
    return true;
}
