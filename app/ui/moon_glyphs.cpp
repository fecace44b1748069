#include "app/ui/moon_glyphs.h"

#include <algorithm>
#include <map>
#include <math.h>
#include <time.h>
#include <tuple>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/day_moon.h"
#include "app/ui/rating_colours.h"

static const double MIN_SIGN_STROKE_PX = 1.0;
// Widest day number: two digits.
static const char WIDEST_NUMBER[] = "00";
// Images kept of drawn glyphs before the store starts afresh.
static const size_t MAX_CACHED_GLYPHS = 2048;
// Positions and sizes of cached glyphs are kept to a quarter of a pixel.
static const double CACHE_STEPS_PER_PX = 4.0;

struct Rgb {
    double r, g, b;
};
// Dark line art is legible on every rating colour, from red through yellow to green.
static const Rgb INK = {0.08, 0.08, 0.1};
static const Rgb MOON_DARK = {0.22, 0.22, 0.28};
static const Rgb MOON_LIT = {1.0, 1.0, 0.9};
static const Rgb TODAY_FRAME = {0.0, 0.0, 0.8};
// A grey printer may turn the darker rating colours into greys on which the dark marks barely
// show: on paper each mark stands on a white halo, a share of its size wide but never thinner
// than MIN_HALO, so that its ink meets white (18:1) whatever colour the cell has.
static const Rgb HALO = {1.0, 1.0, 1.0};
static const double HALO_SHARE = 0.25, MIN_HALO = 0.5;

static void set_colour(cairo_t *cr, const Rgb &c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

static void circle(cairo_t *cr, double cx, double cy, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0.0, 2.0 * M_PI);
}

// Paths of the twelve signs in the unit square, drawn as strokes.
static void sign_path(cairo_t *cr, int sign_index)
{
    switch (sign_index) {
    case 0: // Aries: two horns curling out of one stem
        cairo_move_to(cr, 0.12, 0.42);
        cairo_curve_to(cr, 0.02, 0.08, 0.45, -0.02, 0.5, 0.45);
        cairo_move_to(cr, 0.88, 0.42);
        cairo_curve_to(cr, 0.98, 0.08, 0.55, -0.02, 0.5, 0.45);
        cairo_line_to(cr, 0.5, 0.95);
        break;
    case 1: // Taurus: a circle under horns
        circle(cr, 0.5, 0.64, 0.27);
        cairo_move_to(cr, 0.1, 0.08);
        cairo_curve_to(cr, 0.2, 0.45, 0.8, 0.45, 0.9, 0.08);
        break;
    case 2: // Gemini: two pillars between two bows
        cairo_move_to(cr, 0.15, 0.1);
        cairo_curve_to(cr, 0.4, 0.24, 0.6, 0.24, 0.85, 0.1);
        cairo_move_to(cr, 0.15, 0.9);
        cairo_curve_to(cr, 0.4, 0.76, 0.6, 0.76, 0.85, 0.9);
        cairo_move_to(cr, 0.36, 0.19);
        cairo_line_to(cr, 0.36, 0.81);
        cairo_move_to(cr, 0.64, 0.19);
        cairo_line_to(cr, 0.64, 0.81);
        break;
    case 3: // Cancer: two curled claws
        circle(cr, 0.27, 0.37, 0.13);
        cairo_move_to(cr, 0.27, 0.24);
        cairo_curve_to(cr, 0.5, 0.1, 0.8, 0.14, 0.93, 0.3);
        circle(cr, 0.73, 0.63, 0.13);
        cairo_move_to(cr, 0.73, 0.76);
        cairo_curve_to(cr, 0.5, 0.9, 0.2, 0.86, 0.07, 0.7);
        break;
    case 4: // Leo: a small circle and the mane's sweep
        circle(cr, 0.24, 0.68, 0.14);
        cairo_move_to(cr, 0.36, 0.6);
        cairo_curve_to(cr, 0.2, 0.25, 0.45, 0.04, 0.62, 0.1);
        cairo_curve_to(cr, 0.86, 0.2, 0.6, 0.55, 0.62, 0.75);
        cairo_curve_to(cr, 0.64, 0.95, 0.86, 0.93, 0.92, 0.8);
        break;
    case 5: // Virgo: an m whose last leg is crossed by a loop
    case 7: // Scorpio: an m whose last leg ends in an arrow
        cairo_move_to(cr, 0.08, 0.2);
        cairo_line_to(cr, 0.08, 0.85);
        cairo_move_to(cr, 0.08, 0.36);
        cairo_curve_to(cr, 0.12, 0.14, 0.3, 0.14, 0.3, 0.36);
        cairo_line_to(cr, 0.3, 0.85);
        cairo_move_to(cr, 0.3, 0.36);
        cairo_curve_to(cr, 0.34, 0.14, 0.52, 0.14, 0.52, 0.36);
        if (sign_index == 5) {
            cairo_line_to(cr, 0.52, 0.85);
            cairo_move_to(cr, 0.52, 0.62);
            cairo_curve_to(cr, 0.72, 0.28, 0.98, 0.45, 0.8, 0.66);
            cairo_curve_to(cr, 0.7, 0.8, 0.56, 0.86, 0.45, 0.97);
        } else {
            cairo_line_to(cr, 0.52, 0.74);
            cairo_curve_to(cr, 0.52, 0.9, 0.66, 0.92, 0.9, 0.74);
            cairo_move_to(cr, 0.72, 0.7);
            cairo_line_to(cr, 0.9, 0.74);
            cairo_line_to(cr, 0.86, 0.92);
        }
        break;
    case 6: // Libra: the scales' beam over a line
        cairo_move_to(cr, 0.1, 0.85);
        cairo_line_to(cr, 0.9, 0.85);
        cairo_move_to(cr, 0.1, 0.65);
        cairo_line_to(cr, 0.32, 0.65);
        cairo_curve_to(cr, 0.16, 0.42, 0.34, 0.18, 0.5, 0.18);
        cairo_curve_to(cr, 0.66, 0.18, 0.84, 0.42, 0.68, 0.65);
        cairo_line_to(cr, 0.9, 0.65);
        break;
    case 8: // Sagittarius: an arrow with a cross-bar
        cairo_move_to(cr, 0.12, 0.88);
        cairo_line_to(cr, 0.88, 0.12);
        cairo_move_to(cr, 0.48, 0.12);
        cairo_line_to(cr, 0.88, 0.12);
        cairo_line_to(cr, 0.88, 0.52);
        cairo_move_to(cr, 0.28, 0.44);
        cairo_line_to(cr, 0.56, 0.72);
        break;
    case 9: // Capricorn: a v running into a loop and a tail
        cairo_move_to(cr, 0.06, 0.24);
        cairo_curve_to(cr, 0.18, 0.18, 0.24, 0.5, 0.27, 0.82);
        cairo_curve_to(cr, 0.31, 0.45, 0.4, 0.18, 0.5, 0.28);
        cairo_curve_to(cr, 0.58, 0.38, 0.55, 0.72, 0.62, 0.84);
        circle(cr, 0.76, 0.7, 0.14);
        cairo_move_to(cr, 0.62, 0.84);
        cairo_curve_to(cr, 0.6, 0.98, 0.42, 0.98, 0.36, 0.9);
        break;
    case 10: // Aquarius: two waves
        for (double y : {0.38, 0.66}) {
            cairo_move_to(cr, 0.08, y + 0.08);
            cairo_line_to(cr, 0.29, y - 0.08);
            cairo_line_to(cr, 0.5, y + 0.08);
            cairo_line_to(cr, 0.71, y - 0.08);
            cairo_line_to(cr, 0.92, y + 0.08);
        }
        break;
    case 11: // Pisces: two arcs back to back, tied by a bar
        cairo_move_to(cr, 0.14, 0.08);
        cairo_curve_to(cr, 0.42, 0.3, 0.42, 0.7, 0.14, 0.92);
        cairo_move_to(cr, 0.86, 0.08);
        cairo_curve_to(cr, 0.58, 0.3, 0.58, 0.7, 0.86, 0.92);
        cairo_move_to(cr, 0.18, 0.5);
        cairo_line_to(cr, 0.82, 0.5);
        break;
    default:
        break;
    }
}

void draw_sign_glyph(cairo_t *cr, int sign_index, double x, double y, double size)
{
    if (size <= 0.0)
        return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, size, size);
    cairo_new_path(cr);
    sign_path(cr, sign_index);
    cairo_set_line_width(cr, std::max(0.1, MIN_SIGN_STROKE_PX / size));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_colour(cr, INK);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Light on the side the Sun shines on, as seen from the northern hemisphere: the right half
// while waxing, the left half while waning. Centred at (r + 1, r + 1). From the southern
// hemisphere the Moon stands the other way up: its waxing half disc is the northern waning one.
static void draw_disc(cairo_t *cr, int disc, double r)
{
    const double c = r + 1.0;
    circle(cr, c, c, r);
    set_colour(cr, disc == DISC_FULL ? MOON_LIT : MOON_DARK);
    cairo_fill(cr);
    if (disc == DISC_WAXING || disc == DISC_WANING) {
        cairo_new_path(cr);
        if (disc == DISC_WAXING)
            cairo_arc(cr, c, c, r, -M_PI / 2.0, M_PI / 2.0);
        else
            cairo_arc(cr, c, c, r, M_PI / 2.0, 3.0 * M_PI / 2.0);
        cairo_close_path(cr);
        set_colour(cr, MOON_LIT);
        cairo_fill(cr);
    }
    circle(cr, c, c, r);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, INK);
    cairo_stroke(cr);
}

static void draw_arrow(cairo_t *cr, const DayGlyphLayout &g)
{
    const double head = std::min(g.arrow_w, g.arrow_h) * 0.45;
    cairo_new_path(cr);
    if (g.arrow_down) {
        const double cx = g.arrow_x + g.arrow_w / 2.0, y1 = g.arrow_y + g.arrow_h;
        cairo_move_to(cr, cx, g.arrow_y);
        cairo_line_to(cr, cx, y1);
        cairo_move_to(cr, cx - head, y1 - head);
        cairo_line_to(cr, cx, y1);
        cairo_line_to(cr, cx + head, y1 - head);
    } else {
        const double cy = g.arrow_y + g.arrow_h / 2.0, x1 = g.arrow_x + g.arrow_w;
        cairo_move_to(cr, g.arrow_x, cy);
        cairo_line_to(cr, x1, cy);
        cairo_move_to(cr, x1 - head, cy - head);
        cairo_line_to(cr, x1, cy);
        cairo_line_to(cr, x1 - head, cy + head);
    }
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, INK);
    cairo_stroke(cr);
}

// Adds the outline of the mark of rating_class_index to cr's path.
static void rating_mark_path(cairo_t *cr, int rating_class_index, double x, double top, double size)
{
    const bool up =
        rating_class_index == RATING_MOST_FAVOURABLE || rating_class_index == RATING_FAVOURABLE;
    if (rating_class_index == RATING_NEUTRAL || rating_class_index < 0) {
        const double bar_h = std::max(1.5, size / 4.0);
        cairo_rectangle(cr, x, top + (size - bar_h) / 2.0, size, bar_h);
        return;
    }
    const int count = mark_width(rating_class_index, size) > size ? 2 : 1;
    for (int i = 0; i < count; i++) {
        const double left = x + i * (size + 1.0);
        const double tip_y = up ? top : top + size;
        const double base_y = up ? top + size : top;
        cairo_move_to(cr, left, base_y);
        cairo_line_to(cr, left + size, base_y);
        cairo_line_to(cr, left + size / 2.0, tip_y);
        cairo_close_path(cr);
    }
}

void draw_rating_mark(cairo_t *cr, int rating_class_index, double x, double top, double size)
{
    cairo_new_path(cr);
    rating_mark_path(cr, rating_class_index, x, top, size);
    set_colour(cr, INK);
    cairo_fill(cr);
}

// The halo alone: the mark's outline widened in white.
static void draw_rating_mark_halo(cairo_t *cr, int rating_class_index, double x, double top,
                                  double size)
{
    cairo_save(cr);
    cairo_new_path(cr);
    rating_mark_path(cr, rating_class_index, x, top, size);
    cairo_set_line_width(cr, 2.0 * rating_mark_halo(size));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_colour(cr, HALO);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void draw_rating_mark_on_halo(cairo_t *cr, int rating_class_index, double x, double top,
                              double size)
{
    draw_rating_mark_halo(cr, rating_class_index, x, top, size);
    draw_rating_mark(cr, rating_class_index, x, top, size);
}

double rating_mark_halo(double size)
{
    return std::max(MIN_HALO, size * HALO_SHARE);
}

namespace
{

enum GlyphKind { GLYPH_SIGN, GLYPH_DISC, GLYPH_MARK };

// One drawn glyph: what, its size, and where within a pixel it starts.
typedef std::tuple<int, int, long, long, long> GlyphKey;

std::map<GlyphKey, cairo_surface_t *> &glyph_images()
{
    static std::map<GlyphKey, cairo_surface_t *> images;
    return images;
}

long steps(double px)
{
    return lround(px * CACHE_STEPS_PER_PX);
}

// Draws glyph kind of value and size with its box's top left at the origin.
void draw_glyph_at_origin(cairo_t *cr, int kind, int value, double size)
{
    switch (kind) {
    case GLYPH_SIGN:
        draw_sign_glyph(cr, value, 0.0, 0.0, size);
        break;
    case GLYPH_DISC:
        draw_disc(cr, value, size);
        break;
    default:
        draw_rating_mark(cr, value, 0.0, 0.0, size);
        break;
    }
}

// Extent of a glyph's box from its top left: a disc of radius size reaches past its circle by
// the line's half width.
double glyph_extent(int kind, int value, double size)
{
    switch (kind) {
    case GLYPH_DISC:
        return 2.0 * size + 2.0;
    case GLYPH_MARK:
        return mark_width(value, size);
    default:
        return size;
    }
}

// Draws the glyph with its box's top left at (x, y); with cached, copies it from an image
// drawn once for this size and position within the pixel.
void paint_glyph(cairo_t *cr, bool cached, int kind, int value, double x, double y, double size)
{
    if (size <= 0.0)
        return;
    if (!cached) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        draw_glyph_at_origin(cr, kind, value, size);
        cairo_restore(cr);
        return;
    }
    const double x0 = floor(x), y0 = floor(y);
    const long fx = steps(x - x0), fy = steps(y - y0), size_steps = steps(size);
    const GlyphKey key(kind, value, size_steps, fx, fy);
    std::map<GlyphKey, cairo_surface_t *> &images = glyph_images();
    auto found = images.find(key);
    cairo_surface_t *image = NULL;
    if (found != images.end()) {
        image = found->second;
    } else {
        if (images.size() >= MAX_CACHED_GLYPHS) {
            for (auto &entry : images)
                cairo_surface_destroy(entry.second);
            images.clear();
        }
        const double exact = size_steps / CACHE_STEPS_PER_PX;
        const int extent = (int)ceil(glyph_extent(kind, value, exact)) + 3;
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extent, extent);
        cairo_t *image_cr = cairo_create(image);
        cairo_translate(image_cr, fx / CACHE_STEPS_PER_PX, fy / CACHE_STEPS_PER_PX);
        draw_glyph_at_origin(image_cr, kind, value, exact);
        cairo_destroy(image_cr);
        images[key] = image;
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, image, x0, y0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Two pixels wide, one pixel in from the cell's outline.
void stroke_today_frame(cairo_t *cr, const CellBox &cell)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, cell.x + 2.0, cell.y + 2.0, cell.w - 4.0, cell.h - 4.0);
    cairo_set_line_width(cr, 2.0);
    set_colour(cr, TODAY_FRAME);
    cairo_stroke(cr);
}

} // namespace

// The mark of a day with a perigee, apogee, node or eclipse: a diamond, unlike the rating
// marks' triangles and bar, in the signs' ink.
void draw_event_mark(cairo_t *cr, double x, double y, double size)
{
    const double r = size / 2.0, cx = x + r, cy = y + r;
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx + r, cy);
    cairo_line_to(cr, cx, cy + r);
    cairo_line_to(cr, cx - r, cy);
    cairo_close_path(cr);
    set_colour(cr, INK);
    cairo_fill(cr);
}

void measure_day_number(PangoLayout *layout, int *number_w, int *number_h)
{
    pango_layout_set_text(layout, WIDEST_NUMBER, -1);
    pango_layout_get_pixel_size(layout, number_w, number_h);
}

static PangoRectangle ink_of(PangoLayout *layout, const char *text)
{
    PangoRectangle ink;
    pango_layout_set_text(layout, text, -1);
    pango_layout_get_extents(layout, &ink, NULL);
    return ink;
}

NumberInk day_number_ink(PangoLayout *layout)
{
    const PangoRectangle ink = ink_of(layout, WIDEST_NUMBER);
    const double scale = PANGO_SCALE;
    return {ink.x / scale, ink.y / scale, ink.width / scale, ink.height / scale};
}

double font_x_height(PangoLayout *layout)
{
    return (double)ink_of(layout, "x").height / PANGO_SCALE;
}

void draw_today_frame(cairo_t *cr, const MonthLayout &layout, int day)
{
    if (day < 1 || day > layout.days || layout.today != day)
        return;
    cairo_save(cr);
    stroke_today_frame(cr, layout.cells[day - 1]);
    cairo_restore(cr);
}

void draw_day_glyphs(cairo_t *cr, const MonthLayout &layout, int day, bool cached)
{
    if (day < 1 || day > layout.days)
        return;
    const int i = day - 1;
    const DayGlyphLayout &g = layout.glyphs[i];
    // The caller's line width and colour stay as they were for the rest of its drawing.
    cairo_save(cr);
    if (g.has_moon) {
        MoonDisc disc = layout.discs[i];
        if (layout.seen_from_south && (disc == DISC_WAXING || disc == DISC_WANING))
            disc = disc == DISC_WAXING ? DISC_WANING : DISC_WAXING;
        paint_glyph(cr, cached, GLYPH_DISC, disc, g.disc_cx - g.disc_r - 1.0,
                    g.disc_cy - g.disc_r - 1.0, g.disc_r);
        if (g.sign_count >= 1)
            paint_glyph(cr, cached, GLYPH_SIGN, layout.sign_index[i][0], g.sign_x[0], g.sign_y[0],
                        g.sign_size);
        if (g.sign_count == 2) {
            draw_arrow(cr, g);
            paint_glyph(cr, cached, GLYPH_SIGN, layout.sign_index[i][1], g.sign_x[1], g.sign_y[1],
                        g.sign_size);
        }
    }
    // On paper every halo first, so that none covers a neighbouring mark.
    for (int m = 0; m < layout.mark_count[i] && !cached; m++) {
        const PlacedMark &mark = layout.marks[i][m];
        draw_rating_mark_halo(cr, mark.rating_class, mark.x, mark.y, mark.size);
    }
    for (int m = 0; m < layout.mark_count[i]; m++) {
        const PlacedMark &mark = layout.marks[i][m];
        paint_glyph(cr, cached, GLYPH_MARK, mark.rating_class, mark.x, mark.y, mark.size);
    }
    if (layout.event_mark[i])
        draw_event_mark(cr, g.event_x, g.event_y, g.event_size);
    cairo_restore(cr);
}

void draw_legend_marks(cairo_t *cr, double x, double y, double seg_w, double height, bool on_halo)
{
    // Room for a doubled mark in the right half of a segment, clear of its middle and ends.
    const double room = seg_w / 2.0 - 4.0;
    const double size = std::max(2.0, std::min(height - 6.0, (room - 1.0) / 2.0));
    cairo_save(cr);
    for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
        const int cls = rating_class((Rating)(i - 4));
        const double w = mark_width(cls, size);
        const double left = x + i * seg_w + seg_w / 2.0 + 2.0 + (room - w) / 2.0;
        if (on_halo)
            draw_rating_mark_on_halo(cr, cls, left, y + (height - size) / 2.0, size);
        else
            draw_rating_mark(cr, cls, left, y + (height - size) / 2.0, size);
    }
    cairo_restore(cr);
}
