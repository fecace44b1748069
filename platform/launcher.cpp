#include "platform/launcher.h"

#include <glib.h>

bool launch_default_application(const char *target)
{
    // A target that begins with '-' would reach the opener as an option.
    if (!target || !*target || target[0] == '-')
        return false;
    gchar *argv[] = {(gchar *)"xdg-open", (gchar *)target, NULL};
    GError *error = NULL;
    // Without DO_NOT_REAP_CHILD GLib reaps the launcher itself, so no zombie stays behind.
    gboolean started = g_spawn_async(NULL, argv, NULL,
                                     (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                   G_SPAWN_STDERR_TO_DEV_NULL),
                                     NULL, NULL, NULL, &error);
    if (error)
        g_error_free(error);
    return started;
}
