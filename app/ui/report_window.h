// The month's text report in a window of the calendar's own, for when the desktop has no
// viewer that opens the file: where the file is, its text (read-only), Save and Copy.
#pragma once

#include <gtk/gtk.h>

struct ReportWindow {
    GtkWidget *window;
    GtkWidget *place_label; // where the report file is
    GtkWidget *text_view;
    GtkWidget *save_button;
    GtkWidget *copy_button;
    GtkWidget *close_button;
};

// Builds and shows the window for the report file at path holding text, over parent; it
// destroys itself when closed.
ReportWindow show_report_window(GtkWindow *parent, const char *path, const char *text);
