// The year view: the twelve months of the shown year for the chosen work and plant, each day in
// the colour of the rating that covers most of its daytime, in a window of its own that follows
// the main window's work, plant and year.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include "app/moon/ratings.h"

enum { YEAR_MONTHS = 12, YEAR_MONTH_DAYS = 31 };

struct YearDay {
    bool rated;
    Rating rating;  // the daytime's rating when rated
    int moon_event; // PHASE_NEW_MOON or PHASE_FULL_MOON on the day of one, else -1
};

// Everything the year view and the printed planner draw.
struct YearData {
    int year;
    int days_in_month[YEAR_MONTHS];
    int first_column[YEAR_MONTHS]; // column of the 1st under week_start
    YearDay days[YEAR_MONTHS][YEAR_MONTH_DAYS];
};

// Rates each day of year for work (0..7) and plant (position in articles_plant).
void compute_year_data(int year, int work, int plant, YearData *out);

struct YearCell {
    double x0, y0, x1, y1; // x1 and y1 exclusive; all zero for no such day
};

// Draws the twelve months into the box (x, y, w, h): a grid of four columns and three rows when
// the box is wider than high, else three by four; cells that leave room carry the day number,
// a new or full moon's disc and, while the month view shows marks, the mark of the day's rating
// class. Records each day's cell in cells (month index, day - 1) when cells is not NULL.
// Drawing units are the cairo context's.
void draw_year_months(cairo_t *cr, PangoLayout *layout, const YearData *data, double x, double y,
                      double w, double h, YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS]);

struct YearView {
    GtkWidget *window;
    GtkWidget *caption_label; // work, plant and year
    GtkWidget *area;
    GtkWidget *print_button;
    GtkWidget *close_button;
    YearData data;
    YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS]; // of the last drawing, in area's window
};

// The open year view, NULL when none is open.
extern YearView *year_view;

// Opens the year view over the main window parent, or raises it when it is open.
YearView *open_year_view(GtkWindow *parent);

// The month (index 0 = January, or -1) and day under (x, y) of cells.
bool year_cell_at(const YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS], double x, double y,
                  int *month_index, int *day);
