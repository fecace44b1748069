// The year view: the twelve months of the shown year for the chosen work and plant, each day in
// the colour of its one rating (day_summary), with a legend and a tooltip per day, in a window of
// its own that follows the main window's work, plant and year.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"
#include "app/ui/year_months.h"

struct YearView {
    CalendarModel *model;
    YearView **slot; // where the opener keeps the open view; cleared when it closes
    GtkWidget *window;
    GtkWidget *caption_label; // work, plant and year
    GtkWidget *area;
    GtkWidget *legend_area; // colours, marks, discs and the Moon event's diamond
    GtkWidget *print_button;
    GtkWidget *close_button;
    YearData data;
    YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS]; // of the last drawing, in area's window
};

// The tooltip of day (1-based) of month_index (0 = January) of data: the date, the day's class
// with its reason in one line, the new or full moon of the day with its time, then the
// almanac's element, course and events. Newly allocated; NULL for no such day.
char *year_day_tooltip_text(const YearData *data, int month_index, int day);

// Opens the year view of model over the main window parent, or raises the one that slot holds.
// slot holds the open view until it closes, then NULL.
YearView *open_year_view(GtkWindow *parent, CalendarModel *model, YearView **slot);
