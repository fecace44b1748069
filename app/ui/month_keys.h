// Month keys of the main window: Page Up the previous month, Page Down the next, Home the
// current one; with Ctrl, Page Up and Page Down wherever the focus is. In the focused calendar
// the arrow keys move the selected day, across the month's edges too, and Home and End select
// the month's first and last day; Ctrl+Home shows today wherever the focus is.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

// Handles the keys in the window that content ends up in, changing model's month. The calendar
// takes the focus at first and when clicked, so the keys work until another control is chosen.
void connect_month_keys(GtkWidget *content, GtkWidget *calendar, CalendarModel *model);

// The month shown after key (a GDK key value) from month_index (0 = January) of year; false
// when key is no month key. Home yields the current month.
bool month_after_key(guint key, int month_index, int year, int *new_month_index, int *new_year);

// A date: month_index 0 = January, day 1-based.
struct CalendarDate {
    int day, month_index, year;
};
// The date selected after key (a GDK key value) in the focused calendar from the selected date
// from; false when key moves no selected day. The result may lie outside YEAR_MIN..YEAR_MAX.
bool selection_after_key(guint key, CalendarDate from, CalendarDate *to);
