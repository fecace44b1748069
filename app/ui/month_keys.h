// Month keys of the main window: Page Up the previous month, Page Down the next, Home the
// current one; with Ctrl, Page Up and Page Down wherever the focus is.
#pragma once

#include <gtk/gtk.h>

// Handles the keys in the window that content ends up in. The calendar takes the focus at
// first and when clicked, so the keys work until another control is chosen.
void connect_month_keys(GtkWidget *content, GtkWidget *calendar);

// The month shown after key (a GDK key value) from month_index (0 = January) of year; false
// when key is no month key. Home yields the current month.
bool month_after_key(guint key, int month_index, int year, int *new_month_index, int *new_year);

// Shows the month before (step -1) or after (step 1) the shown one.
void step_shown_month(int step);
