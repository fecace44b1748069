// The gardener's almanac in the window: the tooltip's line of the day's element and course with
// the day's Moon events and their times, in both languages, and the small mark of a day with a
// perigee, apogee, node or eclipse, which leaves the rating marks where they were.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <math.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_tooltip.h"
#include "app/ui/main_content.h"
#include "app/ui/month_layout.h"
#include "app/ui/moon_glyphs.h"
#include "tests/ui/ui_fixture.h"

namespace
{

std::string ini_text(int work, long date)
{
    return "[Common]\ncur_plant_date=" + std::to_string(date) +
           "\ncur_plant_work=" + std::to_string(work) + "\ncur_plant_plant=0\ncur_plant_filtr=0\n";
}

class AlmanacCalendar : public MainWindowTest
{
  protected:
    ScopedZone utc_{"UTC"};

    std::string tooltip(int day)
    {
        char *work = shown_work_name(model);
        char *raw = day_tooltip_text(model, day, work);
        g_free(work);
        std::string text = raw ? raw : "";
        g_free(raw);
        return text;
    }
};

// Minutes after midnight of the "HH:MM" that follows title in text; -1 when it is not there.
int minutes_after(const std::string &text, const std::string &title)
{
    const size_t at = text.find(title + " ");
    if (at == std::string::npos || at + title.size() + 6 > text.size())
        return -1;
    const std::string hhmm = text.substr(at + title.size() + 1, 5);
    if (hhmm[2] != ':')
        return -1;
    return atoi(hhmm.substr(0, 2).c_str()) * 60 + atoi(hhmm.substr(3, 2).c_str());
}

struct DayCase {
    int day;
    const char *element_en, *element_ru; // the element line's first words
    const char *event_en, *event_ru;     // NULL for a day without a marked event
    int published_min;                   // UT, minutes after midnight
    int tolerance_min;
};

// August 2026 in UT. The eclipses from the Five Millennium Canons (NASA): total solar, greatest
// 12 August 17:46, partial lunar 28 August 04:13. The perigee and the descending node from
// PyEphem's Moon, a theory independent of ours: least distance 10 August 11:11, latitude zero
// 13 August 09:57. The new moon of the 12th stands in Leo with the Sun (a fire sign, fruit),
// the full moon of the 28th in Pisces opposite the Sun in Virgo (a water sign, leaf).
const DayCase AUGUST_2026[] = {
    {10, NULL, NULL, "Perigee", "Перигей", 11 * 60 + 11, 10},
    {12, "Fruit day", "День плодов", "Total solar eclipse", "Полное солнечное затмение",
     17 * 60 + 46, 3},
    {13, NULL, NULL, "Descending node", "Нисходящий узел", 9 * 60 + 57, 2},
    {28, "Leaf day", "День листьев", "Partial lunar eclipse", "Частное лунное затмение",
     4 * 60 + 13, 3},
    {5, NULL, NULL, NULL, NULL, 0, 0},
};

TEST_F(AlmanacCalendar, TooltipNamesTheDaysElementCourseAndEventsInBothLanguages)
{
    for (const char *locale : {"en_US.UTF-8", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(locale);
        const bool english = locale[0] == 'e';
        OPEN_WINDOW_OR_SKIP(locale, ini_text(0, local_time_of(2026, 8, 12)).c_str());
        ASSERT_EQ(model->month_table.month, 8);
        const std::set<std::string> elements =
            english ? std::set<std::string>{"Fruit day", "Root day", "Flower day", "Leaf day"}
                    : std::set<std::string>{"День плодов", "День корней", "День цветов",
                                            "День листьев"};
        const std::string ascending = english ? "ascending Moon" : "восходящая Луна";
        const std::string descending = english ? "descending Moon" : "нисходящая Луна";
        for (const DayCase &c : AUGUST_2026) {
            const std::string text = tooltip(c.day);
            SCOPED_TRACE(text);
            // One line names the element and the course.
            bool element_line = false;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                const std::string line = text.substr(start, end - start);
                const size_t comma = line.find(", ");
                if (comma != std::string::npos && elements.count(line.substr(0, comma)) &&
                    (line.substr(comma + 2) == ascending || line.substr(comma + 2) == descending)) {
                    element_line = true;
                    const char *element = english ? c.element_en : c.element_ru;
                    if (element) {
                        EXPECT_EQ(line.substr(0, comma), element);
                    }
                }
                start = end + 1;
            }
            EXPECT_TRUE(element_line) << "day " << c.day;
            const char *event = english ? c.event_en : c.event_ru;
            if (event) {
                const int found = minutes_after(text, event);
                ASSERT_GE(found, 0) << event;
                EXPECT_LE(abs(found - c.published_min), c.tolerance_min) << event;
            } else {
                for (const char *title : {"Perigee", "Apogee", "node", "eclipse", "Перигей",
                                          "Апогей", "узел", "затмение"})
                    EXPECT_EQ(text.find(title), std::string::npos) << title;
            }
        }
        TearDown();
    }
}

// A day's event may be the only line added: the tooltip's own lines come first and stay.
TEST_F(AlmanacCalendar, TooltipKeepsItsOwnLinesFirst)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2026, 8, 12)).c_str());
    const std::string text = tooltip(12);
    EXPECT_EQ(text.rfind("Wednesday, 12 August 2026\nMoon in ", 0), 0u) << text;
    EXPECT_LT(text.find("Weeding: "), text.find("Fruit day")) << text;
}

// Days with a perigee, apogee, node or eclipse in August 2026 (published eclipses on the 12th
// and 28th; PyEphem's perigee on the 10th, apogee on the 22nd, nodes on the 13th and 27th).
const std::set<int> MARKED_DAYS = {10, 12, 13, 22, 27, 28};

bool ink_in(GdkPixbuf *pixbuf, double x, double y, double size)
{
    for (int yy = (int)floor(y); yy < (int)ceil(y + size); yy++)
        for (int xx = (int)floor(x); xx < (int)ceil(x + size); xx++) {
            if (xx < 0 || yy < 0 || xx >= gdk_pixbuf_get_width(pixbuf) ||
                yy >= gdk_pixbuf_get_height(pixbuf))
                continue;
            const guchar *p = gdk_pixbuf_get_pixels(pixbuf) +
                              yy * gdk_pixbuf_get_rowstride(pixbuf) +
                              xx * gdk_pixbuf_get_n_channels(pixbuf);
            if (std::max({p[0], p[1], p[2]}) < 128)
                return true;
        }
    return false;
}

TEST_F(AlmanacCalendar, DaysWithAnEventCarryTheirMark)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2026, 8, 12)).c_str());
    gtk_window_move(GTK_WINDOW(main_window), 0, 0);
    gtk_window_resize(GTK_WINDOW(main_window), 1000, 900);
    for (int i = 0; i < 100 && model->day_cells[0].y1 - model->day_cells[0].y0 < 90; i++)
        pump();
    ASSERT_GE(model->day_cells[0].y1 - model->day_cells[0].y0, 90);
    save_screenshot("august-2026-almanac-marks.png");
    GtkAllocation a;
    gtk_widget_get_allocation(calendar_area, &a);
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(calendar_area),
                                                     NULL, 0, 0, 0, 0, a.width, a.height);
    ASSERT_NE(pixbuf, nullptr);
    const MonthLayout &layout = calendar_layout(calendar);
    ASSERT_EQ(layout.days, 31);
    int marked = 0;
    for (int d = 1; d <= 31; d++) {
        const DayGlyphLayout &g = layout.glyphs[d - 1];
        // At this size every cell has room for it.
        ASSERT_TRUE(g.has_event) << d;
        EXPECT_EQ(layout.event_mark[d - 1], MARKED_DAYS.count(d) == 1) << d;
        EXPECT_EQ(ink_in(pixbuf, g.event_x, g.event_y, g.event_size), MARKED_DAYS.count(d) == 1)
            << d;
        marked += layout.event_mark[d - 1];
    }
    EXPECT_EQ(marked, (int)MARKED_DAYS.size());
    g_object_unref(pixbuf);
}

// The event marks take only room that is left over: every rating mark keeps its place and
// size, at a cramped and a roomy size of the calendar.
TEST(AlmanacLayout, EventMarksLeaveTheRatingMarksAsTheyWere)
{
    ScopedZone utc("UTC");
    MonthTable table;
    compute_month_table(8, 2026, &table);
    MonthAlmanac almanac;
    compute_month_almanac(&table, &almanac);
    rate_month(&table, WORK_WEEDING, 0);
    for (const double size : {280.0, 420.0, 900.0}) {
        SCOPED_TRACE(size);
        MonthLayoutInput in = {&table, rated_periods, rated_period_count, 1,    size * 1.2,
                               size,   16.0,          14.0,               12.0, true,
                               true,   0,             false,              NULL, {0, 0, 0, 0},
                               0.0};
        MonthLayout *without = g_new0(MonthLayout, 1), *with = g_new0(MonthLayout, 1);
        layout_month(in, without);
        in.almanac = &almanac;
        layout_month(in, with);
        int marked = 0;
        for (int i = 0; i < with->days; i++) {
            EXPECT_FALSE(without->event_mark[i]);
            marked += with->event_mark[i];
            ASSERT_EQ(with->mark_count[i], without->mark_count[i]) << i;
            for (int m = 0; m < with->mark_count[i]; m++) {
                EXPECT_EQ(with->marks[i][m].x, without->marks[i][m].x);
                EXPECT_EQ(with->marks[i][m].y, without->marks[i][m].y);
                EXPECT_EQ(with->marks[i][m].size, without->marks[i][m].size);
            }
        }
        if (size >= 900.0) {
            EXPECT_EQ(marked, (int)MARKED_DAYS.size());
        }
        g_free(without);
        g_free(with);
    }
}

} // namespace
