#include "app/ui/moon_glyphs.h"

#include <algorithm>
#include <math.h>
#include <time.h>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/day_moon.h"
#include "app/ui/garden_sky.h"

bool show_rating_marks = true;
DayGlyphLayout day_glyphs[MAX_MONTH_DAYS] = {};

// Space between the day number and a glyph.
static const double NUMBER_GAP_PX = 1.0;
static const double MAX_GLYPH_PX = 32.0;
static const double MAX_MARK_PX = 10.0;
static const double MIN_MARK_PX = 4.0;
static const double MIN_SIGN_STROKE_PX = 1.0;
// The arrow between two signs takes half a sign's extent.
static const double ARROW_SHARE = 0.5;
// Widest day number: two digits.
static const char WIDEST_NUMBER[] = "00";

struct Rgb {
    double r, g, b;
};
// Dark line art is legible on every rating colour, from red through yellow to green.
static const Rgb INK = {0.08, 0.08, 0.1};
static const Rgb MOON_DARK = {0.22, 0.22, 0.28};
static const Rgb MOON_LIT = {1.0, 1.0, 0.9};
static const Rgb TODAY_FRAME = {0.0, 0.0, 0.8};

static void set_colour(cairo_t *cr, const Rgb &c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

DayGlyphLayout layout_day_glyphs(int cell_x, int cell_y, int cell_w, int cell_h, int number_w,
                                 int number_h, int sign_count, bool with_marks)
{
    DayGlyphLayout g = {};
    g.sign_count = std::clamp(sign_count, 1, 2);
    // Sized for two signs on every day, so that all days of a month look alike.
    const int sized_signs = 2;
    const double edge = GLYPH_EDGE_PX;
    const double number_top = (cell_h - number_h) / 2; // as the number is centred
    const double number_bottom = number_top + number_h;

    const double band_h = number_top - edge - NUMBER_GAP_PX;
    g.mark_top = cell_y + edge;
    g.mark_size = std::min(band_h, MAX_MARK_PX);
    if (g.mark_size < MIN_MARK_PX || !with_marks)
        g.mark_size = 0.0;

    // Beside the number: the disc left of it, the sign (two stacked) right of it, all below
    // the marks.
    const double side_w = (cell_w - number_w) / 2.0 - edge - NUMBER_GAP_PX;
    const double side_top = g.mark_size > 0.0 ? edge + g.mark_size + NUMBER_GAP_PX : edge;
    const double inner_h = cell_h - edge - side_top;
    const double side_disc = std::min({side_w, inner_h, MAX_GLYPH_PX});
    const double side_sign =
        std::min({side_w, inner_h / (sized_signs + (sized_signs - 1) * ARROW_SHARE), MAX_GLYPH_PX});
    // Below the number: disc at the left, the sign (two with an arrow) at the right.
    const double below_h = cell_h - edge - number_bottom - NUMBER_GAP_PX;
    const double row_w = cell_w - 2.0 * edge - 2.0 * NUMBER_GAP_PX;
    const double below_size = std::min(
        {below_h, row_w / (1 + sized_signs + (sized_signs - 1) * ARROW_SHARE), MAX_GLYPH_PX});

    const bool beside = std::min(side_disc, side_sign) >= below_size;
    const double disc = beside ? side_disc : below_size;
    const double sign = beside ? side_sign : below_size;
    g.has_moon = std::min(disc, sign) >= MIN_GLYPH_PX;
    if (!g.has_moon)
        return g;

    g.disc_r = disc / 2.0 - 0.5;
    g.sign_size = sign;
    const double arrow = sign * ARROW_SHARE;
    const double right = cell_x + cell_w - edge;
    const double bottom = cell_y + cell_h - edge;
    if (beside) {
        g.disc_cx = cell_x + edge + disc / 2.0;
        const double middle = cell_y + side_top + inner_h / 2.0;
        g.disc_cy = middle;
        const double stack_h = g.sign_count * sign + (g.sign_count - 1) * arrow;
        const double top = middle - stack_h / 2.0;
        g.sign_x[0] = g.sign_x[1] = right - sign;
        g.sign_y[0] = top;
        g.sign_y[1] = top + sign + arrow;
        g.arrow_down = true;
        g.arrow_x = right - sign;
        g.arrow_y = top + sign;
        g.arrow_w = sign;
        g.arrow_h = arrow;
    } else {
        g.disc_cx = cell_x + edge + disc / 2.0;
        g.disc_cy = bottom - disc / 2.0;
        g.sign_y[0] = g.sign_y[1] = bottom - sign;
        g.sign_x[g.sign_count - 1] = right - sign;
        g.sign_x[0] = right - g.sign_count * sign - (g.sign_count - 1) * arrow;
        g.arrow_down = false;
        g.arrow_x = g.sign_x[0] + sign;
        g.arrow_y = bottom - sign;
        g.arrow_w = arrow;
        g.arrow_h = sign;
    }
    return g;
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

// Light on the side the Sun shines on. Seen from the northern hemisphere the right half is lit
// while waxing, the left half while waning; from the southern hemisphere the Moon stands the
// other way up, so the halves change places.
static void draw_disc(cairo_t *cr, const DayGlyphLayout &g, MoonDisc disc, bool from_south)
{
    circle(cr, g.disc_cx, g.disc_cy, g.disc_r);
    set_colour(cr, disc == DISC_FULL ? MOON_LIT : MOON_DARK);
    cairo_fill(cr);
    if (disc == DISC_WAXING || disc == DISC_WANING) {
        cairo_new_path(cr);
        if ((disc == DISC_WAXING) != from_south)
            cairo_arc(cr, g.disc_cx, g.disc_cy, g.disc_r, -M_PI / 2.0, M_PI / 2.0);
        else
            cairo_arc(cr, g.disc_cx, g.disc_cy, g.disc_r, M_PI / 2.0, 3.0 * M_PI / 2.0);
        cairo_close_path(cr);
        set_colour(cr, MOON_LIT);
        cairo_fill(cr);
    }
    circle(cr, g.disc_cx, g.disc_cy, g.disc_r);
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

// One triangle (pointing up for favourable classes, down for unsuccessful ones), two for the
// strongest classes, a bar for neutral.
static void draw_mark(cairo_t *cr, int rating_class_index, double cx, double top, double size)
{
    cairo_new_path(cr);
    const bool up =
        rating_class_index == RATING_MOST_FAVOURABLE || rating_class_index == RATING_FAVOURABLE;
    const bool doubled = rating_class_index == RATING_MOST_FAVOURABLE ||
                         rating_class_index == RATING_MOST_UNSUCCESSFUL;
    if (rating_class_index == RATING_NEUTRAL || rating_class_index < 0) {
        const double bar_h = std::max(1.5, size / 4.0);
        cairo_rectangle(cr, cx - size / 2.0, top + (size - bar_h) / 2.0, size, bar_h);
    } else {
        const int count = doubled ? 2 : 1;
        const double span = count * size + (count - 1);
        for (int i = 0; i < count; i++) {
            const double left = cx - span / 2.0 + i * (size + 1.0);
            const double tip_y = up ? top : top + size;
            const double base_y = up ? top + size : top;
            cairo_move_to(cr, left, base_y);
            cairo_line_to(cr, left + size, base_y);
            cairo_line_to(cr, left + size / 2.0, tip_y);
            cairo_close_path(cr);
        }
    }
    set_colour(cr, INK);
    cairo_fill(cr);
}

static double mark_width(int rating_class_index, double size)
{
    const bool doubled = rating_class_index == RATING_MOST_FAVOURABLE ||
                         rating_class_index == RATING_MOST_UNSUCCESSFUL;
    return doubled ? 2.0 * size + 1.0 : size;
}

static void draw_marks(cairo_t *cr, const DayGlyphLayout &g, int day, int cell_x, int cell_w)
{
    DayStretch stretches[MAX_DAY_STRETCHES];
    const int count = day_rating_stretches(rated_periods, rated_period_count, day, stretches);
    for (int i = 0; i < count; i++) {
        const double left =
            std::max(cell_x + stretches[i].start_frac * cell_w, (double)cell_x + GLYPH_EDGE_PX);
        const double right = std::min(cell_x + stretches[i].end_frac * cell_w,
                                      (double)cell_x + cell_w - GLYPH_EDGE_PX);
        // A stretch too narrow for its mark goes without one.
        if (right - left < mark_width(stretches[i].value, g.mark_size) + 2.0)
            continue;
        draw_mark(cr, stretches[i].value, (left + right) / 2.0, g.mark_top, g.mark_size);
    }
}

bool day_is_today(int day)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    return month_table.year == today.tm_year + 1900 && month_table.month == today.tm_mon + 1 &&
           day == today.tm_mday;
}

// Two pixels wide, one pixel in from the cell's outline.
static void draw_today_frame(cairo_t *cr, int cell_x, int cell_y, int cell_w, int cell_h)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, cell_x + 2.0, cell_y + 2.0, cell_w - 4.0, cell_h - 4.0);
    cairo_set_line_width(cr, 2.0);
    set_colour(cr, TODAY_FRAME);
    cairo_stroke(cr);
}

void measure_day_number(PangoLayout *layout, int *number_w, int *number_h)
{
    pango_layout_set_text(layout, WIDEST_NUMBER, -1);
    pango_layout_get_pixel_size(layout, number_w, number_h);
}

DayGlyphLayout draw_day_moon(cairo_t *cr, int day, int cell_x, int cell_y, int cell_w, int cell_h,
                             int number_w, int number_h, bool with_marks)
{
    DayStretch signs[MAX_DAY_STRETCHES];
    const int sign_count = day_sign_stretches(&month_table, day, signs);
    DayGlyphLayout g = layout_day_glyphs(cell_x, cell_y, cell_w, cell_h, number_w, number_h,
                                         std::min(sign_count, 2), with_marks);
    if (sign_count == 0)
        g.has_moon = false;
    // The caller's line width and colour stay as they were for the rest of its drawing.
    cairo_save(cr);
    if (g.has_moon) {
        draw_disc(cr, g, day_disc(&month_table, day), moon_seen_from_south());
        // Sign changes at most once a day: the Moon stays two days and more in a sign.
        draw_sign_glyph(cr, signs[0].value, g.sign_x[0], g.sign_y[0], g.sign_size);
        if (g.sign_count == 2) {
            draw_arrow(cr, g);
            draw_sign_glyph(cr, signs[sign_count - 1].value, g.sign_x[1], g.sign_y[1], g.sign_size);
        }
    }
    if (with_marks && g.mark_size > 0.0)
        draw_marks(cr, g, day, cell_x, cell_w);
    cairo_restore(cr);
    return g;
}

void draw_day_glyphs(GdkDrawable *window, PangoLayout *layout, int day, int cell_x, int cell_y,
                     int cell_w, int cell_h)
{
    if (day < 1 || day > MAX_MONTH_DAYS)
        return;
    int number_w = 0, number_h = 0;
    measure_day_number(layout, &number_w, &number_h);
    cairo_t *cr = gdk_cairo_create(window);
    day_glyphs[day - 1] = draw_day_moon(cr, day, cell_x, cell_y, cell_w, cell_h, number_w, number_h,
                                        show_rating_marks);
    if (day_is_today(day))
        draw_today_frame(cr, cell_x, cell_y, cell_w, cell_h);
    cairo_destroy(cr);
}
