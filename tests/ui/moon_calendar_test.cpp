// The Moon in the calendar: phase discs, sign glyphs, rating marks, today's frame, the day
// tooltips and the month keys, on the real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <math.h>
#include <stdio.h>
#include <string>
#include <time.h>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_moon.h"
#include "app/ui/day_tooltip.h"
#include "app/ui/main_content.h"
#include "app/ui/month_keys.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/subtab_plant.h"
#include "tests/ui/ui_fixture.h"

namespace
{

const Rgb RATING_RGB[9] = {
    {0xFF, 0x00, 0x00}, {0xFF, 0x6E, 0x00}, {0xFF, 0x96, 0x00},
    {0xFF, 0xC8, 0x00}, {0xFF, 0xFF, 0x00}, {0xE1, 0xFF, 0x00},
    {0xB4, 0xFF, 0x00}, {0x78, 0xFF, 0x00}, {0x00, 0xFF, 0x00},
};
const Rgb TODAY_BLUE = {0x00, 0x00, 0xCC};

Rgb colour_for(int rating)
{
    return RATING_RGB[rating < -4 ? 0 : rating > 4 ? 8 : rating + 4];
}

bool rating_at(double t, int *rating)
{
    for (int i = 0; i < model->rated_period_count; i++) {
        if (model->rated_periods[i].start <= t && t < model->rated_periods[i].end) {
            *rating = model->rated_periods[i].rating;
            return true;
        }
    }
    return false;
}

std::string ini_text(int work, long date)
{
    return "[Common]\ncur_plant_date=" + std::to_string(date) +
           "\ncur_plant_work=" + std::to_string(work) + "\ncur_plant_plant=0\ncur_plant_filtr=0\n";
}

bool is_dark(const Rgb &c)
{
    return std::max({c.r, c.g, c.b}) < 110;
}

// Lit Moon: every rating colour has no blue, the lit disc is nearly white.
bool is_lit(const Rgb &c)
{
    return std::min({c.r, c.g, c.b}) > 200;
}

// A published new or full moon, Universal Time (phase catalogue of F. Espenak).
struct PublishedEvent {
    int year, month, day, hour, minute;
    bool full;
};
const PublishedEvent PUBLISHED_EVENTS[] = {
    {2009, 2, 25, 1, 35, false}, {2009, 3, 11, 2, 38, true},   {2009, 3, 26, 16, 6, false},
    {2009, 4, 9, 14, 56, true},  {2023, 7, 17, 18, 32, false}, {2023, 8, 1, 18, 32, true},
    {2023, 8, 16, 9, 38, false}, {2023, 8, 31, 1, 36, true},   {2023, 9, 15, 1, 40, false},
};

double day_number(int year, int month, int day, double hour = 0.0)
{
    GDate *date = g_date_new_dmy(day, (GDateMonth)month, year);
    double n = g_date_get_julian(date) + hour / 24.0;
    g_date_free(date);
    return n;
}

// What the disc of a day must show, from the published events alone (the zone is UTC).
MoonDisc published_disc(int year, int month, int day)
{
    const double start = day_number(year, month, day);
    const PublishedEvent *before = nullptr;
    for (const PublishedEvent &e : PUBLISHED_EVENTS) {
        double t = day_number(e.year, e.month, e.day, e.hour + e.minute / 60.0);
        if (t >= start && t < start + 1.0)
            return e.full ? DISC_FULL : DISC_NEW;
        if (t < start)
            before = &e;
    }
    return before && before->full ? DISC_WANING : DISC_WAXING;
}

// Ink (dark pixels) of a square region, as a mask.
std::vector<bool> ink_of(GdkPixbuf *pixbuf)
{
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf),
              channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar *p = gdk_pixbuf_get_pixels(pixbuf);
    std::vector<bool> mask(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const guchar *q = p + y * stride + x * channels;
            mask[y * w + x] = std::max({q[0], q[1], q[2]}) < 110;
        }
    return mask;
}

// Ink of sign drawn alone on white in a square of side px at offset (dx, dy).
std::vector<bool> reference_ink(int sign, int px, double dx, double dy, double size)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, px, px);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw_sign_glyph(cr, sign, dx, dy, size);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<bool> mask(px * px);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < px; y++)
        for (int x = 0; x < px; x++) {
            const unsigned char *q = data + y * stride + x * 4;
            mask[y * px + x] = std::max({q[0], q[1], q[2]}) < 110;
        }
    cairo_surface_destroy(surface);
    return mask;
}

double overlap(const std::vector<bool> &a, const std::vector<bool> &b)
{
    int both = 0, either = 0;
    for (size_t i = 0; i < a.size(); i++) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? (double)both / either : 0.0;
}

// The sign whose drawing best matches the ink in the square at (x, y) of the calendar.
int sign_seen(double x, double y, double size)
{
    const int x0 = (int)floor(x), y0 = (int)floor(y), px = (int)ceil(size) + 2;
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(calendar_area),
                                                     NULL, x0, y0, 0, 0, px, px);
    if (!pixbuf)
        return -1;
    std::vector<bool> seen = ink_of(pixbuf);
    g_object_unref(pixbuf);
    int best = -1;
    double best_overlap = 0.0;
    for (int s = 0; s < 12; s++) {
        double o = overlap(seen, reference_ink(s, px, x - x0, y - y0, size));
        if (o > best_overlap) {
            best_overlap = o;
            best = s;
        }
    }
    return best;
}

class MoonCalendar : public MainWindowTest
{
  protected:
    ScopedZone utc_{"UTC"};

    // Larger cells, with the whole window on the screen, where its pixels can be read.
    void enlarge_window()
    {
        gtk_window_move(GTK_WINDOW(main_window), 0, 0);
        gtk_window_resize(GTK_WINDOW(main_window), 1000, 900);
        for (int i = 0; i < 100 && model->day_cells[0].y1 - model->day_cells[0].y0 < 90; i++)
            pump();
        ASSERT_GE(model->day_cells[0].y1 - model->day_cells[0].y0, 90);
    }
};

// The day's Moon as the published phase catalogue has it, and the sign as the month table
// has it, in every cell; in a month with two full moons, both.
TEST_F(MoonCalendar, DiscsAndSignsAppearInTheRightCells)
{
    // At the window's first size, and larger.
    struct Case {
        int year, month;
        bool large;
    } cases[] = {{2009, 3, false}, {2023, 8, true}};
    for (const Case &c : cases) {
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(c.year, c.month, 10)).c_str());
        if (c.large)
            enlarge_window();
        ASSERT_EQ(model->month_table.month, c.month);
        int full_days = 0, new_days = 0;
        for (int d = 1; d <= model->month_table.days_in_month; d++) {
            const DayGlyphLayout &g = calendar_layout(calendar).glyphs[d - 1];
            ASSERT_TRUE(g.has_moon) << d;
            const int cx = (int)g.disc_cx, cy = (int)g.disc_cy, half = (int)(g.disc_r / 2);
            const Rgb centre = pixel(calendar_area, cx, cy);
            const Rgb left = pixel(calendar_area, cx - half, cy);
            const Rgb right = pixel(calendar_area, cx + half, cy);
            switch (published_disc(c.year, c.month, d)) {
            case DISC_FULL:
                EXPECT_TRUE(is_lit(centre) && is_lit(left) && is_lit(right)) << "full, day " << d;
                full_days++;
                break;
            case DISC_NEW:
                EXPECT_TRUE(is_dark(centre) && is_dark(left) && is_dark(right)) << "new, day " << d;
                new_days++;
                break;
            case DISC_WAXING: // lit on the right
                EXPECT_TRUE(is_dark(left) && is_lit(right)) << "waxing, day " << d;
                break;
            case DISC_WANING:
                EXPECT_TRUE(is_lit(left) && is_dark(right)) << "waning, day " << d;
                break;
            }

            DayStretch signs[MAX_DAY_STRETCHES];
            const int count = day_sign_stretches(&model->month_table, d, signs);
            ASSERT_EQ(g.sign_count, count) << d;
            EXPECT_EQ(sign_seen(g.sign_x[0], g.sign_y[0], g.sign_size), signs[0].value)
                << "day " << d;
            if (count == 2) {
                EXPECT_EQ(sign_seen(g.sign_x[1], g.sign_y[1], g.sign_size), signs[1].value)
                    << "day " << d;
            }
        }
        EXPECT_EQ(full_days, c.month == 8 ? 2 : 1);
        EXPECT_EQ(new_days, 1);
        TearDown();
    }
}

// Along every edge of every cell the rating colour shows bare: marks and glyphs keep off it.
TEST_F(MoonCalendar, RatingColoursAtTheCellEdgesAreUnchanged)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, local_time_of(2009, 3, 10)).c_str());
    int checked = 0;
    for (int d = 1; d <= model->month_table.days_in_month; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        const int w = cell.x1 - cell.x0;
        struct Probe {
            int x, y;
        } probes[] = {
            {cell.x0 + 3, cell.y0 + 3},     {cell.x0 + 3, (cell.y0 + cell.y1) / 2},
            {cell.x0 + 3, cell.y1 - 3},     {cell.x0 + w / 2, cell.y1 - 3},
            {cell.x1 - 3, cell.y1 - 3},     {cell.x1 - 3, (cell.y0 + cell.y1) / 2},
            {cell.x0 + w / 2, cell.y0 + 3},
        };
        for (const Probe &p : probes) {
            const double t = d - 1 + (double)(p.x - cell.x0) / w;
            int rating = 0, before = 0, after = 0;
            ASSERT_TRUE(rating_at(t, &rating));
            rating_at(t - 1.5 / w, &before);
            rating_at(std::min(t + 1.5 / w, model->month_table.days_in_month - 1e-9), &after);
            if (colour_for(before) != colour_for(rating) || colour_for(after) != colour_for(rating))
                continue;
            EXPECT_EQ(pixel(calendar_area, p.x, p.y), colour_for(rating))
                << "day " << d << " at " << p.x - cell.x0 << "," << p.y - cell.y0;
            checked++;
        }
    }
    EXPECT_GT(checked, 150);
}

// The marks read the rating without colour: up for favourable, down for unsuccessful.
TEST_F(MoonCalendar, RatingMarksPointUpOrDownAndCanBeTurnedOff)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2009, 3, 10)).c_str());
    int seen = 0;
    for (int d = 1; d <= model->month_table.days_in_month; d++) {
        const DayGlyphLayout &g = calendar_layout(calendar).glyphs[d - 1];
        ASSERT_GT(g.mark_size, 0.0);
        DayStretch stretches[MAX_DAY_STRETCHES];
        const int count =
            day_rating_stretches(model->rated_periods, model->rated_period_count, d, stretches);
        const DayCell &cell = model->day_cells[d - 1];
        const int w = cell.x1 - cell.x0;
        for (int i = 0; i < count; i++) {
            const int cls = stretches[i].value;
            if (cls != RATING_FAVOURABLE && cls != RATING_UNSUCCESSFUL)
                continue;
            const double left = std::max(cell.x0 + stretches[i].start_frac * w, cell.x0 + 4.0);
            const double right = std::min(cell.x0 + stretches[i].end_frac * w, cell.x1 - 4.0);
            if (right - left < g.mark_size + 2.0)
                continue;
            // A triangle is wide at its base, a point at its tip.
            const int cx = (int)((left + right) / 2.0);
            const int top_row = (int)g.mark_top, bottom_row = (int)(g.mark_top + g.mark_size) - 1;
            const int off = (int)(g.mark_size / 2.0) - 1;
            const bool wide_bottom = is_dark(pixel(calendar_area, cx - off, bottom_row)) &&
                                     is_dark(pixel(calendar_area, cx + off, bottom_row));
            const bool wide_top = is_dark(pixel(calendar_area, cx - off, top_row)) &&
                                  is_dark(pixel(calendar_area, cx + off, top_row));
            EXPECT_EQ(wide_bottom, cls == RATING_FAVOURABLE) << "day " << d;
            EXPECT_EQ(wide_top, cls == RATING_UNSUCCESSFUL) << "day " << d;
            seen++;
        }
    }
    EXPECT_GT(seen, 5);

    GtkWidget *check = gtk_widget_get_parent(work_combo);
    GList *children = gtk_container_get_children(GTK_CONTAINER(check));
    check = NULL;
    for (GList *c = children; c; c = c->next)
        if (GTK_IS_CHECK_BUTTON(c->data))
            check = GTK_WIDGET(c->data);
    g_list_free(children);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check))) << "on by default";
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
    pump();
    EXPECT_NE(settings_file().find("rating_marks=0\n"), std::string::npos) << settings_file();
    // Where the marks stood only rating colour is left, apart from the Moon's glyphs, which
    // now may take the room.
    for (int d = 1; d <= model->month_table.days_in_month; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        const DayGlyphLayout &g = calendar_layout(calendar).glyphs[d - 1];
        EXPECT_EQ(g.mark_size, 0.0);
        const int y = (int)(cell.y0 + GLYPH_EDGE_PX + 2);
        for (int x = cell.x0 + 4; x < cell.x1 - 4; x++) {
            const bool in_disc = fabs(x - g.disc_cx) <= g.disc_r + 1;
            bool in_sign = false;
            for (int i = 0; i < g.sign_count; i++)
                in_sign = in_sign || (x >= g.sign_x[i] - 1 && x <= g.sign_x[i] + g.sign_size + 1);
            if (g.has_moon && (in_disc || in_sign))
                continue;
            ASSERT_FALSE(is_dark(pixel(calendar_area, x, y))) << "a mark left on day " << d;
        }
    }
}

TEST_F(MoonCalendar, OnlyTodayIsFramed)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8");
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    ASSERT_EQ(model->month_table.month, today.tm_mon + 1);
    for (int d = 1; d <= model->month_table.days_in_month; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        const int mid_y = (cell.y0 + cell.y1) / 2, mid_x = (cell.x0 + cell.x1) / 2;
        const bool framed = pixel(calendar_area, cell.x0 + 1, mid_y) == TODAY_BLUE &&
                            pixel(calendar_area, cell.x1 - 2, mid_y) == TODAY_BLUE &&
                            pixel(calendar_area, mid_x, cell.y0 + 2) == TODAY_BLUE &&
                            pixel(calendar_area, mid_x, cell.y1 - 2) == TODAY_BLUE;
        EXPECT_EQ(framed, d == today.tm_mday) << "day " << d;
    }
    // Another month has no frame at all.
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), (today.tm_mon + 1) % 12);
    pump();
    for (int d = 1; d <= model->month_table.days_in_month; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        EXPECT_NE(pixel(calendar_area, cell.x0 + 1, (cell.y0 + cell.y1) / 2), TODAY_BLUE) << d;
    }
}

struct GlyphBox {
    double x0, y0, x1, y1;
};

bool boxes_apart(const GlyphBox &a, const GlyphBox &b)
{
    return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
}

// The disc's and the signs' boxes of a layout.
std::vector<GlyphBox> moon_boxes(const DayGlyphLayout &g)
{
    std::vector<GlyphBox> boxes = {
        {g.disc_cx - g.disc_r, g.disc_cy - g.disc_r, g.disc_cx + g.disc_r, g.disc_cy + g.disc_r}};
    for (int i = 0; i < g.sign_count; i++)
        boxes.push_back(
            {g.sign_x[i], g.sign_y[i], g.sign_x[i] + g.sign_size, g.sign_y[i] + g.sign_size});
    return boxes;
}

// By priority: the marks always find room; then the disc, then the signs, each shrinking before
// it is left out. Wherever glyphs are drawn they keep clear of the day number, the marks and
// (while there is room around a centred number) a band along the cell's edges; a cell too small
// for that has the number in its corner and everything else one pixel from the outline.
TEST(MoonGlyphLayout, GlyphsKeepClearOfNumberMarksAndEdgesOrAreLeftOut)
{
    struct Case {
        int w, h, number_w, number_h, signs;
        bool marks, disc, sign;
    } cases[] = {
        {49, 37, 18, 17, 1, true, true, true},   {49, 37, 18, 17, 2, true, true, true},
        {49, 37, 18, 17, 2, false, true, true},  {90, 90, 18, 17, 2, true, true, true},
        {120, 60, 18, 17, 2, true, true, true},  {40, 120, 18, 17, 2, true, true, true},
        {30, 30, 18, 17, 1, true, false, false}, {20, 60, 18, 17, 1, true, true, false},
        {100, 20, 18, 17, 2, true, true, true},  {0, 0, 18, 17, 1, true, false, false},
        {57, 30, 16, 17, 2, true, true, true},   {38, 21, 18, 17, 1, true, false, false},
    };
    for (const Case &c : cases) {
        const int x = 70, y = 30;
        DayGlyphLayout g =
            layout_day_glyphs(x, y, c.w, c.h, c.number_w, c.number_h, c.signs, c.marks);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " signs " << c.signs);
        EXPECT_EQ(g.has_moon, c.disc);
        EXPECT_EQ(g.has_moon && g.sign_count > 0, c.sign);
        const double edge = g.number_in_corner ? 1.0 : (double)GLYPH_EDGE_PX;
        const double nx0 = g.number_in_corner ? g.number_x : x + (c.w - c.number_w) / 2;
        const double ny0 = g.number_in_corner ? g.number_y : y + (c.h - c.number_h) / 2;
        const GlyphBox number = {nx0, ny0, nx0 + c.number_w, ny0 + c.number_h};
        const GlyphBox marks = {g.mark_left, g.mark_top, g.mark_right, g.mark_bottom};
        if (c.marks && c.w > 0) {
            EXPECT_GE(g.mark_size, 2.0) << "marks never vanish";
            EXPECT_NE(g.mark_place, MARKS_NONE);
            EXPECT_TRUE(boxes_apart(marks, number));
            EXPECT_GE(marks.x0, x);
            EXPECT_GE(marks.y0, y);
            EXPECT_LE(marks.x1, x + c.w);
            EXPECT_LE(marks.y1, y + c.h);
        }
        if (!c.marks) {
            EXPECT_EQ(g.mark_size, 0.0);
        }
        if (!g.has_moon)
            continue;
        std::vector<GlyphBox> boxes = moon_boxes(g);
        EXPECT_GE(g.disc_r * 2 + 1, MIN_GLYPH_PX);
        if (g.sign_count > 0) {
            EXPECT_GE(g.sign_size, MIN_GLYPH_PX);
        }
        for (size_t i = 0; i < boxes.size(); i++) {
            const GlyphBox &b = boxes[i];
            // Within rounding of the sums that place them.
            const double eps = 1e-9;
            EXPECT_GE(b.x0, x + edge - eps) << i;
            EXPECT_GE(b.y0, y + edge - eps) << i;
            EXPECT_LE(b.x1, x + c.w - edge + eps) << i;
            EXPECT_LE(b.y1, y + c.h - edge + eps) << i;
            EXPECT_TRUE(boxes_apart(b, number)) << i;
            if (c.marks && g.mark_size > 0) {
                EXPECT_TRUE(boxes_apart(b, marks)) << i;
            }
            for (size_t j = i + 1; j < boxes.size(); j++)
                EXPECT_TRUE(boxes_apart(b, boxes[j])) << i << " and " << j;
        }
        // Flat cells take the glyphs beside the number, narrow tall ones below it.
        if (c.w == 49 && c.h == 37 && !g.number_in_corner) {
            EXPECT_TRUE(g.arrow_down);
            EXPECT_EQ(g.mark_place, c.marks ? MARKS_ABOVE : MARKS_NONE);
        }
        if (c.w == 40 && c.h == 120) {
            EXPECT_FALSE(g.arrow_down);
        }
    }
}

// The cells of a six-week month at the window's first size (default font), down to the smallest
// the calendar allows, and with a 16-point font: the number goes to the corner and every
// glyph keeps its place at no less than the font's x-height (the marks no less than 7 pixels
// either), clear of the digits' ink, of each other and of the outline. Fonts as DejaVu Sans
// measures at 96 dpi: the digits' ink within their text box, and the x-height.
TEST(MoonGlyphLayout, SmallCellsKeepEveryGlyphAtTheFontsXHeight)
{
    struct Case {
        double w, h, number_w, number_h;
        NumberInk ink;
        double x_height;
    } cases[] = {
        {50, 31, 18, 17, {0, 3, 17, 10}, 8},  {50, 26, 18, 17, {0, 3, 17, 10}, 8},
        {50, 23, 18, 17, {0, 3, 17, 10}, 8},  {75, 33, 28, 27, {1, 5, 26, 16}, 12},
        {75, 45, 28, 27, {1, 5, 26, 16}, 12},
    };
    for (const Case &c : cases) {
        for (int signs : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " signs " << signs);
            const double x = 100, y = 40;
            const GlyphLimits limits = glyph_limits(c.number_h, c.x_height);
            const DayGlyphLayout g = layout_day_glyphs(x, y, c.w, c.h, c.number_w, c.number_h,
                                                       c.ink, signs, true, limits);
            ASSERT_TRUE(g.number_in_corner);
            ASSERT_TRUE(g.has_moon);
            EXPECT_EQ(g.sign_count, signs);
            ASSERT_TRUE(g.has_event);
            EXPECT_GE(2 * g.disc_r + 1, c.x_height - 1e-9);
            EXPECT_GE(g.sign_size, c.x_height - 1e-9);
            EXPECT_GE(g.event_size, c.x_height - 1e-9);
            EXPECT_GE(g.mark_size, std::max((double)MIN_MARK_PX, c.x_height) - 1e-9);
            const GlyphBox ink = {g.number_x + c.ink.x, g.number_y + c.ink.y,
                                  g.number_x + c.ink.x + c.ink.w, g.number_y + c.ink.y + c.ink.h};
            std::vector<GlyphBox> boxes = moon_boxes(g);
            boxes.push_back(
                {g.event_x, g.event_y, g.event_x + g.event_size, g.event_y + g.event_size});
            boxes.push_back({g.mark_left, g.mark_top, g.mark_right, g.mark_bottom});
            boxes.push_back(ink);
            for (size_t i = 0; i < boxes.size(); i++) {
                const GlyphBox &b = boxes[i];
                EXPECT_GE(b.x0, x + 1 - 1e-9) << i;
                EXPECT_GE(b.y0, y + 1 - 1e-9) << i;
                EXPECT_LE(b.x1, x + c.w - 1 + 1e-9) << i;
                EXPECT_LE(b.y1, y + c.h - 1 + 1e-9) << i;
                for (size_t j = i + 1; j < boxes.size(); j++)
                    EXPECT_TRUE(boxes_apart(b, boxes[j])) << i << " and " << j;
            }
        }
    }
    // The smallest cell the calendar allows holds everything.
    for (const Case &c : cases) {
        double w = 0, h = 0;
        smallest_full_cell(c.ink, c.x_height, &w, &h);
        const DayGlyphLayout g =
            layout_day_glyphs(0.0, 0.0, ceil(w), ceil(h), c.number_w, c.number_h, c.ink, 2, true,
                              glyph_limits(c.number_h, c.x_height));
        EXPECT_TRUE(g.has_moon && g.sign_count == 2 && g.has_event) << w << "x" << h;
        EXPECT_GE(g.mark_size, std::max((double)MIN_MARK_PX, c.x_height) - 1e-9) << w << "x" << h;
    }
    // Where there is room the number stays in the middle of its cell.
    const DayGlyphLayout roomy = layout_day_glyphs(
        0.0, 0.0, 90.0, 80.0, 18.0, 17.0, NumberInk{0, 3, 17, 10}, 2, true, glyph_limits(17, 8));
    EXPECT_FALSE(roomy.number_in_corner);
    EXPECT_TRUE(roomy.has_event);
}

// Every stretch of a day gets its mark, in the day's order, inside the cell and clear of the
// others, however small the cell; a narrow stretch's mark shrinks rather than vanishes.
TEST(MoonGlyphLayout, EveryStretchKeepsItsMark)
{
    const DayStretch three[] = {{0.0, 0.02, RATING_MOST_FAVOURABLE},
                                {0.02, 0.6, RATING_UNSUCCESSFUL},
                                {0.6, 1.0, RATING_MOST_UNSUCCESSFUL}};
    const DayStretch one[] = {{0.0, 1.0, RATING_NEUTRAL}};
    struct Size {
        int w, h;
    } sizes[] = {{57, 30}, {57, 38}, {49, 37}, {140, 100}, {38, 21}, {30, 22}, {200, 25}};
    for (const Size &size : sizes) {
        for (int variant = 0; variant < 2; variant++) {
            const DayStretch *stretches = variant ? one : three;
            const int count = variant ? 1 : 3;
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " stretches " << count);
            const int x = 10, y = 20;
            DayGlyphLayout g = layout_day_glyphs(x, y, size.w, size.h, 16, 17, 2, true);
            PlacedMark marks[MAX_DAY_STRETCHES];
            ASSERT_EQ(place_day_marks(g, x, size.w, stretches, count, marks), count);
            for (int i = 0; i < count; i++) {
                const double w = mark_width(marks[i].rating_class, marks[i].size);
                EXPECT_EQ(marks[i].rating_class, stretches[i].value);
                EXPECT_GE(marks[i].size, 2.0);
                EXPECT_GE(marks[i].x, x);
                EXPECT_GE(marks[i].y, y);
                EXPECT_LE(marks[i].x + w, x + size.w);
                EXPECT_LE(marks[i].y + marks[i].size, y + size.h);
                if (i == 0)
                    continue;
                const PlacedMark &p = marks[i - 1];
                const double pw = mark_width(p.rating_class, p.size);
                // Later stretches stand right of (in a row) or below (in a column) earlier ones.
                if (g.mark_place == MARKS_BESIDE) {
                    EXPECT_GE(marks[i].y, p.y + p.size);
                } else {
                    EXPECT_GE(marks[i].x, p.x + pw);
                }
            }
        }
    }
}

TEST(MonthKeys, StepAcrossTheYearEnd)
{
    struct Case {
        guint key;
        int month, year, new_month, new_year;
    } cases[] = {
        {GDK_Page_Down, 11, 2009, 0, 2010},
        {GDK_Page_Up, 0, 2010, 11, 2009},
        {GDK_Page_Down, 5, 2009, 6, 2009},
        {GDK_KP_Page_Up, 5, 2009, 4, 2009},
    };
    for (const Case &c : cases) {
        int month = -1, year = -1;
        ASSERT_TRUE(month_after_key(c.key, c.month, c.year, &month, &year));
        EXPECT_EQ(month, c.new_month);
        EXPECT_EQ(year, c.new_year);
    }
    int month = -1, year = -1;
    EXPECT_FALSE(month_after_key(GDK_Left, 5, 2009, &month, &year));
}

// Keys pressed in the window step through the months as the boxes would, and save nothing the
// boxes would not.
TEST_F(MoonCalendar, PageKeysStepAcrossTheYearEndAndHomeShowsTheCurrentMonth)
{
    const std::string ini = ini_text(0, local_time_of(2009, 12, 10));
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
    GdkWindow *window = gtk_widget_get_window(main_window);
    auto press = [&](guint key) {
        ASSERT_TRUE(gdk_test_simulate_key(window, 5, 5, key, (GdkModifierType)0, GDK_KEY_PRESS));
        pump();
    };
    struct Step {
        guint key;
        int month, year;
    } steps[] = {
        {GDK_Page_Down, 1, 2010},  {GDK_Page_Up, 12, 2009},  {GDK_Page_Up, 11, 2009},
        {GDK_Page_Down, 12, 2009}, {GDK_Page_Down, 1, 2010},
    };
    for (const Step &s : steps) {
        press(s.key);
        EXPECT_EQ(model->month_table.month, s.month);
        EXPECT_EQ(model->month_table.year, s.year);
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)), s.month - 1);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)), s.year);
    }
    EXPECT_EQ(status_text(), "Current Data/Time:  Fri 01 Jan 2010 12:00 AM");
    // Past the last year the box holds, Page Down stays.
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), 11);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), 2200);
    press(GDK_Page_Down);
    EXPECT_EQ(model->month_table.month, 12);
    EXPECT_EQ(model->month_table.year, 2200);
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), 2010);
    pump();
    EXPECT_EQ(settings_file(), ini) << "a month change saves nothing";

    // The plant list keeps its own use of the keys.
    gtk_widget_grab_focus(plant_view);
    ASSERT_TRUE(gtk_widget_has_focus(plant_view));
    press(GDK_Page_Up);
    EXPECT_EQ(model->month_table.month, 1);

    // A click on the calendar gives it the keys back.
    const DayCell &cell = model->day_cells[10];
    ASSERT_TRUE(gdk_test_simulate_button(gtk_widget_get_window(calendar_area), cell.x0 + 5,
                                         cell.y0 + 5, 1, (GdkModifierType)0, GDK_BUTTON_PRESS));
    ASSERT_TRUE(gdk_test_simulate_button(gtk_widget_get_window(calendar_area), cell.x0 + 5,
                                         cell.y0 + 5, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE));
    pump();
    EXPECT_TRUE(gtk_widget_has_focus(calendar_area));
    // In the calendar plain Home selects the month's first day; Ctrl+Home shows today's month.
    press(GDK_Home);
    EXPECT_EQ(model->selected_day, 1);
    EXPECT_EQ(model->month_table.month, 1);
    ASSERT_TRUE(gdk_test_simulate_key(window, 5, 5, GDK_Home, GDK_CONTROL_MASK, GDK_KEY_PRESS));
    pump();
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    EXPECT_EQ(model->month_table.month, today.tm_mon + 1);
    EXPECT_EQ(model->month_table.year, today.tm_year + 1900);
    // The list's Page Up chose another plant, which is saved; the month is not.
    EXPECT_NE(settings_file().find("cur_plant_date=" + std::to_string(local_time_of(2009, 12, 10)) +
                                   "\n"),
              std::string::npos)
        << settings_file();
}

std::string hhmm(int minutes)
{
    char text[8];
    g_snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// 11 March 2009: the full moon at 02:38 UT, and the Moon leaves Virgo for Libra that evening.
// Weeding rates Virgo 2 and Libra -1, plus 3 at the full moon and -2 while waning: the tooltip
// names each part of each rating as the reason for it.
TEST_F(MoonCalendar, TooltipExplainsADayWithAFullMoonAndASignChange)
{
    struct Case {
        const char *locale, *expected;
    } cases[] = {
        {"en_US.UTF-8", "Wednesday, 11 March 2009\n"
                        "Moon in Virgo until @, then in Libra\n"
                        "Phase: full moon until #, then waning moon\n"
                        "Full moon at $\n"
                        "Weeding: most favourable until #, then neutral until @, then "
                        "unsuccessful\n"
                        "Virgo: the sign is favourable for Weeding (+2); the full moon raises it "
                        "further (+3)\n"
                        "Virgo: the sign is favourable for Weeding (+2); the waning moon lowers it "
                        "(-2)\n"
                        "Libra: the sign is unfavourable for Weeding (-1); the waning moon lowers "
                        "it further (-2)"},
        {"ru_RU.UTF-8", "Среда, 11 марта 2009\n"
                        "Луна в Деве до @, затем в Весах\n"
                        "Фаза: полнолуние до #, затем убывающая Луна\n"
                        "Полнолуние в $\n"
                        "Прополка: наиболее благоприятно до #, затем нейтрально до @, затем "
                        "неблагоприятно\n"
                        "Дева: знак благоприятен для работы «Прополка» (+2); полнолуние ещё "
                        "больше повышает оценку (+3)\n"
                        "Дева: знак благоприятен для работы «Прополка» (+2); убывающая Луна "
                        "понижает оценку (-2)\n"
                        "Весы: знак неблагоприятен для работы «Прополка» (-1); убывающая Луна ещё "
                        "больше понижает оценку (-2)"},
    };
    for (const Case &c : cases) {
        OPEN_WINDOW_OR_SKIP(c.locale, ini_text(3, local_time_of(2009, 3, 10)).c_str());
        char *work = shown_work_name(model);
        char *raw = day_tooltip_text(model, 11, work);
        g_free(work);
        ASSERT_NE(raw, nullptr);
        const std::string text = raw;
        g_free(raw);

        // The full moon as published, within two minutes; its period ends 12 hours later.
        const std::string full_marker = c.locale[0] == 'e' ? "Full moon at " : "Полнолуние в ";
        const int full = minutes_after(text, full_marker);
        EXPECT_NEAR(full, 2 * 60 + 38, 2) << text;
        // The ingress is the month table's, to the minute.
        int ingress = -1;
        for (int i = 0; i < model->month_table.sign_period_count; i++) {
            const double end =
                model->month_table.sign_periods[i].end - model->month_table.month_start;
            if (end >= 10.0 && end < 11.0)
                ingress = (int)floor((end - 10.0) * 1440.0 + 0.5);
        }
        ASSERT_GT(ingress, 14 * 60) << "the Moon should enter Libra in the evening";
        std::string expected = c.expected;
        auto fill = [&](char mark, const std::string &value) {
            for (size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark))
                expected.replace(at, 1, value);
        };
        fill('@', hhmm(ingress));
        fill('#', hhmm(full + 12 * 60));
        fill('$', hhmm(full));
        // Lines that other parts of the window add follow the tooltip's own.
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_TRUE(text.size() == expected.size() || text[expected.size()] == '\n') << text;
        TearDown();
    }
}

// From a garden south of the equator the Moon is seen the other way up: the waxing Moon lit on
// the left, the waning on the right, in the window and on the printed page alike (they share
// the drawing). Sydney's coordinates kept in the settings; the zone stays UTC so that the
// published phases decide each day.
TEST_F(MoonCalendar, SouthOfTheEquatorTheHalfDiscsAreMirrored)
{
    struct Place {
        const char *name, *location;
        bool mirrored;
    } places[] = {
        {"Sydney", "[Location]\nlat_deg=-33.8688\nlon_deg=151.2093\nplace=Sydney\n", true},
        {"Berlin", "[Location]\nlat_deg=52.52\nlon_deg=13.405\nplace=Berlin\n", false},
    };
    for (const Place &p : places) {
        const std::string ini = ini_text(3, local_time_of(2009, 3, 10)) + p.location;
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
        int waxing = 0, waning = 0;
        for (int d = 1; d <= model->month_table.days_in_month; d++) {
            const DayGlyphLayout &g = calendar_layout(calendar).glyphs[d - 1];
            ASSERT_TRUE(g.has_moon) << d;
            const int cx = (int)g.disc_cx, cy = (int)g.disc_cy, half = (int)(g.disc_r / 2);
            const Rgb left = pixel(calendar_area, cx - half, cy);
            const Rgb right = pixel(calendar_area, cx + half, cy);
            const MoonDisc disc = published_disc(2009, 3, d);
            if (disc != DISC_WAXING && disc != DISC_WANING)
                continue;
            const bool lit_right = (disc == DISC_WAXING) != p.mirrored;
            EXPECT_EQ(is_lit(right), lit_right) << p.name << ", day " << d << " " << right;
            EXPECT_EQ(is_dark(left), lit_right) << p.name << ", day " << d << " " << left;
            (disc == DISC_WAXING ? waxing : waning)++;
        }
        EXPECT_GT(waxing, 5);
        EXPECT_GT(waning, 5);
        TearDown();
    }
}

std::string visible_tooltip_text()
{
    std::string text;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next) {
        GtkWidget *window = GTK_WIDGET(w->data);
        if (!gtk_widget_get_visible(window) ||
            g_strcmp0(gtk_widget_get_name(window), "gtk-tooltip"))
            continue;
        std::vector<GtkWidget *> pending = {window};
        while (!pending.empty() && text.empty()) {
            GtkWidget *widget = pending.back();
            pending.pop_back();
            if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
                text = gtk_label_get_text(GTK_LABEL(widget));
            else if (GTK_IS_CONTAINER(widget)) {
                GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
                for (GList *c = children; c; c = c->next)
                    pending.push_back(GTK_WIDGET(c->data));
                g_list_free(children);
            }
        }
    }
    g_list_free(windows);
    return text;
}

// Resting the pointer on a red day shows why it is red; the screen is saved with the tooltip.
TEST_F(MoonCalendar, TooltipAppearsOverTheDayUnderThePointer)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, local_time_of(2009, 3, 10)).c_str());
    const DayCell &cell = model->day_cells[25]; // 26 March 2009, the new moon: unfit for planting
    warp_pointer(calendar_area, cell.x0 + 5, cell.y0 + 5);
    warp_pointer(calendar_area, (cell.x0 + cell.x1) / 2, (cell.y0 + cell.y1) / 2);
    std::string shown;
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (shown.empty() && g_get_monotonic_time() < deadline) {
        pump();
        shown = visible_tooltip_text();
    }
    // Written out here, not asked of the code that builds it. Tomatoes rate 0 in Pisces and +2
    // in Aries; planting takes -2 under a waning moon and -30 at new moon: -2 is unsuccessful,
    // -30 and -28 most unsuccessful. The times, UTC, within a minute of independent values: the
    // Moon enters Aries at 05:04 (PyEphem, ecliptic of date) and the new moon falls at 16:06
    // (NASA's phase catalogue; PyEphem 16:05:57); the new-moon period begins twelve hours
    // before it.
    const char *const expected_pattern =
        "Thursday, 26 March 2009\n"
        "Moon in Pisces until @, then in Aries\n"
        "Phase: waning moon until @, then new moon\n"
        "New moon at @\n"
        "Plant/replant, tomatoes: unsuccessful until @, then most unsuccessful\n"
        "Pisces: the sign is neutral for Plant/replant, tomatoes (+0); the waning moon lowers it "
        "(-2)\n"
        "Pisces: the sign is neutral for Plant/replant, tomatoes (+0); the new moon lowers it "
        "(-30)\n"
        "Aries: the sign is favourable for Plant/replant, tomatoes (+2); the new moon lowers it "
        "(-30)\n";
    const int expected_minutes[] = {5 * 60 + 4, 4 * 60 + 6, 16 * 60 + 6, 4 * 60 + 6};
    size_t at = 0;
    int time_index = 0;
    for (const char *p = expected_pattern; *p; p++) {
        if (*p != '@') {
            ASSERT_TRUE(at < shown.size() && shown[at] == *p)
                << "differs at " << at << " from \"" << expected_pattern << "\":\n" << shown;
            at++;
            continue;
        }
        int hours = 0, minutes = 0;
        ASSERT_EQ(sscanf(shown.c_str() + at, "%2d:%2d", &hours, &minutes), 2) << shown;
        EXPECT_NEAR(hours * 60 + minutes, expected_minutes[time_index], 1)
            << "time " << time_index << " in:\n" << shown;
        time_index++;
        at += 5;
    }
    // UTC names no place: the Moon's rise and set are not guessed.
    // Last, the calendar's keys.
    const size_t sky = shown.rfind("\nMoonrise, moonset");
    ASSERT_NE(sky, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(sky),
              std::string("\nMoonrise, moonset and lunar day: no location is set; choose one "
                          "with “Garden location…” in the calendar's right-click menu\n") +
                  calendar_keys_hint());
    EXPECT_EQ(std::string(calendar_keys_hint()),
              "Ctrl+P print, Ctrl+E export, Ctrl+Shift+C copy the report; right click for more");
    EXPECT_NE(shown.find("New moon at "), std::string::npos) << shown;
    EXPECT_NE(shown.find("most unsuccessful"), std::string::npos) << shown;

    GdkWindow *root = gdk_get_default_root_window();
    int x = 0, y = 0, w = 0, h = 0;
    gdk_window_get_origin(gtk_widget_get_window(main_window), &x, &y);
    gdk_drawable_get_size(gtk_widget_get_window(main_window), &w, &h);
    GdkPixbuf *screen = gdk_pixbuf_get_from_drawable(NULL, root, NULL, x, y, 0, 0,
                                                     std::min(w + 400, gdk_screen_width() - x),
                                                     std::min(h + 100, gdk_screen_height() - y));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(
        gdk_pixbuf_save(screen, GARDORA_STAGE_DIR "/march-2009-tooltip-en.png", "png", NULL, NULL));
    g_object_unref(screen);
}

// The day's tooltip ends with the Moon over the garden, for the location kept in the settings:
// Berlin, 22 March 2018, moonrise 08:43 CET, no moonset (Tagesspiegel, 2018-03-21).
class GardenTooltip : public MainWindowTest
{
  protected:
    ScopedZone berlin_{"Europe/Berlin"};
};

TEST_F(GardenTooltip, ShowsMoonriseMoonsetAndLunarDay)
{
    const std::string ini = ini_text(3, local_time_of(2018, 3, 10)) +
                            "[Location]\nlat_deg=52.52\nlon_deg=13.405\nplace=Berlin\n";
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
    const DayCell &cell = model->day_cells[21];
    warp_pointer(calendar_area, cell.x0 + 5, cell.y0 + 5);
    warp_pointer(calendar_area, (cell.x0 + cell.x1) / 2, (cell.y0 + cell.y1) / 2);
    std::string shown;
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (shown.empty() && g_get_monotonic_time() < deadline) {
        pump();
        shown = visible_tooltip_text();
    }
    ASSERT_EQ(shown.rfind("Thursday, 22 March 2018\n", 0), 0u) << shown;
    EXPECT_NEAR(minutes_after(shown, "\nMoonrise: "), 8 * 60 + 43, 2) << shown;
    EXPECT_NE(shown.find("\nMoonset: none\nLunar day 6 from "), std::string::npos) << shown;
    warp_pointer(main_window, 0, 0);
}

} // namespace
