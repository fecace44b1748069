// The year view: the twelve months of the shown year for the chosen work and plant, each day in
// the colour of the rating that covers most of its daytime, in a window of its own that follows
// the main window's work, plant and year.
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
    GtkWidget *print_button;
    GtkWidget *close_button;
    YearData data;
    YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS]; // of the last drawing, in area's window
};

// Opens the year view of model over the main window parent, or raises the one that slot holds.
// slot holds the open view until it closes, then NULL.
YearView *open_year_view(GtkWindow *parent, CalendarModel *model, YearView **slot);
