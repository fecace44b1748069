// The Moon's phase disc and zodiac sign, the rating marks and today's frame, drawn with cairo
// from the month's layout into the day cells of the calendar or the printed page.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include "app/ui/month_layout.h"

// The sign (index 0 Aries .. 11 Pisces) as line art in the square of side size at (x, y).
void draw_sign_glyph(cairo_t *cr, int sign_index, double x, double y, double size);

// The mark of rating_class (RatingClass, -1 outside every class) with its box's top left at
// (x, y): one triangle pointing up for favourable, down for unsuccessful, two for the strongest
// classes, a bar for neutral.
void draw_rating_mark(cairo_t *cr, int rating_class, double x, double y, double size);
// The same mark on a white halo of rating_mark_halo(size) around its outline, for paper: it
// keeps its contrast on every rating colour, also printed in grey.
void draw_rating_mark_on_halo(cairo_t *cr, int rating_class, double x, double y, double size);
// How far the halo of a mark of size reaches beyond its outline.
double rating_mark_halo(double size);

// The mark of a day with a perigee, apogee, node or eclipse: a diamond in the square of side
// size at (x, y), in the signs' ink.
void draw_event_mark(cairo_t *cr, double x, double y, double size);

// Measures the widest day number in layout's font, in layout's units.
void measure_day_number(PangoLayout *layout, int *number_w, int *number_h);
// Where the widest day number's digits put ink within its text box, in layout's units.
NumberInk day_number_ink(PangoLayout *layout);
// The x-height of layout's font (the ink of a lower-case x), in layout's units. Pango's font
// metrics hold no x-height, so it is measured from the font's own glyph.
double font_x_height(PangoLayout *layout);

// When the layout names day today, its frame, drawn before the day's number and glyphs, which
// in a small cell come close to the outline.
void draw_today_frame(cairo_t *cr, const MonthLayout &layout, int day);

// Draws day's Moon and its rating marks as layout places them. With cached, each glyph is drawn
// once per size into an image and copied from there (for drawing onto pixels); without, for the
// printed page, lines are drawn directly and the rating marks stand on their halo.
void draw_day_glyphs(cairo_t *cr, const MonthLayout &layout, int day, bool cached);

// The marks of the rating classes of the nine legend colours, in the right half of each of the
// nine segments of seg_w by height at (x, y); on their halo with on_halo (for paper).
void draw_legend_marks(cairo_t *cr, double x, double y, double seg_w, double height, bool on_halo);
