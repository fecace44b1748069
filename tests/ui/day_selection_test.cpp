// The selected day: keys and clicks that move it, months it carries across, and the names a
// screen reader reads from the window's controls.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <time.h>

#include <string>
#include <vector>

#include "app/ui/calendar_model.h"
#include "app/ui/main_content.h"
#include "app/ui/month_keys.h"
#include "tests/ui/ui_fixture.h"

namespace
{

std::string ini_at(long date)
{
    return "[Common]\ncur_plant_date=" + std::to_string(date) +
           "\ncur_plant_work=3\ncur_plant_plant=0\ncur_plant_filtr=0\n";
}

class DaySelection : public MainWindowTest
{
  protected:
    void tap(guint key)
    {
        press(key);
        ASSERT_TRUE(gdk_test_simulate_key(gtk_widget_get_window(main_window), 5, 5, key,
                                          (GdkModifierType)0, GDK_KEY_RELEASE));
        pump();
    }
    // The selected date as "day.month.year", 0 for the day when none is selected.
    static std::string selected()
    {
        return std::to_string(model->selected_day) + "." +
               std::to_string(model->month_table.month) + "." +
               std::to_string(model->month_table.year);
    }
};

// Keys from a date, against the calendar: a week is seven days, and the edges of months, years
// and a leap February carry the selection over.
TEST(SelectionAfterKey, ArrowsHomeAndEndMoveAcrossMonthAndYearEdges)
{
    struct Case {
        guint key;
        CalendarDate from, to;
    } cases[] = {
        {GDK_Right, {13, 4, 2026}, {14, 4, 2026}},  {GDK_Left, {13, 4, 2026}, {12, 4, 2026}},
        {GDK_Down, {13, 4, 2026}, {20, 4, 2026}},   {GDK_Up, {13, 4, 2026}, {6, 4, 2026}},
        {GDK_Right, {31, 4, 2026}, {1, 5, 2026}},   {GDK_Left, {1, 4, 2026}, {30, 3, 2026}},
        {GDK_Down, {28, 4, 2026}, {4, 5, 2026}},    {GDK_Up, {3, 4, 2026}, {26, 3, 2026}},
        {GDK_Right, {31, 11, 2026}, {1, 0, 2027}},  {GDK_Up, {2, 0, 2027}, {26, 11, 2026}},
        {GDK_Down, {24, 1, 2024}, {2, 2, 2024}},    {GDK_Down, {24, 1, 2025}, {3, 2, 2025}},
        {GDK_Home, {17, 1, 2024}, {1, 1, 2024}},    {GDK_End, {17, 1, 2024}, {29, 1, 2024}},
        {GDK_End, {1, 1, 1900}, {28, 1, 1900}},     {GDK_KP_Right, {31, 11, 2200}, {1, 0, 2201}},
        {GDK_KP_Down, {30, 8, 2026}, {7, 9, 2026}}, {GDK_KP_End, {1, 8, 2026}, {30, 8, 2026}},
    };
    for (const Case &c : cases) {
        CalendarDate to = {0, 0, 0};
        ASSERT_TRUE(selection_after_key(c.key, c.from, &to)) << c.key;
        EXPECT_EQ(to.day, c.to.day) << c.key << " from " << c.from.day << "." << c.from.month_index;
        EXPECT_EQ(to.month_index, c.to.month_index) << c.key << " from " << c.from.day;
        EXPECT_EQ(to.year, c.to.year) << c.key << " from " << c.from.day;
    }
    CalendarDate to;
    EXPECT_FALSE(selection_after_key(GDK_Page_Down, {1, 0, 2026}, &to));
    EXPECT_FALSE(selection_after_key(GDK_a, {1, 0, 2026}, &to));
}

// The keys in the real window: a click selects, the arrows move within and across months and
// keep the focus in the calendar, Page keys keep the day, a work change keeps it, and the year
// bounds stop it.
TEST_F(DaySelection, KeysAndClicksMoveTheSelectedDayAcrossMonths)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(local_time_of(2026, 5, 10)).c_str());
    EXPECT_EQ(selected(), "0.5.2026");
    click_day(13);
    ASSERT_TRUE(gtk_widget_has_focus(calendar_area));
    EXPECT_EQ(selected(), "13.5.2026");

    struct Step {
        guint key;
        GdkModifierType modifiers;
        const char *date;
    } steps[] = {
        {GDK_Right, (GdkModifierType)0, "14.5.2026"},
        {GDK_Down, (GdkModifierType)0, "21.5.2026"},
        {GDK_Down, (GdkModifierType)0, "28.5.2026"},
        {GDK_Down, (GdkModifierType)0, "4.6.2026"}, // past the edge: June
        {GDK_Up, (GdkModifierType)0, "28.5.2026"},
        {GDK_End, (GdkModifierType)0, "31.5.2026"},
        {GDK_Page_Down, (GdkModifierType)0, "30.6.2026"}, // June is shorter
        {GDK_Home, (GdkModifierType)0, "1.6.2026"},
        {GDK_Left, (GdkModifierType)0, "31.5.2026"},
        {GDK_Page_Up, GDK_CONTROL_MASK, "30.4.2026"},
        {GDK_Page_Down, GDK_CONTROL_MASK, "30.5.2026"},
    };
    for (const Step &s : steps) {
        press(s.key, s.modifiers);
        EXPECT_EQ(selected(), s.date) << "key " << s.key;
        EXPECT_TRUE(gtk_widget_has_focus(calendar_area)) << "key " << s.key;
    }
    // The boxes follow a month the keys showed.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)), 4);

    gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), 5);
    pump();
    EXPECT_EQ(model->current_work, 5);
    EXPECT_EQ(selected(), "30.5.2026") << "a work change keeps the day";

    // Ctrl+Home shows today, selected.
    press(GDK_Home, GDK_CONTROL_MASK);
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    EXPECT_EQ(selected(), std::to_string(today.tm_mday) + "." + std::to_string(today.tm_mon + 1) +
                              "." + std::to_string(today.tm_year + 1900));

    // No step past the last month the calendar shows.
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), 11);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), YEAR_MAX);
    pump();
    gtk_widget_grab_focus(calendar_area);
    press(GDK_End);
    press(GDK_Right);
    EXPECT_EQ(selected(), "31.12.2200");
}

// Without a selected day the first arrow selects the month's first day (today only in today's
// month), and nothing happens to the day while another control has the focus.
TEST_F(DaySelection, FirstArrowSelectsAndOtherControlsKeepTheirKeys)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(local_time_of(2009, 3, 10)).c_str());
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(main_window));
    ASSERT_EQ(focus, calendar_area) << (focus ? G_OBJECT_TYPE_NAME(focus) : "no focus");
    press(GDK_Down);
    EXPECT_EQ(selected(), "1.3.2009");
    gtk_widget_grab_focus(content->report_link);
    ASSERT_TRUE(gtk_widget_is_focus(content->report_link));
    press(GDK_Right);
    press(GDK_End);
    EXPECT_EQ(selected(), "1.3.2009");
}

std::string accessible_name(GtkWidget *widget)
{
    const char *name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name ? name : "";
}

// The menu items of the menu bar's first menu, by their accessible names.
std::vector<std::string> help_item_names()
{
    std::vector<std::string> names;
    GList *bar_items = gtk_container_get_children(GTK_CONTAINER(main_menu_bar));
    GtkWidget *help = GTK_WIDGET(g_list_last(bar_items)->data);
    g_list_free(bar_items);
    GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(help));
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *i = items; i; i = i->next)
        if (!GTK_IS_SEPARATOR_MENU_ITEM(i->data))
            names.push_back(accessible_name(GTK_WIDGET(i->data)));
    g_list_free(items);
    return names;
}

// The first button in widget's tree whose accessible name is name; NULL when none is.
GtkWidget *button_named(GtkWidget *widget, const std::string &name)
{
    if (GTK_IS_BUTTON(widget) && accessible_name(widget) == name)
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return NULL;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget *found = NULL;
    for (GList *c = children; c && !found; c = c->next)
        found = button_named(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

// A screen reader reads the Help menu's items by their words (the shortcut is the item's
// accelerator, not its name), and the month and year controls by what they choose.
TEST_F(DaySelection, ControlsHaveTheirWordsAsAccessibleNames)
{
    struct Case {
        const char *locale;
        std::vector<std::string> help;
        const char *month, *year, *previous, *next, *legend;
    } cases[] = {
        {"en_US.UTF-8",
         {"Contents", "About", "Homepage", "Download other programs"},
         "Month",
         "Year",
         "Previous month",
         "Next month",
         "most unsuccessful, unsuccessful, neutral, favourable, most favourable"},
        {"ru_RU.UTF-8",
         {"Содержание", "О программе"},
         "Месяц",
         "Год",
         "Предыдущий месяц",
         "Следующий месяц",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        OPEN_WINDOW_OR_SKIP(c.locale, ini_at(local_time_of(2026, 5, 10)).c_str());
        const std::vector<std::string> names = help_item_names();
        ASSERT_GE(names.size(), c.help.size());
        for (size_t i = 0; i < c.help.size(); i++)
            EXPECT_EQ(names[i], c.help[i]);
        EXPECT_EQ(accessible_name(month_combo), c.month);
        EXPECT_EQ(accessible_name(year_spin), c.year);
        GtkWidget *previous = button_named(main_window, c.previous);
        GtkWidget *next = button_named(main_window, c.next);
        ASSERT_NE(previous, nullptr);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(gtk_widget_get_can_focus(previous));
        EXPECT_FALSE(gtk_button_get_focus_on_click(GTK_BUTTON(next)));
        EXPECT_FALSE(accessible_name(calendar_area).empty());
        if (c.legend)
            EXPECT_EQ(accessible_name(legend_area), c.legend);
        else
            EXPECT_FALSE(accessible_name(legend_area).empty());
        TearDown();
    }
}

// The month arrows beside the year box: Tab reaches them from the year box, Space on one shows
// the month before or after, and they are at least as tall as the font's em (points at the
// screen's resolution) at the default font and at 16 points.
TEST_F(DaySelection, MonthArrowsTakeTheFocusByTabAndGrowWithTheFont)
{
    SKIP_OR_FAIL_WITHOUT_DISPLAY(has_display());
    char *saved_font = NULL;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &saved_font, NULL);
    const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    struct Case {
        const char *font;
        double points;
    } cases[] = {{NULL, 10}, {"Sans 16", 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(local_time_of(2026, 5, 10)).c_str());
        if (c.font) {
            g_object_set(gtk_settings_get_default(), "gtk-font-name", c.font, NULL);
            pump();
        }
        GtkWidget *previous = button_named(main_window, "Previous month");
        GtkWidget *next = button_named(main_window, "Next month");
        ASSERT_NE(previous, nullptr);
        ASSERT_NE(next, nullptr);
        const double em_px = c.points * dpi / 72.0;
        // What the button asks for itself: the header row would stretch it anyway.
        for (GtkWidget *arrow : {previous, next}) {
            GtkRequisition asked;
            gtk_widget_size_request(arrow, &asked);
            EXPECT_GE(asked.height, em_px) << accessible_name(arrow);
        }
        gtk_widget_grab_focus(year_spin);
        pump();
        press(GDK_Tab);
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(main_window)), previous);
        // A button is clicked when its key goes up.
        tap(GDK_space);
        EXPECT_EQ(selected(), "0.4.2026");
        press(GDK_Tab);
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(main_window)), next);
        tap(GDK_space);
        tap(GDK_space);
        EXPECT_EQ(selected(), "0.6.2026");
        g_object_set(gtk_settings_get_default(), "gtk-font-name", saved_font, NULL);
        TearDown();
    }
    g_free(saved_font);
}

void count_active_descendant(AtkObject *, gpointer child, gpointer data)
{
    static_cast<std::vector<AtkObject *> *>(data)->push_back(ATK_OBJECT(child));
}

// A screen reader walks the days of a six-week month (May 2026 with Sunday-first weeks): each
// is named with its weekday, date, rating class and work and described by the reasons; the
// selected day is the selected and focused child, announced as the calendar's active one.
TEST_F(DaySelection, ScreenReaderReadsEveryDayAndFollowsTheSelection)
{
    static const char *const WEEKDAYS_EN[] = {"Friday",  "Saturday",  "Sunday",  "Monday",
                                              "Tuesday", "Wednesday", "Thursday"};
    static const char *const WEEKDAYS_RU[] = {"Пятница", "Суббота", "Воскресенье", "Понедельник",
                                              "Вторник", "Среда",   "Четверг"};
    struct Case {
        const char *locale;
        const char *const *weekdays;
        const char *month, *work_part, *work;
        std::vector<std::string> classes;
    } cases[] = {
        {"en_US.UTF-8",
         WEEKDAYS_EN,
         "May",
         "for Weeding",
         "Weeding",
         {"most unsuccessful", "unsuccessful", "neutral", "favourable", "most favourable"}},
        {"ru_RU.UTF-8",
         WEEKDAYS_RU,
         "мая",
         "для работы «Прополка»",
         "Прополка",
         {"наиболее неблагоприятно", "неблагоприятно", "нейтрально", "благоприятно",
          "наиболее благоприятно"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        OPEN_WINDOW_OR_SKIP(c.locale, ini_at(local_time_of(2026, 5, 10)).c_str());
        AtkObject *table = gtk_widget_get_accessible(calendar_area);
        ASSERT_TRUE(GTK_IS_ACCESSIBLE(table)) << "gail is not loaded";
        EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_TABLE);
        ASSERT_EQ(atk_object_get_n_accessible_children(table), 31);
        for (int d = 1; d <= 31; d++) {
            AtkObject *day = atk_object_ref_accessible_child(table, d - 1);
            ASSERT_NE(day, nullptr);
            const std::string name = atk_object_get_name(day);
            const std::string reasons = atk_object_get_description(day);
            const std::string date = std::string(c.weekdays[(d - 1) % 7]) + ", " +
                                     std::to_string(d) + " " + c.month + " 2026: ";
            EXPECT_EQ(name.compare(0, date.size(), date), 0) << name;
            EXPECT_NE(name.find(c.work_part), std::string::npos) << name;
            bool has_class = false;
            for (const std::string &words : c.classes)
                has_class = has_class || name.find(words) != std::string::npos;
            EXPECT_TRUE(has_class) << name;
            // A reason per sign the day meets, each naming the work.
            EXPECT_NE(reasons.find(c.work), std::string::npos) << reasons;
            EXPECT_EQ(atk_object_get_parent(day), table);
            EXPECT_EQ(atk_object_get_index_in_parent(day), d - 1);
            g_object_unref(day);
        }

        std::vector<AtkObject *> announced;
        g_signal_connect(table, "active-descendant-changed", G_CALLBACK(count_active_descendant),
                         &announced);
        gtk_widget_grab_focus(calendar_area);
        select_day(model, 13);
        pump();
        AtkObject *thirteenth = atk_object_ref_accessible_child(table, 12);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0], thirteenth);
        AtkStateSet *states = atk_object_ref_state_set(thirteenth);
        EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SELECTED));
        EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
        g_object_unref(states);
        g_object_unref(thirteenth);
        // Into June: the calendar has 30 days now, and the child of the new day is announced.
        select_date(model, 5, 2026, 13);
        EXPECT_EQ(atk_object_get_n_accessible_children(table), 30);
        ASSERT_EQ(announced.size(), 2u);
        const std::string june = atk_object_get_name(announced[1]);
        EXPECT_NE(june.find(c.weekdays[1] == std::string("Saturday") ? "Saturday, 13 June"
                                                                     : "Суббота, 13 июня"),
                  std::string::npos)
            << june;
        g_signal_handlers_disconnect_by_func(table, (gpointer)count_active_descendant, &announced);
        TearDown();
    }
}

// The table's index calls, which ATK 2.12 deprecated for AtkTableCell; the bridge to AT-SPI
// still answers with them.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gint index_at(AtkTable *table, gint row, gint column)
{
    return atk_table_get_index_at(table, row, column);
}
gint row_at(AtkTable *table, gint index)
{
    return atk_table_get_row_at_index(table, index);
}
gint column_at(AtkTable *table, gint index)
{
    return atk_table_get_column_at_index(table, index);
}
G_GNUC_END_IGNORE_DEPRECATIONS

// A screen reader moves through May 2026 by rows (weeks from Sunday) and columns (weekdays):
// 1 May 2026 was a Friday, so the month fills six rows from the sixth column; a magnifier finds
// each day's cell on the screen and in the window.
TEST_F(DaySelection, ScreenReaderMovesByRowAndColumnAndFindsEachDaysCell)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_at(local_time_of(2026, 5, 10)).c_str());
    ASSERT_EQ(model->week_start, 0);
    AtkObject *accessible = gtk_widget_get_accessible(calendar_area);
    ASSERT_TRUE(ATK_IS_TABLE(accessible));
    AtkTable *table = ATK_TABLE(accessible);
    EXPECT_EQ(atk_table_get_n_rows(table), 6);
    EXPECT_EQ(atk_table_get_n_columns(table), 7);
    const char *const weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
    for (int c = 0; c < 7; c++) {
        AtkObject *header = atk_table_get_column_header(table, c);
        ASSERT_NE(header, nullptr);
        EXPECT_STREQ(atk_object_get_name(header), weekdays[c]);
        EXPECT_STREQ(atk_table_get_column_description(table, c), weekdays[c]);
    }
    const int friday = 5;
    int window_x = 0, window_y = 0, area_x = 0, area_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(main_window), &window_x, &window_y);
    gdk_window_get_origin(gtk_widget_get_window(calendar_area), &area_x, &area_y);
    for (int d = 1; d <= 31; d++) {
        SCOPED_TRACE(d);
        const int row = (friday + d - 1) / 7, column = (friday + d - 1) % 7;
        EXPECT_EQ(row_at(table, d - 1), row);
        EXPECT_EQ(column_at(table, d - 1), column);
        EXPECT_EQ(index_at(table, row, column), d - 1);
        AtkObject *cell = atk_table_ref_at(table, row, column);
        AtkObject *child = atk_object_ref_accessible_child(accessible, d - 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell, child);
        ASSERT_TRUE(ATK_IS_TABLE_CELL(cell));
        gint cell_row = -1, cell_column = -1;
        EXPECT_TRUE(atk_table_cell_get_position(ATK_TABLE_CELL(cell), &cell_row, &cell_column));
        EXPECT_EQ(cell_row, row);
        EXPECT_EQ(cell_column, column);
        GPtrArray *headers = atk_table_cell_get_column_header_cells(ATK_TABLE_CELL(cell));
        ASSERT_EQ(headers->len, 1u);
        EXPECT_STREQ(atk_object_get_name(ATK_OBJECT(g_ptr_array_index(headers, 0))),
                     weekdays[column]);
        g_ptr_array_unref(headers);
        const std::string name = atk_object_get_name(cell);
        EXPECT_EQ(name.rfind(std::string(weekdays[column]) + ", " + std::to_string(d) + " May", 0),
                  0u)
            << name;
        // The cell the calendar drew for the day.
        ASSERT_TRUE(ATK_IS_COMPONENT(cell));
        const DayCell &drawn = model->day_cells[d - 1];
        int x = 0, y = 0, w = 0, h = 0;
        atk_component_get_extents(ATK_COMPONENT(cell), &x, &y, &w, &h, ATK_XY_SCREEN);
        EXPECT_EQ(x, area_x + drawn.x0);
        EXPECT_EQ(y, area_y + drawn.y0);
        EXPECT_EQ(w, drawn.x1 - drawn.x0);
        EXPECT_EQ(h, drawn.y1 - drawn.y0);
        atk_component_get_extents(ATK_COMPONENT(cell), &x, &y, &w, &h, ATK_XY_WINDOW);
        EXPECT_EQ(x, area_x - window_x + drawn.x0);
        EXPECT_EQ(y, area_y - window_y + drawn.y0);
        g_object_unref(cell);
        g_object_unref(child);
    }
    // The cells before the 1st and after the 31st hold no day.
    EXPECT_EQ(atk_table_ref_at(table, 0, 0), nullptr);
    EXPECT_EQ(index_at(table, 0, friday - 1), -1);
    EXPECT_EQ(index_at(table, 5, 2), -1);
    EXPECT_EQ(row_at(table, 31), -1);
    // The 13th's cell is where the pointer finds the 13th; focusing its child selects it.
    AtkObject *thirteenth = atk_table_ref_at(table, 2, 3);
    int x = 0, y = 0, w = 0, h = 0;
    atk_component_get_extents(ATK_COMPONENT(thirteenth), &x, &y, &w, &h, ATK_XY_SCREEN);
    EXPECT_EQ(day_at(model, x - area_x + w / 2, y - area_y + h / 2), 13);
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(thirteenth)));
    pump();
    EXPECT_EQ(model->selected_day, 13);
    EXPECT_TRUE(atk_table_is_selected(table, 2, 3));
    g_object_unref(thirteenth);
    // Another month has other rows: June 2026 begins on a Monday and has five.
    select_date(model, 5, 2026, 1);
    EXPECT_EQ(atk_table_get_n_rows(table), 5);
    EXPECT_EQ(column_at(table, 0), 1);
}

} // namespace
