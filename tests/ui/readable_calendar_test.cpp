// The calendar read without telling its colours apart: rating marks in every day cell at the
// window's first size and with a large font, the legend's marks beside its colours, and the
// tooltip's reason for a rating.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <math.h>
#include <string>
#include <vector>

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/report/report_text.h"
#include "app/ui/calendar_print.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_moon.h"
#include "app/ui/main_content.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/subtab_plant.h"
#include "tests/ui/ui_fixture.h"

namespace
{

std::string ini_text(int work, long date)
{
    return "[Common]\ncur_plant_date=" + std::to_string(date) +
           "\ncur_plant_work=" + std::to_string(work) + "\ncur_plant_plant=0\ncur_plant_filtr=0\n";
}

// A picture of a widget's window, as the screen shows it.
GdkPixbuf *picture_of(GtkWidget *widget)
{
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(widget), NULL, 0, 0, 0, 0,
                                        a.width, a.height);
}

bool ink_at(GdkPixbuf *pixbuf, int x, int y)
{
    if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf) || y >= gdk_pixbuf_get_height(pixbuf))
        return false;
    const guchar *p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return std::max({p[0], p[1], p[2]}) < 128;
}

// Reads the class of the mark drawn in the box (x, y, w, h) from its ink alone: a bar keeps to
// the middle rows; a triangle has its tip up for favourable classes, down for unsuccessful
// ones; the strongest classes show two triangles side by side. -2 when the box holds no ink.
int mark_seen(GdkPixbuf *pixbuf, double x, double y, double w, double h)
{
    // The ink's own bounds within the box.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int yy = (int)floor(y); yy < (int)ceil(y + h); yy++)
        for (int xx = (int)floor(x); xx < (int)ceil(x + w); xx++)
            if (ink_at(pixbuf, xx, yy)) {
                x0 = std::min(x0, xx);
                y0 = std::min(y0, yy);
                x1 = std::max(x1, xx + 1);
                y1 = std::max(y1, yy + 1);
            }
    if (x0 == INT_MAX)
        return -2;
    const int rows = y1 - y0;
    std::vector<int> row_ink(rows, 0);
    int total = 0;
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++)
            if (ink_at(pixbuf, xx, yy)) {
                row_ink[yy - y0]++;
                total++;
            }
    if (total == 0)
        return -2;
    // A bar fills its bounds; triangles fill about half of theirs.
    if (total * 4 > (x1 - x0) * rows * 3)
        return RATING_NEUTRAL;
    int top = 0, bottom = 0;
    for (int r = 0; r < rows / 2; r++) {
        top += row_ink[r];
        bottom += row_ink[rows - 1 - r];
    }
    // Runs of ink across the middle row.
    const int mid = y0 + rows / 2;
    int runs = 0;
    bool in_run = false;
    for (int xx = x0; xx < x1; xx++) {
        const bool ink = ink_at(pixbuf, xx, mid);
        runs += ink && !in_run;
        in_run = ink;
    }
    const bool up = bottom > top;
    if (runs >= 2)
        return up ? RATING_MOST_FAVOURABLE : RATING_MOST_UNSUCCESSFUL;
    return up ? RATING_FAVOURABLE : RATING_UNSUCCESSFUL;
}

// Pixels of the box that are ink in one picture and not in the other, and the ink of the first.
int ink_changes(GdkPixbuf *a, GdkPixbuf *b, double x, double y, double w, double h, int *ink_a)
{
    int changes = 0;
    *ink_a = 0;
    for (int yy = (int)floor(y); yy < (int)ceil(y + h); yy++)
        for (int xx = (int)floor(x); xx < (int)ceil(x + w); xx++) {
            *ink_a += ink_at(a, xx, yy);
            changes += ink_at(a, xx, yy) != ink_at(b, xx, yy);
        }
    return changes;
}

GtkWidget *marks_check()
{
    GtkWidget *check = NULL;
    GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(work_combo)));
    for (GList *c = children; c; c = c->next)
        if (GTK_IS_CHECK_BUTTON(c->data))
            check = GTK_WIDGET(c->data);
    g_list_free(children);
    return check;
}

class ReadableCalendar : public MainWindowTest
{
  protected:
    void TearDown() override
    {
        if (saved_font_) {
            g_object_set(gtk_settings_get_default(), "gtk-font-name", saved_font_, NULL);
            g_free(saved_font_);
            saved_font_ = NULL;
        }
        MainWindowTest::TearDown();
    }

    void use_font(const char *font)
    {
        if (!saved_font_)
            g_object_get(gtk_settings_get_default(), "gtk-font-name", &saved_font_, NULL);
        g_object_set(gtk_settings_get_default(), "gtk-font-name", font, NULL);
        pump();
    }

    // Every day cell shows a mark of each of its stretches' classes; with the marks switched
    // off the same places show none of them.
    void expect_marks_in_every_cell(const char *what)
    {
        SCOPED_TRACE(what);
        const MonthLayout &month = calendar_layout(calendar);
        ASSERT_EQ(month.days, model->month_table.days_in_month);
        MonthLayout *with_marks = new MonthLayout(month);
        GdkPixbuf *on = picture_of(calendar_area);
        ASSERT_NE(on, nullptr);
        int marks = 0;
        for (int d = 1; d <= with_marks->days; d++) {
            DayStretch stretches[MAX_DAY_STRETCHES];
            const int count =
                day_rating_stretches(model->rated_periods, model->rated_period_count, d, stretches);
            ASSERT_GT(count, 0) << d;
            ASSERT_EQ(with_marks->mark_count[d - 1], count) << "day " << d;
            for (int i = 0; i < count; i++) {
                const PlacedMark &m = with_marks->marks[d - 1][i];
                ASSERT_GE(m.size, 3.0) << "day " << d;
                EXPECT_EQ(mark_seen(on, m.x, m.y, mark_width(m.rating_class, m.size), m.size),
                          stretches[i].value)
                    << "day " << d << " mark " << i;
                marks++;
            }
        }
        GtkWidget *check = marks_check();
        ASSERT_NE(check, nullptr);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
        pump();
        GdkPixbuf *off = picture_of(calendar_area);
        ASSERT_NE(off, nullptr);
        for (int d = 1; d <= with_marks->days; d++)
            for (int i = 0; i < with_marks->mark_count[d - 1]; i++) {
                const PlacedMark &m = with_marks->marks[d - 1][i];
                int ink = 0;
                const int changes = ink_changes(on, off, m.x, m.y,
                                                mark_width(m.rating_class, m.size), m.size, &ink);
                EXPECT_GE(changes, std::max(2, ink / 3))
                    << "day " << d << " looks the same with the marks off";
            }
        EXPECT_GE(marks, with_marks->days);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
        pump();
        g_object_unref(on);
        g_object_unref(off);
        delete with_marks;
    }

  private:
    char *saved_font_ = NULL;
};

// January 2027, Weeding, at the window's first size: six weeks of small cells.
TEST_F(ReadableCalendar, SixWeekMonthAtTheFirstSizeShowsMarksInEveryCell)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2027, 1, 10)).c_str());
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(main_window), &w, &h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);
    ASSERT_EQ(calendar_layout(calendar).rows, 6);
    save_screenshot("january-2027-weeding-600x400.png");
    expect_marks_in_every_cell("600x400");
}

// A five-week month with a 16-point font: the numbers take most of each cell.
TEST_F(ReadableCalendar, FiveWeekMonthWithALargeFontShowsMarksInEveryCell)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2026, 3, 10)).c_str());
    use_font("Sans 16");
    ASSERT_EQ(calendar_layout(calendar).rows, 5);
    save_screenshot("march-2026-weeding-16pt.png");
    expect_marks_in_every_cell("16 pt");
}

// A pixel of a glyph rather than of a rating colour (which has no blue) or of the digits' ink:
// the Moon's lit and dark faces are bluish.
bool moon_face_at(GdkPixbuf *pixbuf, int x, int y)
{
    if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf) || y >= gdk_pixbuf_get_height(pixbuf))
        return false;
    const guchar *p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return p[2] >= 50;
}

// Pixels of the box at (x, y) of size w by h that test holds for, and the width and height of
// their bounds.
template <typename Test>
int pixels_in(GdkPixbuf *pixbuf, double x, double y, double w, double h, Test test,
              int *bounds_w = nullptr, int *bounds_h = nullptr)
{
    int count = 0, x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int yy = (int)floor(y); yy < (int)ceil(y + h); yy++)
        for (int xx = (int)floor(x); xx < (int)ceil(x + w); xx++)
            if (test(pixbuf, xx, yy)) {
                count++;
                x0 = std::min(x0, xx);
                y0 = std::min(y0, yy);
                x1 = std::max(x1, xx + 1);
                y1 = std::max(y1, yy + 1);
            }
    if (bounds_w)
        *bounds_w = count ? x1 - x0 : 0;
    if (bounds_h)
        *bounds_h = count ? y1 - y0 : 0;
    return count;
}

// The x-height of DejaVu Sans (sxHeight 1120 of 2048 units to the em, from its OS/2 table) at
// points on the screen's resolution.
double dejavu_x_height_px(double points)
{
    return 1120.0 / 2048.0 * points * gdk_screen_get_resolution(gdk_screen_get_default()) / 72.0;
}

// Six-week months (Sunday-first weeks) at the window's first size, and one with a 16-point
// font at the smallest size the window then takes: every day shows its Moon's disc (its lit
// half on the engine's side), its signs and the slot of its event mark, drawn wherever the
// almanac has an event; the glyphs are never smaller than the font's x-height, the marks than
// 7 pixels.
TEST_F(ReadableCalendar, SixWeekMonthsShowEveryGlyphOfEveryDay)
{
    struct Case {
        int year, month;
        const char *font;
        double points;
    } cases[] = {
        {2026, 5, NULL, 10}, {2026, 8, NULL, 10}, {2027, 1, NULL, 10}, {2026, 8, "Sans 16", 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.year << "-" << c.month << " " << (c.font ? c.font : ""));
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(c.year, c.month, 10)).c_str());
        if (c.font) {
            use_font(c.font);
        } else {
            int w = 0, h = 0;
            gtk_window_get_size(GTK_WINDOW(main_window), &w, &h);
            EXPECT_EQ(w, 600);
            EXPECT_EQ(h, 400);
        }
        PangoLayout *font = gtk_widget_create_pango_layout(calendar_area, NULL);
        const std::string family = pango_font_description_get_family(
            pango_context_get_font_description(pango_layout_get_context(font)));
        g_object_unref(font);
        // The published x-height is of DejaVu Sans, which "Sans" is on Debian.
        const double x_height = dejavu_x_height_px(c.points) - 0.5;
        const MonthLayout &month = calendar_layout(calendar);
        ASSERT_EQ(month.rows, 6);
        char name[64];
        g_snprintf(name, sizeof name, "six-weeks-%d-%02d%s.png", c.year, c.month,
                   c.font ? "-16pt" : "");
        save_screenshot(name);
        GdkPixbuf *picture = picture_of(calendar_area);
        ASSERT_NE(picture, nullptr);
        int events = 0;
        for (int d = 1; d <= month.days; d++) {
            SCOPED_TRACE(d);
            const DayGlyphLayout &g = month.glyphs[d - 1];
            DayStretch signs[MAX_DAY_STRETCHES];
            ASSERT_TRUE(g.has_moon);
            ASSERT_EQ(g.sign_count, day_sign_stretches(&model->month_table, d, signs));
            ASSERT_TRUE(g.has_event);
            // The disc: its faces fill most of it, its outline as wide as the x-height at least.
            const double r = g.disc_r;
            auto disc_at = [](GdkPixbuf *p, int x, int y) {
                return moon_face_at(p, x, y) || ink_at(p, x, y);
            };
            int disc_w = 0, disc_h = 0;
            pixels_in(picture, g.disc_cx - r - 1, g.disc_cy - r - 1, 2 * r + 2, 2 * r + 2, disc_at,
                      &disc_w, &disc_h);
            const int face =
                pixels_in(picture, g.disc_cx - r, g.disc_cy - r, 2 * r, 2 * r, moon_face_at);
            EXPECT_GE(face, (int)(M_PI * (r - 1) * (r - 1) * 0.7));
            EXPECT_GE(disc_w, x_height);
            EXPECT_GE(disc_h, x_height);
            const MoonDisc disc = month.discs[d - 1];
            if (disc == DISC_WAXING || disc == DISC_WANING) {
                auto lit = [](GdkPixbuf *p, int x, int y) {
                    const guchar *q = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                                      x * gdk_pixbuf_get_n_channels(p);
                    return q[2] >= 150;
                };
                const int left = pixels_in(picture, g.disc_cx - r, g.disc_cy - r, r, 2 * r, lit);
                const int right = pixels_in(picture, g.disc_cx, g.disc_cy - r, r, 2 * r, lit);
                EXPECT_EQ(right > left, disc == DISC_WAXING) << left << " lit left, " << right;
            }
            for (int i = 0; i < g.sign_count; i++) {
                EXPECT_GE(g.sign_size, x_height);
                EXPECT_GE(
                    pixels_in(picture, g.sign_x[i], g.sign_y[i], g.sign_size, g.sign_size, ink_at),
                    (int)g.sign_size)
                    << "sign " << i;
            }
            EXPECT_GE(g.event_size, x_height);
            const bool event = almanac_day_has_mark(&model->month_almanac, d);
            EXPECT_EQ(month.event_mark[d - 1], event);
            const int event_ink =
                pixels_in(picture, g.event_x, g.event_y, g.event_size, g.event_size, ink_at);
            EXPECT_EQ(event_ink >= g.event_size * g.event_size / 4, event) << event_ink;
            events += event;
            for (int m = 0; m < month.mark_count[d - 1]; m++) {
                const PlacedMark &mark = month.marks[d - 1][m];
                EXPECT_GE(mark.size, std::max((double)MIN_MARK_PX, x_height)) << "mark " << m;
                EXPECT_EQ(mark_seen(picture, mark.x, mark.y,
                                    mark_width(mark.rating_class, mark.size), mark.size),
                          mark.rating_class)
                    << "mark " << m;
            }
        }
        EXPECT_GT(events, 2);
        EXPECT_EQ(family, "Sans");
        g_object_unref(picture);
        TearDown();
    }
}

// sRGB (0..255) seen with protanopia or deuteranopia, by the simulation matrices of Machado,
// Oliveira and Fernandes (2009) at full severity, applied to linear light.
struct Simulated {
    double r, g, b;
};
Simulated simulate(const double matrix[3][3], int r, int g, int b)
{
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    };
    auto encoded = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 1 / 2.4) - 0.055);
    };
    const double l[3] = {linear(r), linear(g), linear(b)};
    double out[3];
    for (int i = 0; i < 3; i++)
        out[i] = encoded(matrix[i][0] * l[0] + matrix[i][1] * l[1] + matrix[i][2] * l[2]);
    return {out[0], out[1], out[2]};
}
const double PROTANOPIA[3][3] = {{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}};
const double DEUTERANOPIA[3][3] = {{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}};
// Colours closer than this (sRGB units) pass for one another.
const double CONFUSABLE_DISTANCE = 30.0;

// Legend colours that look alike to a protanope or deuteranope carry marks that do not.
TEST_F(ReadableCalendar, LegendColoursThatLookAlikeCarryDifferentMarks)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2027, 1, 10)).c_str());
    GdkPixbuf *legend = picture_of(legend_area);
    ASSERT_NE(legend, nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(legend_area, &a);
    const int seg = a.width / 9;
    struct Segment {
        int r, g, b, mark;
    } segments[9];
    for (int i = 0; i < 9; i++) {
        const guchar *p = gdk_pixbuf_get_pixels(legend) +
                          (a.height / 2) * gdk_pixbuf_get_rowstride(legend) +
                          (i * seg + seg / 4) * gdk_pixbuf_get_n_channels(legend);
        // The mark stands in the segment's right half.
        segments[i] = {p[0], p[1], p[2],
                       mark_seen(legend, i * seg + seg / 2.0 + 1, 1, seg / 2.0 - 2, a.height - 2)};
        EXPECT_EQ(segments[i].mark, rating_class((Rating)(i - 4))) << "segment " << i;
    }
    save_screenshot("legend-marks.png");
    g_object_unref(legend);
    for (const auto *matrix : {PROTANOPIA, DEUTERANOPIA}) {
        int confusable = 0;
        for (int i = 0; i < 9; i++)
            for (int j = i + 1; j < 9; j++) {
                if (rating_class((Rating)(i - 4)) == rating_class((Rating)(j - 4)))
                    continue;
                const Simulated s = simulate(matrix, segments[i].r, segments[i].g, segments[i].b);
                const Simulated t = simulate(matrix, segments[j].r, segments[j].g, segments[j].b);
                const double distance = sqrt((s.r - t.r) * (s.r - t.r) + (s.g - t.g) * (s.g - t.g) +
                                             (s.b - t.b) * (s.b - t.b));
                if (distance >= CONFUSABLE_DISTANCE)
                    continue;
                confusable++;
                EXPECT_NE(segments[i].mark, segments[j].mark) << i << " and " << j;
            }
        // The simulation does make some classes' colours look alike.
        EXPECT_GT(confusable, 2);
    }
}

// Ctrl+Page Down and Ctrl+Page Up change the month wherever the focus is, the plant list's
// included, and leave the chosen plant and the settings file alone; so do the arrow buttons
// beside the month and year boxes.
TEST_F(ReadableCalendar, CtrlPageKeysAndArrowButtonsChangeTheMonthFromAnywhere)
{
    const std::string ini = ini_text(0, local_time_of(2009, 12, 10));
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
    GdkWindow *window = gtk_widget_get_window(main_window);
    struct Step {
        GtkWidget *focus;
        guint key;
        int month, year;
    } steps[] = {
        {plant_view, GDK_Page_Down, 1, 2010},  {plant_view, GDK_Page_Up, 12, 2009},
        {year_spin, GDK_Page_Down, 1, 2010},   {marks_check(), GDK_Page_Down, 2, 2010},
        {calendar_area, GDK_Page_Up, 1, 2010},
    };
    for (const Step &s : steps) {
        gtk_widget_grab_focus(s.focus);
        pump();
        ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(main_window)), s.focus)
            << G_OBJECT_TYPE_NAME(s.focus);
        const int plant = model->current_plant;
        ASSERT_TRUE(gdk_test_simulate_key(window, 5, 5, s.key, GDK_CONTROL_MASK, GDK_KEY_PRESS));
        pump();
        EXPECT_EQ(model->month_table.month, s.month) << G_OBJECT_TYPE_NAME(s.focus);
        EXPECT_EQ(model->month_table.year, s.year) << G_OBJECT_TYPE_NAME(s.focus);
        EXPECT_EQ(model->current_plant, plant) << "the list moved";
    }
    EXPECT_EQ(settings_file(), ini) << "a month change saves nothing";

    // The arrow buttons after the year box: previous, then next.
    std::vector<GtkWidget *> arrows;
    GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(year_spin)));
    for (GList *c = children; c; c = c->next) {
        if (!GTK_IS_HBOX(c->data))
            continue;
        GList *buttons = gtk_container_get_children(GTK_CONTAINER(c->data));
        for (GList *b = buttons; b; b = b->next)
            arrows.push_back(GTK_WIDGET(b->data));
        g_list_free(buttons);
    }
    g_list_free(children);
    ASSERT_EQ(arrows.size(), 2u);
    gtk_button_clicked(GTK_BUTTON(arrows[0]));
    pump();
    EXPECT_EQ(model->month_table.month, 12);
    EXPECT_EQ(model->month_table.year, 2009);
    gtk_button_clicked(GTK_BUTTON(arrows[1]));
    gtk_button_clicked(GTK_BUTTON(arrows[1]));
    pump();
    EXPECT_EQ(model->month_table.month, 2);
    EXPECT_EQ(model->month_table.year, 2010);
}

// A dialog that comes up while a key is handled, closed and counted.
gboolean close_dialogs(gpointer data)
{
    int *seen = (int *)data;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            (*seen)++;
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CLOSE);
            gtk_widget_hide(GTK_WIDGET(w->data));
        }
    g_list_free(windows);
    return TRUE;
}

// In the year box Ctrl+A selects its text; the About dialog's shortcut waits for the focus to
// leave the text field.
TEST_F(ReadableCalendar, CtrlASelectsTheYearBoxTextInsteadOfOpeningAbout)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2009, 12, 10)).c_str());
    int dialogs = 0;
    const guint watch = g_timeout_add(50, close_dialogs, &dialogs);
    gtk_widget_grab_focus(year_spin);
    gtk_editable_select_region(GTK_EDITABLE(year_spin), 0, 0);
    ASSERT_TRUE(gdk_test_simulate_key(gtk_widget_get_window(main_window), 5, 5, GDK_a,
                                      GDK_CONTROL_MASK, GDK_KEY_PRESS));
    pump();
    int start = -1, end = -1;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(year_spin), &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(dialogs, 0) << "About opened over the year box";
    g_source_remove(watch);
}

// A year typed beyond the year box's bounds is kept within them, and the status bar says so.
TEST_F(ReadableCalendar, YearBeyondTheBoundsIsToldInTheStatusBar)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2009, 12, 10)).c_str());
    struct Case {
        const char *typed;
        int year;
        const char *note;
    } cases[] = {
        {"2300", 2200, "The calendar covers the years 1900 to 2200: 2300 is shown as 2200."},
        {"1500", 1900, "The calendar covers the years 1900 to 2200: 1500 is shown as 1900."},
    };
    for (const Case &c : cases) {
        gtk_entry_set_text(GTK_ENTRY(year_spin), c.typed);
        gtk_spin_button_update(GTK_SPIN_BUTTON(year_spin));
        pump();
        EXPECT_EQ(model->month_table.year, c.year);
        EXPECT_EQ(status_text(), c.note);
    }
    // A year within the bounds brings no note.
    gtk_entry_set_text(GTK_ENTRY(year_spin), "2010");
    gtk_spin_button_update(GTK_SPIN_BUTTON(year_spin));
    pump();
    EXPECT_EQ(model->month_table.year, 2010);
    EXPECT_EQ(status_text().rfind("Current Data/Time:", 0), 0u) << status_text();
}

// The printed page's title names the month as each language needs it there; the window's
// title keeps its own words.
TEST_F(ReadableCalendar, PrintedTitleNamesTheMonthInTheFormTheLanguageNeeds)
{
    struct Case {
        const char *locale, *expected, *window_title;
    } cases[] = {
        {"en_US.UTF-8", "Calendar for month December 2026", "Calendar for month"},
        {"ru_RU.UTF-8", "Календарь на декабрь 2026", "Календарь на месяц"},
    };
    for (const Case &c : cases) {
        OPEN_WINDOW_OR_SKIP(c.locale, ini_text(3, local_time_of(2026, 12, 10)).c_str());
        char *month = report_month_title(12, 2026);
        char *title = printed_title(month);
        EXPECT_STREQ(title, c.expected);
        g_free(title);
        g_free(month);
        GtkWidget *header = gtk_widget_get_parent(month_combo);
        GList *children = gtk_container_get_children(GTK_CONTAINER(header));
        ASSERT_TRUE(children && GTK_IS_LABEL(children->data));
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(children->data))),
                  std::string(c.window_title) + " ");
        g_list_free(children);
        TearDown();
    }
}

// At the first size the plant list starts on a whole row, whichever plant it centres.
TEST_F(ReadableCalendar, PlantListStartsOnAWholeRow)
{
    for (int plant : {0, 20, 40}) {
        const std::string ini =
            "[Common]\ncur_plant_date=" + std::to_string(local_time_of(2009, 3, 10)) +
            "\ncur_plant_work=0\ncur_plant_plant=" + std::to_string(plant) +
            "\ncur_plant_filtr=0\n";
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
        pump();
        GdkRectangle visible;
        gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(plant_view), &visible);
        GtkTreePath *first = gtk_tree_path_new_first();
        GdkRectangle row;
        gtk_tree_view_get_background_area(GTK_TREE_VIEW(plant_view), first, NULL, &row);
        gtk_tree_path_free(first);
        ASSERT_GT(row.height, 0);
        GtkAdjustment *adjustment = gtk_tree_view_get_vadjustment(GTK_TREE_VIEW(plant_view));
        const int value = (int)gtk_adjustment_get_value(adjustment);
        const int highest =
            (int)(gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
        // Scrolled to a whole row, unless the list's end holds it.
        EXPECT_TRUE(value % row.height == 0 || value == highest)
            << "plant " << plant << ": the top row is cut by " << value % row.height << " of "
            << row.height << " pixels";
        TearDown();
    }
}

} // namespace
