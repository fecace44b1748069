#include "app/ui/month_layout.h"

#include <algorithm>
#include <math.h>
#include <vector>

#include <glib.h>

// Space between the day number and a glyph, and between two marks.
static const double GAP_PX = 1.0;
static const double MARK_GAP_PX = 2.0;
// Marks of this size and more stand above the number; below it they look elsewhere first.
static const double MARK_ABOVE_PX = 4.0;
// No mark is drawn smaller than this while there is any room for one.
static const double SMALLEST_MARK_PX = 2.0;
// Where nothing else fits, the marks keep this much from the cell's outline.
static const double TIGHT_EDGE_PX = 1.0;
// With the number in the corner: the outline is drawn on a cell's first column and row, the next
// cell's on the pixel after its last, so one pixel stays bare on every side.
static const double CORNER_NEAR_EDGE_PX = 2.0, CORNER_FAR_EDGE_PX = 1.0;
static const double CORNER_EDGES_PX = CORNER_NEAR_EDGE_PX + CORNER_FAR_EDGE_PX;
// The arrow between two signs takes half a sign's extent.
static const double ARROW_SHARE = 0.5;
// Sized for two signs on every day, so that all days of a month look alike.
static const int SIZED_SIGNS = 2;
// A sign stack of two: two signs and the arrow between them.
static const double SIGN_STACK_UNITS = SIZED_SIGNS + (SIZED_SIGNS - 1) * ARROW_SHARE;
// Marks and glyphs against the day number's height.
static const double MARK_PER_NUMBER = 10.0 / 17.0;
static const double GLYPH_PER_NUMBER = 1.8;
static const double MIN_MAX_MARK_PX = 10.0;
static const double MIN_MAX_GLYPH_PX = 24.0;
// Day numbers grow once a cell is this many times their height.
static const double NUMBER_ROOM_H = 3.0, NUMBER_ROOM_W = 4.0, MAX_NUMBER_SCALE = 3.0;

namespace
{

struct Box {
    double x0, y0, x1, y1;
    double w() const { return x1 - x0; }
    double h() const { return y1 - y0; }
    bool usable() const { return w() > 0.0 && h() > 0.0; }
};

bool apart(const Box &a, const Box &b)
{
    return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
}

bool is_doubled(int rating_class_index)
{
    return rating_class_index == RATING_MOST_FAVOURABLE ||
           rating_class_index == RATING_MOST_UNSUCCESSFUL;
}

// Cell-relative measures of the day number.
struct NumberBox {
    double left, top, right, bottom;
};

// Step one: the marks' band; never left out while the cell has any room at all.
void place_mark_band(DayGlyphLayout *g, double w, double h, const NumberBox &n, double max_mark)
{
    const double edge = GLYPH_EDGE_PX;
    const double above = std::min(n.top - edge - GAP_PX, max_mark);
    if (above >= MARK_ABOVE_PX) {
        g->mark_place = MARKS_ABOVE;
        g->mark_size = above;
        g->mark_top = edge;
        g->mark_left = edge;
        g->mark_right = w - edge;
        g->mark_bottom = edge + above;
        return;
    }
    // Below the number, or in a column beside it wide enough for a doubled mark.
    const double below = std::min(h - n.bottom - edge - GAP_PX, max_mark);
    const double beside =
        std::min({h - 2.0 * edge, (n.left - edge - GAP_PX - 1.0) / 2.0, max_mark});
    if (std::max(below, beside) >= SMALLEST_MARK_PX + 1.0) {
        if (below >= beside) {
            g->mark_place = MARKS_BELOW;
            g->mark_size = below;
            g->mark_top = n.bottom + GAP_PX;
            g->mark_left = edge;
            g->mark_right = w - edge;
            g->mark_bottom = g->mark_top + below;
        } else {
            g->mark_place = MARKS_BESIDE;
            g->mark_size = beside;
            g->mark_top = edge;
            g->mark_bottom = h - edge;
            g->mark_left = edge;
            g->mark_right = edge + 2.0 * beside + 1.0;
        }
        return;
    }
    // The last room: closer to the outline, then the cell's corner, over the number if need be.
    const double tight_above = n.top - TIGHT_EDGE_PX - GAP_PX;
    const double tight_beside =
        std::min(h - 2.0 * TIGHT_EDGE_PX, (n.left - TIGHT_EDGE_PX - GAP_PX - 1.0) / 2.0);
    if (std::max(tight_above, tight_beside) >= SMALLEST_MARK_PX) {
        const double size = std::min(std::max(tight_above, tight_beside), max_mark);
        if (tight_above >= tight_beside) {
            g->mark_place = MARKS_ABOVE;
            g->mark_top = TIGHT_EDGE_PX;
            g->mark_left = TIGHT_EDGE_PX;
            g->mark_right = w - TIGHT_EDGE_PX;
            g->mark_bottom = TIGHT_EDGE_PX + size;
        } else {
            g->mark_place = MARKS_BESIDE;
            g->mark_top = TIGHT_EDGE_PX;
            g->mark_bottom = h - TIGHT_EDGE_PX;
            g->mark_left = TIGHT_EDGE_PX;
            g->mark_right = TIGHT_EDGE_PX + 2.0 * size + 1.0;
        }
        g->mark_size = size;
        return;
    }
    if (w < 2.0 * (SMALLEST_MARK_PX + TIGHT_EDGE_PX) ||
        h < 2.0 * (SMALLEST_MARK_PX + TIGHT_EDGE_PX))
        return; // no cell to speak of
    const double size = std::max(SMALLEST_MARK_PX, std::min(w, h) / 3.0);
    g->mark_place = MARKS_BESIDE;
    g->mark_size = size;
    g->mark_top = TIGHT_EDGE_PX;
    g->mark_bottom = h - TIGHT_EDGE_PX;
    g->mark_left = TIGHT_EDGE_PX;
    g->mark_right = std::min(w - TIGHT_EDGE_PX, TIGHT_EDGE_PX + 2.0 * size + 1.0);
}

// A disc and a stack of signs, as one arrangement of the cell's free room.
struct Arrangement {
    enum Kind { NONE, SIDES, ROW_BELOW, STACK_RIGHT, ROW_RIGHT } kind = NONE;
    double disc = 0.0, sign = 0.0;
    double size() const { return std::min(disc, sign); }
};

void put_sign_stack(DayGlyphLayout *g, double sign, double x_right, double middle_y)
{
    const double arrow = sign * ARROW_SHARE;
    const double stack_h = g->sign_count * sign + (g->sign_count - 1) * arrow;
    const double top = middle_y - stack_h / 2.0;
    g->sign_x[0] = g->sign_x[1] = x_right - sign;
    g->sign_y[0] = top;
    g->sign_y[1] = top + sign + arrow;
    g->arrow_down = true;
    g->arrow_x = x_right - sign;
    g->arrow_y = top + sign;
    g->arrow_w = sign;
    g->arrow_h = arrow;
}

void put_sign_row(DayGlyphLayout *g, double sign, double x_right, double bottom)
{
    const double arrow = sign * ARROW_SHARE;
    g->sign_y[0] = g->sign_y[1] = bottom - sign;
    g->sign_x[g->sign_count - 1] = x_right - sign;
    g->sign_x[0] = x_right - g->sign_count * sign - (g->sign_count - 1) * arrow;
    g->arrow_down = false;
    g->arrow_x = g->sign_x[0] + sign;
    g->arrow_y = bottom - sign;
    g->arrow_w = arrow;
    g->arrow_h = sign;
}

// Steps two and three: the disc and the signs in the room the number and the marks leave;
// without row_below, never in a row under the number, where the extra mark would go.
void place_moon(DayGlyphLayout *g, double w, double h, const NumberBox &n, int sign_count,
                double max_glyph, bool row_below)
{
    const double edge = GLYPH_EDGE_PX;
    const bool marks_above = g->mark_place == MARKS_ABOVE && g->mark_size > 0.0;
    const bool marks_below = g->mark_place == MARKS_BELOW && g->mark_size > 0.0;
    const bool marks_beside = g->mark_place == MARKS_BESIDE && g->mark_size > 0.0;
    const double top = marks_above ? std::max(edge, g->mark_bottom + GAP_PX) : edge;
    const double bottom = marks_below ? g->mark_top - GAP_PX : h - edge;
    const Box left = {edge, top, n.left - GAP_PX, bottom};
    const Box right = {n.right + GAP_PX, top, w - edge, bottom};
    const Box below = {edge, n.bottom + GAP_PX, w - edge, h - edge};
    const bool left_free = !marks_beside && left.usable();
    const bool below_free = !marks_below && below.usable();

    Arrangement best;
    auto consider = [&](Arrangement::Kind kind, double disc, double sign) {
        Arrangement a;
        a.kind = kind;
        a.disc = std::min(disc, max_glyph);
        a.sign = std::min(sign, max_glyph);
        if (a.size() > best.size())
            best = a;
    };
    if (left_free && right.usable())
        consider(Arrangement::SIDES, std::min(left.w(), left.h()),
                 std::min(right.w(), right.h() / SIGN_STACK_UNITS));
    if (below_free && row_below) {
        const double row = std::min(below.h(), (below.w() - 2.0 * GAP_PX) / (1 + SIGN_STACK_UNITS));
        consider(Arrangement::ROW_BELOW, row, row);
    }
    if (!left_free && right.usable()) {
        const double stack = std::min(right.w(), right.h() / (1 + SIGN_STACK_UNITS));
        const double row = std::min(right.h(), right.w() / (1 + SIGN_STACK_UNITS));
        consider(Arrangement::STACK_RIGHT, stack, stack);
        consider(Arrangement::ROW_RIGHT, row, row);
    }

    if (best.size() >= MIN_GLYPH_PX && sign_count > 0) {
        g->has_moon = true;
        g->sign_count = std::clamp(sign_count, 1, 2);
        g->disc_r = best.disc / 2.0 - 0.5;
        g->sign_size = best.sign;
        switch (best.kind) {
        case Arrangement::SIDES:
            g->disc_cx = edge + best.disc / 2.0;
            g->disc_cy = (left.y0 + left.y1) / 2.0;
            put_sign_stack(g, best.sign, w - edge, (right.y0 + right.y1) / 2.0);
            break;
        case Arrangement::ROW_BELOW:
            g->disc_cx = edge + best.disc / 2.0;
            g->disc_cy = h - edge - best.disc / 2.0;
            put_sign_row(g, best.sign, w - edge, h - edge);
            break;
        case Arrangement::STACK_RIGHT: {
            const double arrow = best.sign * ARROW_SHARE;
            const double stack_h =
                best.disc + g->sign_count * best.sign + (g->sign_count - 1) * arrow + GAP_PX;
            const double stack_top = (right.y0 + right.y1 - stack_h) / 2.0;
            g->disc_cx = right.x1 - best.disc / 2.0;
            g->disc_cy = stack_top + best.disc / 2.0;
            const double signs_h = stack_h - best.disc - GAP_PX;
            put_sign_stack(g, best.sign, right.x1, stack_top + best.disc + GAP_PX + signs_h / 2.0);
            break;
        }
        default: { // ROW_RIGHT
            const double middle = (right.y0 + right.y1) / 2.0;
            g->disc_cx = right.x0 + best.disc / 2.0;
            g->disc_cy = middle;
            put_sign_row(g, best.sign, right.x1, middle + best.sign / 2.0);
            break;
        }
        }
        return;
    }

    // No room for the signs: the disc alone, in the largest free room.
    const Box rooms[] = {left_free ? left : Box{}, right, below_free ? below : Box{}};
    const Box *room = nullptr;
    double disc = 0.0;
    for (const Box &r : rooms) {
        const double size = std::min({r.w(), r.h(), max_glyph});
        if (r.usable() && size > disc) {
            disc = size;
            room = &r;
        }
    }
    if (!room || disc < MIN_GLYPH_PX)
        return;
    g->has_moon = true;
    g->sign_count = 0;
    g->disc_r = disc / 2.0 - 0.5;
    g->disc_cx = (room->x0 + room->x1) / 2.0;
    g->disc_cy = (room->y0 + room->y1) / 2.0;
}

// The extra mark: where it stands clear of everything else, else nowhere.
void place_event(DayGlyphLayout *g, double w, double h, const NumberBox &n, double max_mark)
{
    const double edge = GLYPH_EDGE_PX;
    std::vector<Box> taken = {{n.left, n.top, n.right, n.bottom}};
    if (g->mark_size > 0.0)
        taken.push_back({g->mark_left, g->mark_top, g->mark_right, g->mark_bottom});
    if (g->has_moon)
        taken.push_back({g->disc_cx - g->disc_r - 0.5, g->disc_cy - g->disc_r - 0.5,
                         g->disc_cx + g->disc_r + 0.5, g->disc_cy + g->disc_r + 0.5});
    for (int i = 0; i < g->sign_count; i++)
        taken.push_back(
            {g->sign_x[i], g->sign_y[i], g->sign_x[i] + g->sign_size, g->sign_y[i] + g->sign_size});
    if (g->sign_count == 2)
        taken.push_back({g->arrow_x, g->arrow_y, g->arrow_x + g->arrow_w, g->arrow_y + g->arrow_h});

    const double below_h = h - edge - n.bottom - GAP_PX;
    const double size = std::min(below_h, max_mark);
    // Under the number, in the middle; else in the bottom right corner; else beside the number.
    const double beside = std::min({n.bottom - n.top, max_mark, n.left - edge - GAP_PX});
    const double middle_y = (n.top + n.bottom) / 2.0;
    const Box candidates[] = {
        {(w - size) / 2.0, n.bottom + GAP_PX, (w + size) / 2.0, n.bottom + GAP_PX + size},
        {w - edge - size, h - edge - size, w - edge, h - edge},
        {n.left - GAP_PX - beside, middle_y - beside / 2.0, n.left - GAP_PX,
         middle_y + beside / 2.0},
        {n.right + GAP_PX, middle_y - beside / 2.0, n.right + GAP_PX + beside,
         middle_y + beside / 2.0},
    };
    if (std::max(size, beside) < MARK_ABOVE_PX)
        return;
    for (const Box &c : candidates) {
        bool clear = c.x0 >= edge && c.y0 >= edge && c.x1 <= w - edge && c.y1 <= h - edge &&
                     c.w() >= MARK_ABOVE_PX;
        for (const Box &t : taken)
            clear = clear && apart(c, t);
        if (clear) {
            g->has_event = true;
            g->event_x = c.x0;
            g->event_y = c.y0;
            g->event_size = c.w();
            return;
        }
    }
}

void shift(DayGlyphLayout *g, double dx, double dy)
{
    g->disc_cx += dx;
    g->disc_cy += dy;
    for (int i = 0; i < 2; i++) {
        g->sign_x[i] += dx;
        g->sign_y[i] += dy;
    }
    g->arrow_x += dx;
    g->arrow_y += dy;
    g->mark_top += dy;
    g->mark_bottom += dy;
    g->mark_left += dx;
    g->mark_right += dx;
    g->event_x += dx;
    g->event_y += dy;
    g->number_x += dx;
    g->number_y += dy;
}

// Whether the layout shows everything asked for at no less than its least size.
bool complete(const DayGlyphLayout &g, int sign_count, bool with_marks, const GlyphLimits &limits)
{
    const double eps = 1e-9;
    if (with_marks && g.mark_size < limits.min_mark - eps)
        return false;
    if (!g.has_moon || 2.0 * g.disc_r + 1.0 < limits.min_glyph - eps)
        return false;
    if (sign_count > 0 && (g.sign_count < std::min(sign_count, 2) ||
                           g.sign_size < limits.min_glyph - eps))
        return false;
    return g.has_event && g.event_size >= limits.min_glyph - eps;
}

// The number's box in the top left corner, and the band beside it that holds the event mark.
struct Corner {
    double band_h;   // the number's band: its ink, or a glyph where that is taller
    double event;    // the event mark's size
    double after_x;  // where the room right of the number begins
};

Corner corner_band(const NumberBox &ink, const GlyphLimits &limits)
{
    Corner c;
    c.band_h = std::max(ink.bottom - ink.top, limits.min_glyph);
    c.event = std::clamp(c.band_h, limits.min_glyph, std::max(limits.min_glyph, limits.max_mark));
    c.after_x = CORNER_NEAR_EDGE_PX + (ink.right - ink.left) + 2.0 * GAP_PX;
    return c;
}

void put_corner(DayGlyphLayout *g, const NumberBox &text, const NumberBox &ink, const Corner &c)
{
    g->number_in_corner = true;
    // The text box stands so that its ink begins at the corner's edge.
    g->number_x = CORNER_NEAR_EDGE_PX - (ink.left - text.left);
    g->number_y =
        CORNER_NEAR_EDGE_PX + (c.band_h - (ink.bottom - ink.top)) / 2.0 - (ink.top - text.top);
    g->has_event = true;
    g->event_size = c.event;
    g->event_x = c.after_x;
    g->event_y = CORNER_NEAR_EDGE_PX + (c.band_h - c.event) / 2.0;
}

void put_mark_row(DayGlyphLayout *g, double size, double top, double left, double right)
{
    g->mark_place = MARKS_BELOW;
    g->mark_size = size;
    g->mark_top = top;
    g->mark_bottom = top + size;
    g->mark_left = left;
    g->mark_right = right;
}

// Three bands: the number with the event mark, then the disc and the signs in a row, then the
// marks across the whole cell.
bool corner_in_three_bands(DayGlyphLayout *g, double w, double h, const NumberBox &text,
                           const NumberBox &ink, int sign_count, bool with_marks,
                           const GlyphLimits &limits)
{
    const double near = CORNER_NEAR_EDGE_PX, far = CORNER_FAR_EDGE_PX;
    const double inner_w = w - CORNER_EDGES_PX;
    const Corner c = corner_band(ink, limits);
    if (c.after_x + c.event > w - far)
        return false;
    const double avail = h - CORNER_EDGES_PX - c.band_h - GAP_PX - (with_marks ? GAP_PX : 0.0);
    const double mark =
        with_marks ? std::clamp(avail / 2.0, limits.min_mark, limits.max_mark) : 0.0;
    const double row_units = 1.0 + (sign_count > 0 ? SIGN_STACK_UNITS : 0.0);
    const double glyph = std::min({avail - mark, limits.max_glyph,
                                   (inner_w - 2.0 * GAP_PX) / row_units});
    if (glyph < limits.min_glyph)
        return false;
    *g = DayGlyphLayout{};
    put_corner(g, text, ink, c);
    const double mark_top = h - far - mark;
    const double row_top = near + c.band_h + GAP_PX;
    const double row_mid = with_marks ? (row_top + mark_top - GAP_PX) / 2.0
                                      : (row_top + h - far) / 2.0;
    g->has_moon = true;
    g->disc_r = glyph / 2.0 - 0.5;
    g->disc_cx = near + glyph / 2.0;
    g->disc_cy = row_mid;
    if (sign_count > 0) {
        g->sign_count = std::clamp(sign_count, 1, 2);
        g->sign_size = glyph;
        put_sign_row(g, glyph, w - far, row_mid + glyph / 2.0);
    }
    if (with_marks)
        put_mark_row(g, mark, mark_top, near, w - far);
    return true;
}

// Two bands: the number, the event mark and the disc over the marks, the signs stacked at the
// cell's right.
bool corner_in_two_bands(DayGlyphLayout *g, double w, double h, const NumberBox &text,
                         const NumberBox &ink, int sign_count, bool with_marks,
                         const GlyphLimits &limits)
{
    const double near = CORNER_NEAR_EDGE_PX, far = CORNER_FAR_EDGE_PX;
    const Corner c = corner_band(ink, limits);
    const bool signs = sign_count > 0;
    double sign =
        signs ? std::min(limits.max_glyph, (h - CORNER_EDGES_PX) / SIGN_STACK_UNITS) : 0.0;
    double disc = std::min(c.band_h, limits.max_glyph);
    Corner c_fit = c;
    double rest = w - far - c.after_x - c.event - 2.0 * GAP_PX - (signs ? 2.0 * GAP_PX : 0.0);
    if (disc + sign > rest) { // the extra mark gives way first
        rest += c.event - limits.min_glyph;
        c_fit.event = limits.min_glyph;
    }
    if (disc + sign > rest) {
        if (signs)
            sign = std::min(sign, rest / 2.0);
        disc = std::min(disc, rest - sign);
    }
    const double mark =
        with_marks ? std::min(limits.max_mark, h - CORNER_EDGES_PX - c.band_h - GAP_PX) : 0.0;
    if (disc < limits.min_glyph || (signs && sign < limits.min_glyph) ||
        (with_marks && mark < limits.min_mark))
        return false;
    *g = DayGlyphLayout{};
    put_corner(g, text, ink, c_fit);
    const double signs_left = w - far - sign;
    g->has_moon = true;
    g->disc_r = disc / 2.0 - 0.5;
    g->disc_cx = (signs ? signs_left - 2.0 * GAP_PX : w - far) - disc / 2.0;
    g->disc_cy = near + c.band_h / 2.0;
    if (signs) {
        g->sign_count = std::clamp(sign_count, 1, 2);
        g->sign_size = sign;
        put_sign_stack(g, sign, w - far, (near + h - far) / 2.0);
    }
    if (with_marks)
        put_mark_row(g, mark, h - far - mark, near, signs ? signs_left - GAP_PX : w - far);
    return true;
}

// The number centred in the cell and the glyphs around it.
DayGlyphLayout centred_layout(double w, double h, const NumberBox &ink, int sign_count,
                              bool with_marks, const GlyphLimits &limits, bool row_below)
{
    DayGlyphLayout g = {};
    if (with_marks)
        place_mark_band(&g, w, h, ink, limits.max_mark);
    place_moon(&g, w, h, ink, sign_count, limits.max_glyph, row_below);
    place_event(&g, w, h, ink, limits.max_mark);
    return g;
}

// The centred layout with everything at no less than its least size, as for two signs, so that
// every day of a month is laid out alike; false when the cell has no room for it.
bool centred_in_full(DayGlyphLayout *g, double w, double h, const NumberBox &ink, int sign_count,
                     bool with_marks, const GlyphLimits &limits)
{
    const int sized = sign_count > 0 ? SIZED_SIGNS : 0;
    for (bool row_below : {true, false}) {
        const DayGlyphLayout probe =
            centred_layout(w, h, ink, sized, with_marks, limits, row_below);
        if (!complete(probe, sized, with_marks, limits))
            continue;
        *g = centred_layout(w, h, ink, sign_count, with_marks, limits, row_below);
        // The extra mark's place, clear of two signs, is clear of one too.
        g->has_event = probe.has_event;
        g->event_x = probe.event_x;
        g->event_y = probe.event_y;
        g->event_size = probe.event_size;
        return true;
    }
    return false;
}

DayGlyphLayout layout_cell(double cell_x, double cell_y, double w, double h,
                           const NumberBox &text, const NumberBox &ink, int sign_count,
                           bool with_marks, const GlyphLimits &limits)
{
    // The number stays in the middle while everything fits around it at its least size; else
    // it goes to the corner if that makes room for everything.
    DayGlyphLayout g = {};
    if (!centred_in_full(&g, w, h, ink, sign_count, with_marks, limits) &&
        !corner_in_three_bands(&g, w, h, text, ink, sign_count, with_marks, limits) &&
        !corner_in_two_bands(&g, w, h, text, ink, sign_count, with_marks, limits))
        g = centred_layout(w, h, ink, sign_count, with_marks, limits, true);
    g.mark_min = std::min(limits.min_mark, g.mark_size);
    shift(&g, cell_x, cell_y);
    return g;
}

} // namespace

GlyphLimits glyph_limits(double number_h, double x_height)
{
    GlyphLimits limits;
    limits.min_mark = std::max((double)MIN_MARK_PX, x_height);
    limits.min_glyph = std::max((double)MIN_GLYPH_PX, x_height);
    limits.max_mark = std::max({MIN_MAX_MARK_PX, number_h * MARK_PER_NUMBER, limits.min_mark});
    limits.max_glyph = std::max({MIN_MAX_GLYPH_PX, number_h * GLYPH_PER_NUMBER, limits.min_glyph});
    return limits;
}

void smallest_full_cell(const NumberInk &ink, double x_height, double *cell_w, double *cell_h)
{
    // The two bands of a corner layout at the least sizes, with a doubled mark and a mark side
    // by side under the number.
    const GlyphLimits limits = glyph_limits(ink.h, x_height);
    const Corner c = corner_band({0.0, 0.0, ink.w, ink.h}, limits);
    const double marks_w = CORNER_NEAR_EDGE_PX + 3.0 * limits.min_mark + 1.0 + MARK_GAP_PX;
    const double top_w = c.after_x + limits.min_glyph + 2.0 * GAP_PX + limits.min_glyph;
    *cell_w = std::max(top_w, marks_w) + 2.0 * GAP_PX + limits.min_glyph + CORNER_FAR_EDGE_PX;
    *cell_h = CORNER_EDGES_PX + std::max(c.band_h + GAP_PX + limits.min_mark,
                                         limits.min_glyph * SIGN_STACK_UNITS);
}

static NumberBox box_of(double cell_w, double cell_h, double number_w, double number_h,
                        bool truncate)
{
    double left = (cell_w - number_w) / 2.0, top = (cell_h - number_h) / 2.0;
    if (truncate) { // where the window draws the number: the divisions truncate
        left = (int)(cell_w - number_w) / 2;
        top = (int)(cell_h - number_h) / 2;
    }
    return {left, top, left + number_w, top + number_h};
}

static NumberBox ink_in(const NumberBox &text, const NumberInk &ink)
{
    if (ink.w <= 0.0 || ink.h <= 0.0)
        return text;
    return {text.left + ink.x, text.top + ink.y, text.left + ink.x + ink.w,
            text.top + ink.y + ink.h};
}

DayGlyphLayout layout_day_glyphs(int cell_x, int cell_y, int cell_w, int cell_h, int number_w,
                                 int number_h, int sign_count, bool with_marks)
{
    const NumberBox n = box_of(cell_w, cell_h, number_w, number_h, true);
    return layout_cell(cell_x, cell_y, cell_w, cell_h, n, n, sign_count, with_marks,
                       glyph_limits(number_h));
}

static DayGlyphLayout layout_number_cell(double cell_x, double cell_y, double cell_w,
                                         double cell_h, double number_w, double number_h,
                                         bool truncate, const NumberInk &ink, int sign_count,
                                         bool with_marks, const GlyphLimits &limits)
{
    const NumberBox text = box_of(cell_w, cell_h, number_w, number_h, truncate);
    return layout_cell(cell_x, cell_y, cell_w, cell_h, text, ink_in(text, ink), sign_count,
                       with_marks, limits);
}

DayGlyphLayout layout_day_glyphs(double cell_x, double cell_y, double cell_w, double cell_h,
                                 double number_w, double number_h, const NumberInk &ink,
                                 int sign_count, bool with_marks, const GlyphLimits &limits)
{
    return layout_number_cell(cell_x, cell_y, cell_w, cell_h, number_w, number_h, false, ink,
                              sign_count, with_marks, limits);
}

double mark_width(int rating_class, double size)
{
    return is_doubled(rating_class) ? 2.0 * size + 1.0 : size;
}

int place_day_marks(const DayGlyphLayout &g, double cell_x, double cell_w,
                    const DayStretch *stretches, int count, PlacedMark out[MAX_DAY_STRETCHES])
{
    if (g.mark_size <= 0.0 || g.mark_place == MARKS_NONE)
        return 0;
    count = std::min(count, (int)MAX_DAY_STRETCHES);
    if (g.mark_place == MARKS_BESIDE) {
        // Top to bottom in the day's order, as small as the column needs.
        const double band_h = g.mark_bottom - g.mark_top;
        const double size = std::max(
            SMALLEST_MARK_PX, std::min(g.mark_size, (band_h - (count - 1) * GAP_PX) / count));
        const double stack_h = count * size + (count - 1) * GAP_PX;
        double y = g.mark_top + std::max(0.0, (band_h - stack_h) / 2.0);
        const double column_w = g.mark_right - g.mark_left;
        for (int i = 0; i < count; i++) {
            const double width = mark_width(stretches[i].value, size);
            out[i] = {stretches[i].value, g.mark_left + (column_w - width) / 2.0, y, size};
            y += size + GAP_PX;
        }
        return count;
    }
    // In a row: each mark under its stretch; one too wide for its stretch shrinks, not below the
    // least legible size while the row holds them all, and stands as near to it as the marks of
    // its neighbours let it.
    const double band_left = g.mark_left, band_right = g.mark_right;
    double units = 0.0, extra = (count - 1) * MARK_GAP_PX;
    for (int i = 0; i < count; i++) {
        units += is_doubled(stretches[i].value) ? 2.0 : 1.0;
        extra += is_doubled(stretches[i].value) ? 1.0 : 0.0;
    }
    const double row_fit = std::max(0.0, (band_right - band_left - extra) / units);
    const double floor_size = std::min(std::max(g.mark_min, SMALLEST_MARK_PX + 1.0), row_fit);
    double total = (count - 1) * MARK_GAP_PX;
    double wanted_x[MAX_DAY_STRETCHES];
    for (int i = 0; i < count; i++) {
        const double left = std::max(cell_x + stretches[i].start_frac * cell_w, band_left);
        const double right = std::min(cell_x + stretches[i].end_frac * cell_w, band_right);
        const double room = std::max(right - left - MARK_GAP_PX, 0.0);
        const double fit = is_doubled(stretches[i].value) ? (room - 1.0) / 2.0 : room;
        const double size = std::clamp(fit, std::min(floor_size, g.mark_size), g.mark_size);
        out[i] = {stretches[i].value, 0.0, 0.0, size};
        wanted_x[i] = (left + right) / 2.0;
        total += mark_width(stretches[i].value, size);
    }
    // Marks that together overfill the row shrink alike.
    const bool overfull = total > band_right - band_left;
    for (int i = 0; i < count; i++) {
        if (overfull)
            out[i].size = std::min(out[i].size, row_fit);
        out[i].x = wanted_x[i] - mark_width(out[i].rating_class, out[i].size) / 2.0;
        out[i].y = g.mark_top + (g.mark_size - out[i].size) / 2.0;
    }
    // Each keeps clear of the one before it, then of the one after it and the row's ends.
    double previous_right = band_left - MARK_GAP_PX;
    for (int i = 0; i < count; i++) {
        out[i].x = std::max(out[i].x, previous_right + MARK_GAP_PX);
        previous_right = out[i].x + mark_width(out[i].rating_class, out[i].size);
    }
    double next_left = band_right + MARK_GAP_PX;
    for (int i = count - 1; i >= 0; i--) {
        const double w = mark_width(out[i].rating_class, out[i].size);
        out[i].x = std::max(std::min(out[i].x, next_left - MARK_GAP_PX - w), band_left);
        next_left = out[i].x;
    }
    return count;
}

double day_number_scale(double cell_w, double cell_h, double number_w, double number_h)
{
    if (number_w <= 0.0 || number_h <= 0.0)
        return 1.0;
    const double scale =
        std::min(cell_h / (number_h * NUMBER_ROOM_H), cell_w / (number_w * NUMBER_ROOM_W));
    return std::clamp(scale, 1.0, MAX_NUMBER_SCALE);
}

void layout_month(const MonthLayoutInput &in, MonthLayout *out)
{
    *out = MonthLayout{};
    const MonthTable *table = in.table;
    if (!table || !g_date_valid_dmy(1, (GDateMonth)table->month, (GDateYear)table->year))
        return;
    const int n = std::clamp(table->days_in_month, 0, (int)MONTH_LAYOUT_DAYS);
    GDate *first = g_date_new_dmy(1, (GDateMonth)table->month, (GDateYear)table->year);
    const int wd = g_date_get_weekday(first) % 7; // GLib counts Monday 1 .. Sunday 7
    g_date_free(first);
    out->days = n;
    out->first_column = ((wd - in.week_start) % 7 + 7) % 7;
    out->rows = std::max(1, (out->first_column + n + 6) / 7);
    out->today = in.today >= 1 && in.today <= n ? in.today : 0;
    out->seen_from_south = in.seen_from_south;
    if (in.whole_pixels) {
        // The window's grid: integer columns and rows, the grid ending at the bottom edge.
        out->column_w = (int)in.width / 7;
        out->row_h = std::max(0, ((int)in.height - (int)in.header_h - 2) / out->rows);
        out->grid_top = (int)in.height - out->rows * (int)out->row_h;
    } else {
        out->column_w = in.width / 7.0;
        out->row_h = (in.height - in.header_h) / out->rows;
        out->grid_top = in.header_h;
    }
    const GlyphLimits limits = glyph_limits(in.number_h, in.x_height);
    const MonthAlmanac *almanac = almanac_matches_table(in.almanac, table) ? in.almanac : NULL;
    int c = out->first_column, row = 0;
    for (int d = 1; d <= n; d++) {
        if (c > 6) {
            c = 0;
            row++;
        }
        const int i = d - 1;
        CellBox &cell = out->cells[i];
        cell = {c * out->column_w, out->grid_top + row * out->row_h, out->column_w, out->row_h, c};
        DayStretch stretches[MAX_DAY_STRETCHES];
        const int signs = day_sign_stretches(table, d, stretches);
        // The Moon changes sign at most once a day: it stays two days and more in a sign.
        out->sign_index[i][0] = signs > 0 ? stretches[0].value : -1;
        out->sign_index[i][1] = signs > 0 ? stretches[signs - 1].value : -1;
        out->discs[i] = day_disc(table, d);
        // The window's cells and number are whole pixels, its number drawn where the divisions
        // truncate.
        const double number_w = in.whole_pixels ? (int)in.number_w : in.number_w;
        const double number_h = in.whole_pixels ? (int)in.number_h : in.number_h;
        out->glyphs[i] = layout_number_cell(cell.x, cell.y, cell.w, cell.h, number_w, number_h,
                                            in.whole_pixels, in.number_ink, std::min(signs, 2),
                                            in.with_marks, limits);
        if (signs == 0) {
            out->glyphs[i].sign_count = 0;
            out->glyphs[i].has_moon = false;
        }
        const int rated = day_rating_stretches(in.periods, in.period_count, d, stretches);
        out->mark_count[i] = in.with_marks ? place_day_marks(out->glyphs[i], cell.x, cell.w,
                                                             stretches, rated, out->marks[i])
                                           : 0;
        out->event_mark[i] = out->glyphs[i].has_event && almanac && almanac_day_has_mark(almanac, d);
        c++;
    }
}
