// The month calendar with its rated colours, and the colour legend below it.
#pragma once

#include <gtk/gtk.h>

// Weekday of the calendar's first column, 0 = Sunday; fixed once at start-up.
extern int week_start;

// A day cell in the calendar area's window coordinates; x1 and y1 are exclusive.
struct DayCell {
    int x0, y0, x1, y1;
};
enum { MAX_MONTH_DAYS = 31 };

// Cells of the last drawing: day d at index d - 1. All zero before the first drawing.
extern DayCell day_cells[MAX_MONTH_DAYS];

enum { RATING_COLOUR_COUNT = 9 };
// Red (-4 and below) through yellow (0) to green (4 and above).
extern const GdkColor rating_colours[RATING_COLOUR_COUNT];

// Index into rating_colours for a rating.
int rating_colour_index(int rating);

// The locale's abbreviated name of weekday (0 = Sunday), as UTF-8; free with g_free.
char *weekday_abbreviation(int weekday);

// Reads GTK's own translation of its week-start key.
void determine_week_start(void);

// The smallest calendar that keeps every weekday name and day number inside its cell in the
// area's font: seven columns, a header and six rows.
void calendar_minimum_size(GtkWidget *area, int *width_px, int *height_px);

struct MonthLayout;
// The layout of the shown month at area's size, computed again only when the month, the
// ratings, the size or the marks' switch has changed since the last call.
const MonthLayout &calendar_layout(GtkWidget *area);
// Makes the next call of calendar_layout compute afresh (the font or the ratings changed).
void invalidate_calendar_layout(void);

// "expose_event" handlers of the calendar and the legend; both report the exposure handled.
gboolean draw_calendar(GtkWidget *area, GdkEventExpose *event, gpointer data);
gboolean draw_legend(GtkWidget *area, GdkEventExpose *event, gpointer data);
