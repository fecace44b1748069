// The Moon's phase disc and zodiac sign, the rating marks and today's frame, drawn with cairo
// into the day cells of the calendar.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include "app/ui/calendar_view.h"

// Whether every stretch of a day carries a mark of its rating class, so that the month reads
// without telling the colours apart. On unless the user turns it off.
extern bool show_rating_marks;

// Where a day cell's glyphs go, in the calendar area's window coordinates. A band along every
// edge of the cell stays bare, so the rating colours show there unchanged.
struct DayGlyphLayout {
    bool has_moon; // false when the cell is too small for the disc and the sign
    double disc_cx, disc_cy, disc_r;
    int sign_count; // 1, or 2 when the Moon enters another sign that day
    double sign_size;
    double sign_x[2], sign_y[2]; // top left corners of the sign squares
    double arrow_x, arrow_y, arrow_w, arrow_h;
    bool arrow_down;            // signs stacked beside the number; else side by side below it
    double mark_top, mark_size; // marks above the number; mark_size 0 when they do not fit
};

enum { GLYPH_EDGE_PX = 4, MIN_GLYPH_PX = 8 };

// Lays out a cell of cell_w by cell_h pixels at (cell_x, cell_y) whose day number, centred in
// it, measures number_w by number_h pixels at most; with_marks keeps the band above the
// number for the rating marks.
DayGlyphLayout layout_day_glyphs(int cell_x, int cell_y, int cell_w, int cell_h, int number_w,
                                 int number_h, int sign_count, bool with_marks);

// Layouts of the last drawing, day d at index d - 1 (as day_cells).
extern DayGlyphLayout day_glyphs[MAX_MONTH_DAYS];

// The sign (index 0 Aries .. 11 Pisces) as line art in the square of side size at (x, y).
void draw_sign_glyph(cairo_t *cr, int sign_index, double x, double y, double size);

// Whether day of the shown month is the current local date.
bool day_is_today(int day);

// Measures the widest day number in layout's font, in layout's units.
void measure_day_number(PangoLayout *layout, int *number_w, int *number_h);

// Draws day's Moon and, with with_marks, its rating marks with cr into the cell of cell_w by
// cell_h units at (cell_x, cell_y), whose centred day number measures number_w by number_h
// units at most; the window and the printed page share it. Returns the layout it drew by.
DayGlyphLayout draw_day_moon(cairo_t *cr, int day, int cell_x, int cell_y, int cell_w, int cell_h,
                             int number_w, int number_h, bool with_marks);

// Draws day's Moon, its rating marks and, on today, a frame into the day's cell; the layout
// (the calendar's own) measures the day numbers.
void draw_day_glyphs(GdkDrawable *window, PangoLayout *layout, int day, int cell_x, int cell_y,
                     int cell_w, int cell_h);
