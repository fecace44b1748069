// The month calendar with its rated colours, and the colour legend below it; both follow the
// window's model.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"
#include "app/ui/month_layout.h"

// What a layout was computed for besides the model's notifications (the size, the day that is
// today, and what a caller may have set in the model directly); any difference computes it
// again.
struct CalendarLayoutKey {
    int width, height, month, year, week_start, today;
    bool marks;
    int period_count;
    double month_start;
    bool operator==(const CalendarLayoutKey &o) const
    {
        return width == o.width && height == o.height && month == o.month && year == o.year &&
               week_start == o.week_start && today == o.today && marks == o.marks &&
               period_count == o.period_count && month_start == o.month_start;
    }
};

// The calendar area and the legend of one window, and what the calendar last laid out.
struct CalendarView {
    CalendarModel *model;
    GtkWidget *area;
    GtkWidget *legend_area;
    MonthLayout layout;                // of the last drawing
    CalendarLayoutKey layout_key;      // what layout was computed for
    bool layout_stale;                 // compute the layout afresh at the next call
    PangoFontDescription *number_font; // the day numbers' font, larger in large cells
};

// Builds the calendar area and the legend area for model; they follow its changes. The view
// lives as long as its area.
CalendarView *build_calendar_view(CalendarModel *model);

// The smallest calendar that keeps every weekday name and day number inside its cell in the
// area's font: seven columns, a header and six rows.
void calendar_minimum_size(GtkWidget *area, int *width_px, int *height_px);

// The layout of the shown month at the area's size, computed again only when the model or the
// size has changed since the last call.
const MonthLayout &calendar_layout(CalendarView *view);
