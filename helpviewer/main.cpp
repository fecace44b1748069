// hh: shows a compiled HTML help file, "hh <file.chm>".
#include <gtk/gtk.h>
#include <locale.h>

#include "helpviewer/chm_file.h"
#include "helpviewer/viewer_window.h"
#include "platform/program_catalog.h"

static void on_window_destroy(GtkWidget *, gpointer)
{
    gtk_main_quit();
}

int main(int argc, char **argv)
{
    help_file_zero_new_buffers();
    setlocale(LC_ALL, "");
    // hh speaks from the calendar's catalog.
    bind_program_catalog(argv[0]);
    gtk_init(&argc, &argv);
    ViewerWindow *viewer = viewer_window_new(argc > 1 ? argv[1] : "");
    g_signal_connect(viewer->window, "destroy", G_CALLBACK(on_window_destroy), NULL);
    gtk_widget_show(viewer->window);
    gtk_main();
    viewer_window_free(viewer);
    return 0;
}
