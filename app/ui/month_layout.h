// Where everything of the month calendar goes: the day cells, and in each cell the day number,
// the rating marks, the Moon's disc, its signs and a slot for one small extra mark. Computed
// once per month, size and font from plain numbers (no widget, no clock), and read alike by the
// window's painter, the printed page and the tooltip.
#pragma once

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/day_moon.h"

enum { MONTH_LAYOUT_DAYS = 31 };

// Where the rating marks of a cell stand.
enum MarkPlace {
    MARKS_NONE,   // switched off
    MARKS_ABOVE,  // in a row above the day number, each under its stretch of the day
    MARKS_BELOW,  // in a row below the day number, each under its stretch of the day
    MARKS_BESIDE, // in a column left of the day number, in the order of the day's stretches
};

// Where a day cell's glyphs go, in the coordinates the cell was given. A band along every
// edge of the cell stays bare wherever there is room, so the rating colours show there
// unchanged.
struct DayGlyphLayout {
    bool has_moon; // false when the cell is too small for the disc
    double disc_cx, disc_cy, disc_r;
    int sign_count; // 1, or 2 when the Moon enters another sign that day; 0 when left out
    double sign_size;
    double sign_x[2], sign_y[2]; // top left corners of the sign squares
    double arrow_x, arrow_y, arrow_w, arrow_h;
    bool arrow_down; // signs stacked; else side by side
    // The marks' band: its top and the marks' size (0 when they are off); a row spans
    // mark_left to mark_right, a column is mark_size (two marks wide) from mark_left.
    MarkPlace mark_place;
    double mark_top, mark_size;
    double mark_left, mark_right, mark_bottom;
    // One small extra mark (lower priority than the rating marks), a square of event_size.
    bool has_event;
    double event_x, event_y, event_size;
    // The smallest a mark of a narrow stretch shrinks to while the band holds all the marks.
    double mark_min;
    // A cell too small for everything around a centred number has the number in its top left
    // corner, its text's box at (number_x, number_y); else the number is centred in the cell.
    bool number_in_corner;
    double number_x, number_y;
};

// GLYPH_EDGE_PX: the bare band along a cell's edges where there is room. MIN_GLYPH_PX: the
// smallest disc that still shows which half is lit. MIN_MARK_PX: the smallest rating mark; a
// mark is read like a letter, and 7 pixels is the height of the smallest character matrix
// (5 x 7) that ISO 9241-3 accepts as legible, about 16 minutes of arc at 40 cm at 96 dpi, the
// least character height of ISO 9241-3 and ANSI/HFES 100.
enum { GLYPH_EDGE_PX = 4, MIN_GLYPH_PX = 8, MIN_MARK_PX = 7 };

// The sizes a cell's glyphs keep to: the largest grow together with the day number, the
// smallest never go below the font's x-height (nor MIN_GLYPH_PX and MIN_MARK_PX).
struct GlyphLimits {
    double max_mark;
    double max_glyph;
    double min_mark;
    double min_glyph; // the disc, the signs and the event mark
};
GlyphLimits glyph_limits(double number_h, double x_height = 0.0);

// Where the digits' ink lies within the day number's text box, in the same units.
struct NumberInk {
    double x, y, w, h;
};

// The smallest cell that shows the number, every glyph and the marks at their least sizes,
// with the number in the corner; for the calendar's minimum size.
void smallest_full_cell(const NumberInk &ink, double x_height, double *cell_w, double *cell_h);

// Lays out a cell of cell_w by cell_h at (cell_x, cell_y) whose day number, centred in it,
// measures number_w by number_h at most, its digits' ink ink within that box. Glyphs keep clear
// of the ink, not of the text's line spacing. When every glyph fits at its least size around
// the centred number, by priority: the number and the marks first (with with_marks they always
// get a place, shrinking as far as needed), then the phase disc, then the signs; else, where the
// cell holds them all with the number in its corner, it is laid out so; else the centred
// layout, where what does not fit shrinks before it is left out, the lowest first.
DayGlyphLayout layout_day_glyphs(int cell_x, int cell_y, int cell_w, int cell_h, int number_w,
                                 int number_h, int sign_count, bool with_marks);
DayGlyphLayout layout_day_glyphs(double cell_x, double cell_y, double cell_w, double cell_h,
                                 double number_w, double number_h, const NumberInk &ink,
                                 int sign_count, bool with_marks, const GlyphLimits &limits);

// A rating mark: its class (RatingClass) and where its box of size by size stands; a doubled
// mark (the strongest classes) is two triangles side by side and twice as wide plus one.
struct PlacedMark {
    int rating_class;
    double x, y, size;
};

// Width of a mark of rating_class at size.
double mark_width(int rating_class, double size);

// Places the marks of a day's rating stretches in the band g gives them, shrinking them until
// they fit; returns their count (one per stretch, none dropped).
int place_day_marks(const DayGlyphLayout &g, double cell_x, double cell_w,
                    const DayStretch *stretches, int count, PlacedMark out[MAX_DAY_STRETCHES]);

// The size a day number is drawn at, as a multiple of the font's: larger cells take larger
// numbers, up to three times.
double day_number_scale(double cell_w, double cell_h, double number_w, double number_h);

// What one layout of the month is computed from.
struct MonthLayoutInput {
    const MonthTable *table;
    const RatedPeriod *periods;
    int period_count;
    int week_start;            // weekday of the first column, 0 = Sunday
    double width, height;      // the whole calendar
    double header_h;           // the weekday names' band above the grid
    double number_w, number_h; // the widest day number as drawn (already scaled)
    bool whole_pixels;         // the window's integer grid; else exact (the printed page)
    bool with_marks;
    int today; // day of the month framed as today, 0 for none
    bool seen_from_south; // the garden lies south of the equator: half discs mirrored
    const MonthAlmanac *almanac; // its days with a Moon event get the extra mark; NULL for none
    NumberInk number_ink;        // of the widest day number; w 0: the whole text box
    double x_height;             // of the day numbers' font; 0 for none known
};

struct CellBox {
    double x, y, w, h;
    int column; // 0 to 6
};

struct MonthLayout {
    int days; // 0 when the table holds no valid month
    int first_column, rows;
    double column_w, row_h, grid_top;
    int today;
    CellBox cells[MONTH_LAYOUT_DAYS];
    DayGlyphLayout glyphs[MONTH_LAYOUT_DAYS];
    MoonDisc discs[MONTH_LAYOUT_DAYS];
    bool seen_from_south;
    int sign_index[MONTH_LAYOUT_DAYS][2];
    int mark_count[MONTH_LAYOUT_DAYS];
    PlacedMark marks[MONTH_LAYOUT_DAYS][MAX_DAY_STRETCHES];
    // A perigee, apogee, node or eclipse on the day, and its cell has room for the extra mark.
    bool event_mark[MONTH_LAYOUT_DAYS];
};

// Lays out the whole month; a pure function of its input.
void layout_month(const MonthLayoutInput &in, MonthLayout *out);
