// hh: shows a compiled HTML help file, "hh <file.chm>".
#include <gtk/gtk.h>
#include <libintl.h>
#include <locale.h>

#include "helpviewer/viewer_window.h"

static void on_window_destroy(GtkWidget *, gpointer)
{
    gtk_main_quit();
}

// hh speaks from the calendar's catalog, in ../share/locale beside its own folder.
static void bind_catalog(const char *argv0)
{
    char *program = g_file_read_link("/proc/self/exe", NULL);
    if (!program)
        program = g_strdup(argv0);
    char *folder = g_path_get_dirname(program);
    char *locale_dir = g_build_filename(folder, "..", "share", "locale", NULL);
    bindtextdomain("gardora", locale_dir);
    bind_textdomain_codeset("gardora", "UTF-8");
    textdomain("gardora");
    g_free(locale_dir);
    g_free(folder);
    g_free(program);
}

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "");
    bind_catalog(argv[0]);
    gtk_init(&argc, &argv);
    ViewerWindow *viewer = viewer_window_new(argc > 1 ? argv[1] : "");
    g_signal_connect(viewer->window, "destroy", G_CALLBACK(on_window_destroy), NULL);
    gtk_widget_show(viewer->window);
    gtk_main();
    viewer_window_free(viewer);
    return 0;
}
