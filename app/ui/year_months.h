// The twelve months of a year for one work and plant, each day in the colour of its one rating
// (the rating that covers most of its daytime, no better than a phase that rules the work out):
// worked out once, drawn alike into the year view and the printed planner.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include "app/moon/day_rating.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"

enum { YEAR_MONTHS = 12, YEAR_MONTH_DAYS = 31 };

struct YearDay {
    bool rated;
    DaySummary summary; // the day's one rating and its reason, when rated
    int moon_event;     // PHASE_NEW_MOON or PHASE_FULL_MOON on the day of one, else -1
    bool event_mark;    // a perigee, apogee, node or eclipse falls on the day
};

// Everything the year view and the printed planner draw.
struct YearData {
    int year;
    int work;  // GardenWork 0..7
    int plant; // position in articles_plant
    int days_in_month[YEAR_MONTHS];
    int week_start;                // weekday of the first column, 0 = Sunday
    int first_column[YEAR_MONTHS]; // column of the 1st under week_start
    bool with_marks;               // each rated day carries the mark of its rating class
    bool colour_blind;             // painted in colour_blind_rating_colours
    YearDay days[YEAR_MONTHS][YEAR_MONTH_DAYS];
    MonthTable tables[YEAR_MONTHS]; // the months the days were rated on, for their tooltips
};

// Rates each day of year for work (0..7) and plant (position in articles_plant) with
// day_summary, the weeks beginning on week_start (0 = Sunday); with_marks on, the usual colours.
void compute_year_data(int year, int work, int plant, int week_start, YearData *out);

// A new moon's dark disc or a full moon's light one with a dark rim (moon_event PHASE_NEW_MOON
// or PHASE_FULL_MOON), centred on (cx, cy) with radius r.
void draw_year_moon_disc(cairo_t *cr, int moon_event, double cx, double cy, double r);

struct YearCell {
    double x0, y0, x1, y1; // x1 and y1 exclusive; all zero for no such day
};

// Draws the twelve months into the box (x, y, w, h): a grid of four columns and three rows when
// the box is wider than high, else three by four; cells that leave room carry the day number,
// a new or full moon's disc, the diamond of a Moon event and, with with_marks, the mark of the
// day's rating class, on its halo when on_paper. Records each day's cell in cells (month index,
// day - 1) when cells is not NULL. Drawing units are the cairo context's.
void draw_year_months(cairo_t *cr, PangoLayout *layout, const YearData *data, double x, double y,
                      double w, double h, YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS],
                      bool on_paper);

// The month (index 0 = January, or -1) and day under (x, y) of cells.
bool year_cell_at(const YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS], double x, double y,
                  int *month_index, int *day);
