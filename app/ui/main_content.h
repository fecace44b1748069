// The main window's content between the menu bar and the status bar.
#pragma once

#include <gtk/gtk.h>

// Widgets kept for the life of the window; NULL until the content is built.
extern GtkWidget *month_combo;   // active entry + 1 is the displayed month
extern GtkWidget *year_spin;     // the displayed year, 1900..2200
extern GtkWidget *work_combo;    // entry index is current_work
extern GtkWidget *caption_label; // work and plant above the calendar
extern GtkWidget *calendar_area;
extern GtkWidget *legend_area;

// Builds the content, restoring the saved choices, and returns its top widget.
GtkWidget *build_main_content(void);

// Shows month (0 = January) of year in the month and year boxes and recomputes once; a year
// outside the year box's bounds changes nothing.
void show_month(int month_index, int year);
// Shows the current month, as the "Set current month" button does.
void show_current_month(void);

// Rewrites the caption for the current work and plant and queues the calendar's redraw.
void update_caption(void);
