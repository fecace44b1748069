// Month keys of the main window: Page Up the previous month, Page Down the next, Home the
// current one; with Ctrl, Page Up and Page Down wherever the focus is.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

// Handles the keys in the window that content ends up in, changing model's month. The calendar
// takes the focus at first and when clicked, so the keys work until another control is chosen.
void connect_month_keys(GtkWidget *content, GtkWidget *calendar, CalendarModel *model);

// The month shown after key (a GDK key value) from month_index (0 = January) of year; false
// when key is no month key. Home yields the current month.
bool month_after_key(guint key, int month_index, int year, int *new_month_index, int *new_year);
