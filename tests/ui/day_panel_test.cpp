// The day panel under the calendar: its words for a day against published times, following the
// selected day, the work and the month, its open or closed state across a restart, and its text
// selected and copied from the keyboard.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "app/ui/day_panel.h"
#include "app/ui/main_content.h"
#include "tests/ui/ui_fixture.h"

namespace
{

std::string ini_at(int work, long date)
{
    return "[Common]\ncur_plant_date=" + std::to_string(date) +
           "\ncur_plant_work=" + std::to_string(work) + "\ncur_plant_plant=0\ncur_plant_filtr=0\n";
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    lines.push_back(text.substr(from));
    return lines;
}

bool starts_with(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Closes every shown dialog, counting them in *count.
gboolean close_dialogs(gpointer count)
{
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next) {
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            ++*(int *)count;
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        }
    }
    g_list_free(windows);
    return TRUE;
}

// Whether a line of text begins with start.
bool has_line(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0 ||
           text.find("\n" + start) != std::string::npos;
}

class DayPanelTest : public MainWindowTest
{
  protected:
    static DayPanel *panel() { return content->day_panel; }
    static bool is_open() { return gtk_expander_get_expanded(GTK_EXPANDER(panel()->expander)); }
    static void open_panel()
    {
        gtk_expander_set_expanded(GTK_EXPANDER(panel()->expander), TRUE);
        wait_for_text_mapped(true);
    }
    // The expander shows or hides its text at the end of its animation.
    static void wait_for_text_mapped(bool mapped)
    {
        const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while ((bool)gtk_widget_get_mapped(panel()->text_view) != mapped &&
               g_get_monotonic_time() < deadline)
            pump();
        ASSERT_EQ((bool)gtk_widget_get_mapped(panel()->text_view), mapped);
        // The window grows for the open panel, and the calendar's cells move with it.
        GtkRequisition wanted = {0, 0};
        GtkAllocation has = {0, 0, 0, 0};
        do {
            pump();
            gtk_widget_size_request(main_window, &wanted);
            gtk_widget_get_allocation(main_window, &has);
        } while ((has.width < wanted.width || has.height < wanted.height) &&
                 g_get_monotonic_time() < deadline);
        ASSERT_GE(has.height, wanted.height);
        gdk_window_process_updates(gtk_widget_get_window(calendar_area), FALSE);
    }
    // What the panel shows, as its text view holds it.
    static std::string shown_text()
    {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(panel()->text_view));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string result = text;
        g_free(text);
        return result;
    }
    static std::string first_line() { return lines_of(shown_text()).front(); }
};

// 26 March 2009 in UTC, for planting: PyEphem has the Moon enter Aries at 05:03:10 UT and the
// new moon at 16:05:56 UT (F. Espenak's phase table: 16:06), so the new-moon period (twelve hours
// either side) begins at 04:06. The previous new moon fell on 25 February 2009 at 01:35 UT
// (Espenak), so at noon the Moon is 29.43 days old and lit next to nothing; in Aries, a fire
// sign, the day is a fruit day, and the Moon, just past the ecliptic's southern half, climbs
// north. Times within two minutes, the age within 0.1 day, the lit part within 1 per cent.
TEST_F(DayPanelTest, DescribesADayAsPublishedTimesHaveIt)
{
    struct Case {
        const char *locale;
        const char *date, *signs, *sign_change, *phases, *phase_change, *new_moon, *rating,
            *element, *light, *sky;
    } cases[] = {
        {"en_US.UTF-8", "Thursday, 26 March 2009", "Moon in Pisces until ", ", then in Aries",
         "Phase: waning moon until ", ", then new moon", "New moon at ", "Plant/replant, ",
         "Fruit day, ascending Moon",
         "Illumination at noon: ", "Moonrise, moonset and lunar day: no location is set"},
        {"ru_RU.UTF-8", "Четверг, 26 марта 2009", "Луна в Рыбах до ", ", затем в Овне",
         "Фаза: убывающая Луна до ", ", затем новолуние", "Новолуние в ", "Посадка/пересадка, ",
         "День плодов, восходящая Луна",
         "Освещённость в полдень: ", "Восход и заход Луны, лунный день: место не задано"},
    };
    ScopedZone zone("UTC");
    for (const Case &c : cases) {
        OPEN_WINDOW_OR_SKIP(c.locale, ini_at(0, local_time_of(2009, 3, 10)).c_str());
        open_panel();
        select_day(model, 26);
        const std::vector<std::string> lines = lines_of(shown_text());
        ASSERT_GE(lines.size(), 9u) << shown_text();
        EXPECT_EQ(lines[0], c.date);
        ASSERT_TRUE(starts_with(lines[1], c.signs)) << lines[1];
        EXPECT_NEAR(minutes_after(lines[1], c.signs), 5 * 60 + 3, 2) << lines[1];
        EXPECT_EQ(lines[1].substr(std::string(c.signs).size() + 5), c.sign_change);
        ASSERT_TRUE(starts_with(lines[2], c.phases)) << lines[2];
        EXPECT_NEAR(minutes_after(lines[2], c.phases), 4 * 60 + 6, 2) << lines[2];
        EXPECT_EQ(lines[2].substr(std::string(c.phases).size() + 5), c.phase_change);
        EXPECT_NEAR(minutes_after(lines[3], c.new_moon), 16 * 60 + 6, 2) << lines[3];
        // Planting is never done at a new moon: the rating with the reason for each sign.
        EXPECT_TRUE(starts_with(lines[4], c.rating)) << lines[4];
        EXPECT_NE(
            lines[4].find(c.locale[0] == 'e' ? "most unsuccessful" : "наиболее неблагоприятно"),
            std::string::npos)
            << lines[4];
        const std::string text = shown_text();
        EXPECT_NE(text.find("\n" + std::string(c.element) + "\n"), std::string::npos) << text;

        // The light line: a percentage and the age with the locale's decimal mark.
        const size_t light_at = text.find("\n" + std::string(c.light));
        ASSERT_NE(light_at, std::string::npos) << text;
        const std::string light =
            text.substr(light_at + 1, text.find('\n', light_at + 1) - light_at - 1);
        const int percent = atoi(light.c_str() + std::string(c.light).size());
        EXPECT_LE(percent, 1) << light;
        const size_t age_at = light.find_first_of("0123456789", light.find(", "));
        ASSERT_NE(age_at, std::string::npos) << light;
        std::string age = light.substr(age_at, 4);
        const char mark = c.locale[0] == 'e' ? '.' : ',';
        ASSERT_EQ(age[2], mark) << light;
        age[2] = '.';
        EXPECT_NEAR(g_ascii_strtod(age.c_str(), NULL), 29.43, 0.1) << light;
        EXPECT_TRUE(starts_with(lines.back(), c.sky)) << text;
        TearDown();
    }
}

// The full moon of 11 March 2009 fell at 02:38 UT (Espenak): at noon the Moon is lit all but
// entirely and 14.43 days past the new moon of 25 February.
TEST_F(DayPanelTest, GivesTheLightAndAgeOfAFullMoonDay)
{
    ScopedZone zone("UTC");
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(3, local_time_of(2009, 3, 10)).c_str());
    open_panel();
    select_day(model, 11);
    const std::string text = shown_text();
    const int percent_at = (int)text.find("Illumination at noon: ");
    ASSERT_GE(percent_at, 0) << text;
    double percent = 0, age = 0;
    ASSERT_EQ(sscanf(text.c_str() + percent_at, "Illumination at noon: %lf%%, Moon's age %lf days",
                     &percent, &age),
              2)
        << text;
    EXPECT_GE(percent, 99) << text;
    EXPECT_NEAR(age, 14.43, 0.1) << text;
}

// Berlin, 22 March 2018: the Moon rose at 08:43 CET and did not set that day (Tagesspiegel,
// 2018-03-21); lunar day 6 began at that rise. Within two minutes.
TEST_F(DayPanelTest, ShowsTheMoonOverTheGarden)
{
    ScopedZone zone("Europe/Berlin");
    const std::string ini = ini_at(3, local_time_of(2018, 3, 10)) +
                            "[Location]\nlat_deg=52.52\nlon_deg=13.405\nplace=Berlin\n";
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
    open_panel();
    select_day(model, 22);
    const std::string text = shown_text();
    EXPECT_EQ(first_line(), "Thursday, 22 March 2018");
    EXPECT_NEAR(minutes_after(text, "\nMoonrise: "), 8 * 60 + 43, 2) << text;
    EXPECT_NE(text.find("\nMoonset: none\n"), std::string::npos) << text;
    EXPECT_EQ(minutes_after(text, "\nLunar day 6 from "), minutes_after(text, "\nMoonrise: "))
        << text;
}

// Without a selected day the panel shows the month's first day, or today in today's month; the
// keys that select a day, a new work, a new month and a closed panel opened again all bring the
// model's day. (The keys, not clicks: the window grows for the open panel and moves the cells.)
TEST_F(DayPanelTest, FollowsTheSelectedDayTheWorkAndTheMonth)
{
    ScopedZone zone("UTC");
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(3, local_time_of(2009, 3, 10)).c_str());
    open_panel();
    EXPECT_EQ(first_line(), "Sunday, 1 March 2009");
    EXPECT_TRUE(has_line(shown_text(), "Weeding: ")) << shown_text();

    gtk_widget_grab_focus(calendar_area);
    press(GDK_End);
    EXPECT_EQ(first_line(), "Tuesday, 31 March 2009");
    gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), 5);
    pump();
    EXPECT_EQ(model->selected_day, 31);
    EXPECT_EQ(first_line(), "Tuesday, 31 March 2009");
    EXPECT_TRUE(has_line(shown_text(), "Watering: ")) << shown_text();
    EXPECT_FALSE(has_line(shown_text(), "Weeding: ")) << shown_text();

    press(GDK_Page_Down);
    EXPECT_EQ(first_line(), "Thursday, 30 April 2009");

    // Closed, it still follows: opened again it shows the day chosen meanwhile.
    gtk_expander_set_expanded(GTK_EXPANDER(panel()->expander), FALSE);
    pump();
    press(GDK_Left);
    open_panel();
    EXPECT_EQ(first_line(), "Wednesday, 29 April 2009");

    // Today's month without a selection: today.
    show_current_month(model);
    pump();
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    ASSERT_EQ(model->selected_day, 0);
    const std::string date = first_line();
    EXPECT_NE(date.find(" " + std::to_string(today.tm_mday) + " "), std::string::npos) << date;
    EXPECT_NE(date.find(std::to_string(today.tm_year + 1900)), std::string::npos) << date;
}

// Closed at first; Alt+D opens it and Tab reaches its text; a new start opens it as it was left,
// and closed again it stays closed.
TEST_F(DayPanelTest, OpenOrClosedIsRememberedAcrossARestart)
{
    ScopedZone zone("UTC");
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(3, local_time_of(2009, 3, 10)).c_str());
    EXPECT_FALSE(is_open());
    EXPECT_FALSE(gtk_widget_get_mapped(panel()->text_view));

    press(GDK_d, GDK_MOD1_MASK);
    ASSERT_TRUE(is_open());
    wait_for_text_mapped(true);
    EXPECT_NE(settings_file().find("day_panel=1\n"), std::string::npos) << settings_file();
    EXPECT_EQ(first_line(), "Sunday, 1 March 2009");
    GtkWindow *window = GTK_WINDOW(main_window);
    for (int i = 0; i < 40 && gtk_window_get_focus(window) != panel()->text_view; i++)
        press(GDK_Tab);
    EXPECT_EQ(gtk_window_get_focus(window), panel()->text_view);

    ASSERT_TRUE(restart_window());
    EXPECT_TRUE(is_open());
    EXPECT_TRUE(gtk_widget_get_mapped(panel()->text_view));
    EXPECT_EQ(first_line(), "Sunday, 1 March 2009");

    press(GDK_d, GDK_MOD1_MASK);
    EXPECT_FALSE(is_open());
    EXPECT_NE(settings_file().find("day_panel=0\n"), std::string::npos) << settings_file();
    ASSERT_TRUE(restart_window());
    EXPECT_FALSE(is_open());
    EXPECT_FALSE(gtk_widget_get_mapped(panel()->text_view));
}

// In the focused text Ctrl+A selects it all (not the window's About) and Ctrl+C puts it on the
// clipboard; the month keys move the text's cursor there, not the month. Screen readers find the
// text by the panel's name, in both languages.
TEST_F(DayPanelTest, TextIsSelectedAndCopiedFromTheKeyboard)
{
    struct Case {
        const char *locale, *name;
    } cases[] = {{"en_US.UTF-8", "Day details"}, {"ru_RU.UTF-8", "Подробности дня"}};
    ScopedZone zone("UTC");
    for (const Case &c : cases) {
        OPEN_WINDOW_OR_SKIP(c.locale, ini_at(3, local_time_of(2009, 3, 10)).c_str());
        open_panel();
        select_day(model, 26);
        pump();
        AtkObject *accessible = gtk_widget_get_accessible(panel()->text_view);
        EXPECT_STREQ(atk_object_get_name(accessible), c.name);
        EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TEXT);

        gtk_widget_grab_focus(panel()->text_view);
        pump();
        GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, "", 0);
        // A dialog that Ctrl+A opened by mistake is closed again, and counted.
        int dialogs = 0;
        const guint closer = g_timeout_add(50, close_dialogs, &dialogs);
        press(GDK_a, GDK_CONTROL_MASK);
        press(GDK_c, GDK_CONTROL_MASK);
        g_source_remove(closer);
        EXPECT_EQ(dialogs, 0) << "Ctrl+A opened the About box";
        char *copied = gtk_clipboard_wait_for_text(clipboard);
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(std::string(copied), shown_text());
        g_free(copied);

        press(GDK_Page_Down);
        press(GDK_Home);
        EXPECT_EQ(model->month_table.month, 3);
        EXPECT_EQ(model->selected_day, 26);
        TearDown();
    }
}

} // namespace
