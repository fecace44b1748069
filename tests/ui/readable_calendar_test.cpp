// The calendar read without telling its colours apart: rating marks in every day cell at the
// window's first size and with a large font, the legend's marks beside its colours, and the
// tooltip's reason for a rating.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <gtk/gtk.h>
#include <math.h>
#include <string>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_moon.h"
#include "app/ui/main_content.h"
#include "app/ui/moon_glyphs.h"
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
    // A bar is much wider than high.
    if ((x1 - x0) >= 2 * (y1 - y0) && (y1 - y0) <= std::max(2, (x1 - x0) / 3))
        return RATING_NEUTRAL;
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
        const MonthLayout &month = calendar_layout(calendar_area);
        ASSERT_EQ(month.days, month_table.days_in_month);
        MonthLayout *with_marks = new MonthLayout(month);
        GdkPixbuf *on = picture_of(calendar_area);
        ASSERT_NE(on, nullptr);
        int marks = 0;
        for (int d = 1; d <= with_marks->days; d++) {
            DayStretch stretches[MAX_DAY_STRETCHES];
            const int count = day_rating_stretches(rated_periods, rated_period_count, d, stretches);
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
    ASSERT_EQ(calendar_layout(calendar_area).rows, 6);
    save_screenshot("january-2027-weeding-600x400.png");
    expect_marks_in_every_cell("600x400");
}

// A five-week month with a 16-point font: the numbers take most of each cell.
TEST_F(ReadableCalendar, FiveWeekMonthWithALargeFontShowsMarksInEveryCell)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2026, 3, 10)).c_str());
    use_font("Sans 16");
    ASSERT_EQ(calendar_layout(calendar_area).rows, 5);
    save_screenshot("march-2026-weeding-16pt.png");
    expect_marks_in_every_cell("16 pt");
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

} // namespace
