#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkprintunixdialog.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/moon/day_rating.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_view.h"
#include "app/ui/rating_colours.h"
#include "app/ui/main_content.h"
#include "app/ui/year_print.h"
#include "app/ui/year_view.h"
#include "tests/ui/ui_fixture.h"

namespace
{

std::string ini_for(int work, int plant, long date)
{
    char *text = g_strdup_printf("[Common]\ncur_plant_date=%ld\ncur_plant_work=%d\n"
                                 "cur_plant_plant=%d\ncur_plant_filtr=0\n",
                                 date, work, plant);
    std::string s = text;
    g_free(text);
    return s;
}

const int TOMATOES = 0, CARROT = 7;

Rgb rgb_of(const GdkColor &c)
{
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// The month view's and the year view's times are Universal Time here, as the reference days of
// the rating table are.
class YearViewTest : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        saved_tz_ = g_strdup(g_getenv("TZ"));
        g_setenv("TZ", "UTC", TRUE);
        tzset();
    }
    void TearDown() override
    {
        if (content && content->menu->year_view)
            gtk_widget_destroy(content->menu->year_view->window);
        pump();
        MainWindowTest::TearDown();
        if (saved_tz_)
            g_setenv("TZ", saved_tz_, TRUE);
        else
            g_unsetenv("TZ");
        tzset();
        g_free(saved_tz_);
    }

    // Presses Ctrl+Y in the main window as the keyboard would and waits for the view's drawing.
    YearView *press_ctrl_y()
    {
        GdkEvent *key = gdk_event_new(GDK_KEY_PRESS);
        key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(main_window)));
        key->key.keyval = GDK_y;
        key->key.state = GDK_CONTROL_MASK;
        GdkKeymapKey *keys = NULL;
        gint n_keys = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), GDK_y, &keys, &n_keys) &&
            n_keys > 0)
            key->key.hardware_keycode = keys[0].keycode;
        g_free(keys);
        key->key.time = GDK_CURRENT_TIME;
        gtk_main_do_event(key);
        gdk_event_free(key);
        return wait_for_drawing();
    }

    static YearView *wait_for_drawing()
    {
        for (int i = 0;
             i < 400 && !(content->menu->year_view && content->menu->year_view->cells[0][0].x1 > 0);
             i++)
            pump();
        return content->menu->year_view && content->menu->year_view->cells[0][0].x1 > 0
                   ? content->menu->year_view
                   : NULL;
    }

    static Rgb area_pixel(GtkWidget *area, int x, int y)
    {
        GdkPixbuf *p = gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(area), NULL, x, y,
                                                    0, 0, 1, 1);
        if (!p)
            return {-1, -1, -1};
        const guchar *px = gdk_pixbuf_get_pixels(p);
        Rgb c = {px[0], px[1], px[2]};
        g_object_unref(p);
        return c;
    }

    // Clicks with the first button at (x, y) of the year view's area.
    static void click(double x, double y)
    {
        GdkEvent *press = gdk_event_new(GDK_BUTTON_PRESS);
        press->button.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(content->menu->year_view->area)));
        press->button.button = 1;
        press->button.x = x;
        press->button.y = y;
        press->button.time = GDK_CURRENT_TIME;
        gtk_widget_event(content->menu->year_view->area, press);
        gdk_event_free(press);
        pump();
    }

  private:
    char *saved_tz_ = nullptr;
};

TEST_F(YearViewTest, CtrlYShowsTheYearColouredAsTheMonthTablesRateTheDaytime)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, CARROT, local_time_of(2027, 3, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr) << "Ctrl+Y opened no year view";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(view->window)), "Year view");
    EXPECT_EQ(label_text(view->caption_label), "Year planner 2027: Plant/replant: carrot");
    EXPECT_EQ(view->data.year, 2027);

    // Every day of three months against the main window's own month table and ratings: the
    // colour of the rating that covers most of 06:00 to 21:00, no better than a new or full moon
    // that reaches into that daytime.
    for (int month : {2, 5, 10}) {
        SCOPED_TRACE("month " + std::to_string(month));
        show_month(model, month - 1, 2027);
        pump();
        ASSERT_EQ(model->month_table.month, month);
        ASSERT_EQ(view->data.days_in_month[month - 1], model->month_table.days_in_month);
        for (int d = 1; d <= model->month_table.days_in_month; d++) {
            DaySummary summary;
            ASSERT_TRUE(day_summary(&model->month_table, WORK_PLANT, chosen_plant(model),
                                    model->rated_periods, model->rated_period_count, d, &summary));
            const Rating expected = summary.rating;
            const YearDay &day = view->data.days[month - 1][d - 1];
            ASSERT_TRUE(day.rated) << d;
            EXPECT_EQ(day.summary.rating, expected) << "day " << d;
            // The cell's lower left corner carries no number, disc or mark.
            const YearCell &c = view->cells[month - 1][d - 1];
            ASSERT_GT(c.x1 - c.x0, 8.0) << d;
            const Rgb shown = area_pixel(view->area, (int)c.x0 + 3, (int)c.y1 - 3);
            EXPECT_EQ(shown, rgb_of(rating_colours[rating_colour_index(expected)])) << "day " << d;
        }
    }
    // Two known days (PyEphem): the full moon of 15 October in Aries paints red, the waning
    // Moon in Libra on 23 February green.
    EXPECT_EQ(rating_colour_index(view->data.days[9][14].summary.rating), 0);
    EXPECT_EQ(view->data.days[9][14].moon_event, (int)PHASE_FULL_MOON);
    EXPECT_EQ(rating_colour_index(view->data.days[1][22].summary.rating), 8);
}

TEST_F(YearViewTest, ClickingADayShowsItsMonthInTheMainWindow)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, CARROT, local_time_of(2027, 3, 10)).c_str());
    ASSERT_NE(press_ctrl_y(), nullptr);
    const YearCell &c = content->menu->year_view->cells[9][14]; // 15 October
    click((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)), 9);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)), 2027);
    EXPECT_EQ(model->month_table.month, 10);
    // Between the months nothing is hit and nothing changes.
    const YearCell &jan31 = content->menu->year_view->cells[0][30];
    click(jan31.x1 + 1, jan31.y1 + 1);
    EXPECT_EQ(model->month_table.month, 10);
}

TEST_F(YearViewTest, FollowsWorkPlantAndYearAndOpensFromTheMenu)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, CARROT, local_time_of(2027, 3, 10)).c_str());
    GList *menus = gtk_menu_get_for_attach_widget(calendar_area);
    ASSERT_NE(menus, nullptr);
    GList *items = gtk_container_get_children(GTK_CONTAINER(menus->data));
    GtkWidget *year_item = NULL;
    for (GList *i = items; i; i = i->next) {
        const char *text = gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(i->data))));
        if (g_strcmp0(text, "Year view") == 0)
            year_item = GTK_WIDGET(i->data);
    }
    g_list_free(items);
    ASSERT_NE(year_item, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(year_item));
    YearView *view = wait_for_drawing();
    ASSERT_NE(view, nullptr);
    const YearData carrot = view->data;

    gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), WORK_WEEDING);
    pump();
    EXPECT_EQ(label_text(view->caption_label), "Year planner 2027: Weeding");
    show_month(model, 9, 2027);
    pump();
    Rating weeding = 0;
    ASSERT_TRUE(day_daytime_rating(model->rated_periods, model->rated_period_count, 23, &weeding));
    EXPECT_EQ(view->data.days[9][22].summary.rating, weeding);
    int changed = 0;
    for (int m = 0; m < YEAR_MONTHS; m++)
        for (int d = 0; d < YEAR_MONTH_DAYS; d++)
            changed += view->data.days[m][d].summary.rating != carrot.days[m][d].summary.rating;
    EXPECT_GT(changed, 30) << "the year was not rated again for weeding";

    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), 2028);
    pump();
    EXPECT_EQ(view->data.year, 2028);
    EXPECT_EQ(view->data.days_in_month[1], 29);
    EXPECT_EQ(label_text(view->caption_label), "Year planner 2028: Weeding");
    EXPECT_EQ(press_ctrl_y(), view) << "a second Ctrl+Y opens no second view";
}

TEST_F(YearViewTest, LayoutScalesWithTheWindow)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, CARROT, local_time_of(2027, 3, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    struct Size {
        int w, h;
        int columns; // months side by side
    } sizes[] = {{700, 500, 4}, {1200, 900, 4}, {560, 900, 3}};
    double previous_w = 0;
    for (const Size &s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        gtk_window_resize(GTK_WINDOW(view->window), s.w, s.h);
        for (int i = 0; i < 200; i++) {
            pump();
            GtkAllocation a;
            gtk_widget_get_allocation(view->area, &a);
            const YearCell &last = view->cells[11][30];
            if (std::abs(a.width - (s.w - 12)) < 40 && last.x1 > a.width * 0.9)
                break;
        }
        GtkAllocation a;
        gtk_widget_get_allocation(view->area, &a);
        const YearCell &jan1 = view->cells[0][0], &dec31 = view->cells[11][30];
        // The months fill the area: the last cell ends near its right and bottom edges.
        EXPECT_GT(dec31.x1, a.width * 0.9);
        EXPECT_LE(dec31.x1, a.width + 0.5);
        EXPECT_LE(dec31.y1, a.height + 0.5);
        // May starts the second row of months with four columns, April with three.
        const int first_of_row2 = s.columns;
        EXPECT_LT(view->cells[first_of_row2][14].x0, view->cells[1][14].x0);
        EXPECT_GT(view->cells[first_of_row2][14].y0, view->cells[0][30].y1);
        const double cell_w = jan1.x1 - jan1.x0;
        if (s.columns == 4) {
            EXPECT_GT(cell_w, previous_w) << "cells grow with the window";
        }
        previous_w = cell_w;
    }
}

// Lines of a program's output; empty when it cannot run.
std::string output_of(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    char *out = NULL;
    int status = 0;
    std::string result;
    if (g_spawn_sync(NULL, argv.data(), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, &out, NULL, &status,
                     NULL) &&
        WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result = out;
    g_free(out);
    return result;
}

std::string squeezed(const std::string &text)
{
    std::istringstream words(text);
    std::string result, word;
    while (words >> word)
        result += (result.empty() ? "" : " ") + word;
    return result;
}

struct WordBox {
    std::string word;
    double x0, y0, x1, y1;
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
};

std::vector<WordBox> word_boxes(const std::string &pdf)
{
    std::istringstream html(output_of({"pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"}));
    std::vector<WordBox> words;
    std::string line;
    while (std::getline(html, line)) {
        WordBox b;
        char word[64];
        if (sscanf(line.c_str(),
                   " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]", &b.x0,
                   &b.y0, &b.x1, &b.y1, word) == 5) {
            b.word = word;
            words.push_back(b);
        }
    }
    return words;
}

// The box of day's number in the month whose title is month_name: the nearest number below the
// title within the month's width.
bool day_box(const std::vector<WordBox> &words, const std::string &month_name, int day,
             WordBox *out)
{
    const WordBox *title = NULL;
    for (const WordBox &w : words)
        if (w.word == month_name)
            title = &w;
    if (!title)
        return false;
    const std::string number = std::to_string(day);
    double best = 1e9;
    for (const WordBox &w : words) {
        const double dy = w.cy() - title->cy();
        if (w.word != number || dy <= 0 || fabs(w.cx() - title->cx()) > 90)
            continue;
        if (dy < best) {
            best = dy;
            *out = w;
        }
    }
    return best < 1e9;
}

// The box of day's cell on the printed planner's page, in points: its number centred in it,
// its size from the numbers of the days left and right of it in its week and of the same
// weekday a week before or after. False when the numbers are not found or too close.
bool planner_cell(const std::vector<WordBox> &words, const char *month, int day, int left_day,
                  int right_day, int beside_day, WordBox *cell)
{
    WordBox n, left, right, below;
    if (!day_box(words, month, day, &n) || !day_box(words, month, left_day, &left) ||
        !day_box(words, month, right_day, &right) || !day_box(words, month, beside_day, &below))
        return false;
    const double colw = (right.cx() - left.cx()) / 2, rowh = fabs(below.cy() - n.cy());
    *cell = {"", n.cx() - colw / 2, n.cy() - rowh / 2, n.cx() + colw / 2, n.cy() + rowh / 2};
    return colw >= 8.0 && rowh >= 8.0;
}

// The colour of the printed planner's page (rendered at scale pixels a point) at the lower left
// of day's cell (see planner_cell), beside its centred number. {-1, -1, -1} when the cell is
// not found.
Rgb planner_pixel(GdkPixbuf *page, const std::vector<WordBox> &words, int scale, const char *month,
                  int day, int left_day, int right_day, int beside_day)
{
    WordBox c;
    if (!planner_cell(words, month, day, left_day, right_day, beside_day, &c))
        return {-1, -1, -1};
    const double colw = c.x1 - c.x0, rowh = c.y1 - c.y0;
    const int x = (int)((c.cx() - 0.4 * colw) * scale), y = (int)((c.cy() + 0.4 * rowh) * scale);
    const guchar *p = gdk_pixbuf_get_pixels(page) + y * gdk_pixbuf_get_rowstride(page) +
                      x * gdk_pixbuf_get_n_channels(page);
    return {p[0], p[1], p[2]};
}

TEST_F(YearViewTest, PrintedPlannerOf2027ForCarrotsIsOneLandscapePage)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, CARROT, local_time_of(2027, 3, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    // Kept under the build folder for whoever wants to look at it.
    const std::string pdf = GARDORA_TESTS_DIR "/year-planner-2027-carrot.pdf";
    g_unlink(pdf.c_str());
    GError *error = NULL;
    char *title = year_planner_title(model->caption, view->data.year);
    const GtkPrintOperationResult result =
        print_year_planner(GTK_WINDOW(view->window), &view->data, title, pdf.c_str(), &error);
    g_free(title);
    ASSERT_EQ(result, GTK_PRINT_OPERATION_RESULT_APPLY);
    ASSERT_EQ(error, nullptr) << error->message;

    const std::string info = output_of({"pdfinfo", pdf});
    const size_t pages_at = info.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos) << "pdfinfo could not read " << pdf;
    int pages = 0;
    EXPECT_EQ(sscanf(info.c_str() + pages_at, "Pages: %d", &pages), 1);
    EXPECT_EQ(pages, 1) << info;
    double page_w = 0, page_h = 0;
    const size_t size_at = info.find("Page size:");
    ASSERT_NE(size_at, std::string::npos);
    ASSERT_EQ(sscanf(info.c_str() + size_at, "Page size: %lf x %lf", &page_w, &page_h), 2);
    EXPECT_GT(page_w, page_h) << "landscape";

    const std::string text = squeezed(output_of({"pdftotext", "-enc", "UTF-8", pdf, "-"}));
    for (const char *expected :
         {"Year planner 2027: Plant/replant: carrot", "January", "February", "March", "April",
          "May", "June", "July", "August", "September", "October", "November", "December",
          "unsuccessful", "neutral", "favourable", "The Most Favourable periods",
          "The most unsuccessful periods", "New moon", "Full moon"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;

    // Pixels: three known days (PyEphem, in UT) in their colours, sampled at the cell's lower
    // left, beside the centred number: the full moon of 15 October red, 4 January (waning in
    // Sagittarius) yellow, 23 February (waning in Libra) green.
    const int scale = 2;
    const std::string stem = pdf.substr(0, pdf.rfind('.')) + "-page";
    output_of({"pdftoppm", "-png", "-singlefile", "-r", std::to_string(72 * scale), pdf, stem});
    GdkPixbuf *page = gdk_pixbuf_new_from_file((stem + ".png").c_str(), NULL);
    g_unlink((stem + ".png").c_str());
    ASSERT_NE(page, nullptr);
    const std::vector<WordBox> words = word_boxes(pdf);
    struct Known {
        const char *month;
        int day, left, right; // neighbours in the same week
        int beside;           // the same weekday in the week before or after
        Rgb colour;
    } known[] = {{"October", 15, 14, 16, 22, {255, 0, 0}},
                 {"January", 4, 3, 5, 11, {255, 255, 0}},
                 {"February", 23, 22, 24, 16, {0, 255, 0}}};
    for (const Known &k : known) {
        SCOPED_TRACE(std::string(k.month) + " " + std::to_string(k.day));
        const Rgb shown =
            planner_pixel(page, words, scale, k.month, k.day, k.left, k.right, k.beside);
        EXPECT_LE(abs(shown.r - k.colour.r) + abs(shown.g - k.colour.g) + abs(shown.b - k.colour.b),
                  12)
            << shown;
    }
    g_object_unref(page);
}

// Lines of text.
std::vector<std::string> lines_of(const char *text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text ? text : "");
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The planner of view exported as a PDF under the build folder (kept for whoever wants to look
// at it) and its page rendered at scale pixels a point; NULL when either fails.
GdkPixbuf *printed_planner(YearView *view, const std::string &pdf, int scale)
{
    g_unlink(pdf.c_str());
    GError *error = NULL;
    char *title = year_planner_title(view->model->caption, view->data.year);
    const GtkPrintOperationResult result =
        print_year_planner(GTK_WINDOW(view->window), &view->data, title, pdf.c_str(), &error);
    g_free(title);
    EXPECT_EQ(result, GTK_PRINT_OPERATION_RESULT_APPLY);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return NULL;
    }
    const std::string stem = pdf.substr(0, pdf.rfind('.')) + "-page";
    output_of({"pdftoppm", "-png", "-singlefile", "-r", std::to_string(72 * scale), pdf, stem});
    GdkPixbuf *page = gdk_pixbuf_new_from_file((stem + ".png").c_str(), NULL);
    g_unlink((stem + ".png").c_str());
    return page;
}

// Whether line is prefix and a time "hh:mm" within a minute of minutes after midnight (the
// tooltip rounds to the minute, the reference is given to the second).
bool shown_at(const std::string &line, const char *prefix, int minutes)
{
    int hour = 0, minute = 0;
    if (line.rfind(prefix, 0) != 0 ||
        sscanf(line.c_str() + strlen(prefix), "%d:%d", &hour, &minute) != 2)
        return false;
    return abs(hour * 60 + minute - minutes) <= 1;
}

int colour_distance(const Rgb &a, const Rgb &b)
{
    return abs(a.r - b.r) + abs(a.g - b.g) + abs(a.b - b.b);
}

TEST_F(YearViewTest, NewAndFullMoonDaysNeverLookFitForPlanting)
{
    // Planting tomatoes in 2026, Universal Time. The new moon of 19 March falls at 01:23 UT
    // (PyEphem, 01:23:25): its 24 hours cover 06:00 to 13:23 of the 19th, the waxing Moon in Aries
    // (most favourable) the longer rest of the daytime. The day is still most unsuccessful, in
    // the view, its tooltip and the printed planner; the 20th, waxing in Aries all day, is
    // most favourable.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, TOMATOES, local_time_of(2026, 3, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    const Rgb red = rgb_of(rating_colours[0]), green = rgb_of(rating_colours[8]);
    const YearDay &new_moon = view->data.days[2][18], &after = view->data.days[2][19];
    ASSERT_TRUE(new_moon.rated);
    EXPECT_EQ(rating_class(new_moon.summary.rating), RATING_MOST_UNSUCCESSFUL);
    EXPECT_TRUE(new_moon.summary.phase_excluded);
    EXPECT_EQ(new_moon.moon_event, (int)PHASE_NEW_MOON);
    EXPECT_EQ(rating_class(after.summary.rating), RATING_MOST_FAVOURABLE);
    for (int d : {19, 20}) {
        const YearCell &c = view->cells[2][d - 1];
        EXPECT_EQ(area_pixel(view->area, (int)c.x0 + 3, (int)c.y1 - 3), d == 19 ? red : green)
            << "March " << d;
    }

    char *tip = year_day_tooltip_text(&view->data, 2, 19);
    std::vector<std::string> lines = lines_of(tip);
    g_free(tip);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Thursday, 19 March 2026");
    EXPECT_EQ(lines[1], "Most unsuccessful: new moon in Aries, a time this work is never done");
    EXPECT_TRUE(shown_at(lines[2], "New moon at ", 1 * 60 + 23)) << lines[2];
    EXPECT_NE(lines[3].find(" day, "), std::string::npos) << "the almanac's line: " << lines[3];
    tip = year_day_tooltip_text(&view->data, 2, 20);
    lines = lines_of(tip);
    g_free(tip);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Friday, 20 March 2026");
    EXPECT_EQ(lines[1], "Most favourable: waxing moon in Aries covers most of the daytime");
    EXPECT_EQ(lines[2].find("moon at"), std::string::npos) << lines[2];
    EXPECT_EQ(year_day_tooltip_text(&view->data, 1, 30), nullptr) << "30 February";

    // The printed planner: 1 March 2026 is a Sunday, so the 19th sits between the 18th and
    // 20th under the 12th, the 20th between the 19th and 21st under the 13th.
    const int scale = 2;
    const std::string pdf = GARDORA_TESTS_DIR "/year-planner-2026-tomatoes.pdf";
    GdkPixbuf *page = printed_planner(view, pdf, scale);
    ASSERT_NE(page, nullptr);
    const std::vector<WordBox> words = word_boxes(pdf);
    EXPECT_LE(colour_distance(planner_pixel(page, words, scale, "March", 19, 18, 20, 12), red), 12);
    EXPECT_LE(colour_distance(planner_pixel(page, words, scale, "March", 20, 19, 21, 13), green),
              12);
    g_object_unref(page);
    const std::string text = squeezed(output_of({"pdftotext", "-enc", "UTF-8", pdf, "-"}));
    EXPECT_NE(text.find("Perigee, apogee, node or eclipse"), std::string::npos) << text;
}

TEST_F(YearViewTest, AFullMoonAtHalfPastMidnightKeepsItsDayFromPlanting)
{
    // The Azores in winter are an hour behind Universal Time: the full moon of 24 December 2026
    // (01:28 UT, PyEphem) falls at 00:28, so its 24 hours cover the daytime of the 24th only
    // until 12:28, and waning in Cancer (neutral for tomatoes) the longer rest.
    g_setenv("TZ", "Atlantic/Azores", TRUE);
    tzset();
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, TOMATOES, local_time_of(2026, 12, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    const YearDay &full = view->data.days[11][23];
    EXPECT_EQ(rating_class(full.summary.rating), RATING_MOST_UNSUCCESSFUL);
    EXPECT_EQ(full.summary.phase_kind, (int)PHASE_FULL_MOON);
    EXPECT_FALSE(view->data.days[11][24].summary.phase_excluded) << "25 December";
    const YearCell &c = view->cells[11][23];
    EXPECT_EQ(area_pixel(view->area, (int)c.x0 + 3, (int)c.y1 - 3), rgb_of(rating_colours[0]));
    char *tip = year_day_tooltip_text(&view->data, 11, 24);
    const std::vector<std::string> lines = lines_of(tip);
    g_free(tip);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Most unsuccessful: full moon in Cancer, a time this work is never done");
    EXPECT_TRUE(shown_at(lines[2], "Full moon at ", 0 * 60 + 28)) << lines[2];
}

TEST_F(YearViewTest, LegendAndMoonEventDiamondsExplainTheView)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, TOMATOES, local_time_of(2026, 8, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    gtk_window_resize(GTK_WINDOW(view->window), 1100, 800);
    pump();
    GtkAllocation legend;
    gtk_widget_get_allocation(view->legend_area, &legend);
    ASSERT_GT(legend.height, 20);
    // The colour bar runs from red at its left end to green at its right.
    bool red = false, green = false;
    for (int y = 0; y < legend.height; y++) {
        red = red || area_pixel(view->legend_area, 6, y) == rgb_of(rating_colours[0]);
        green = green ||
                area_pixel(view->legend_area, legend.width - 7, y) == rgb_of(rating_colours[8]);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);

    // The total solar eclipse of 12 August 2026 carries the diamond in its cell's lower right
    // corner; a day without a Moon event shows its colour there. The almanac gives a year of
    // perigees, apogees and nodes (13 or 14 of each) and four eclipses.
    int marked = 0;
    for (int m = 0; m < YEAR_MONTHS; m++)
        for (int d = 0; d < view->data.days_in_month[m]; d++)
            marked += view->data.days[m][d].event_mark;
    EXPECT_GE(marked, 45);
    EXPECT_LE(marked, 60);
    const YearDay &eclipse = view->data.days[7][11];
    ASSERT_TRUE(eclipse.event_mark);
    int plain_day = -1;
    for (int d = 0; d < 31 && plain_day < 0; d++)
        if (!view->data.days[7][d].event_mark && view->data.days[7][d].moon_event < 0)
            plain_day = d;
    ASSERT_GE(plain_day, 0);
    for (int d : {11, plain_day}) {
        const YearCell &c = view->cells[7][d];
        const double size = (c.y1 - c.y0) * 0.22;
        const Rgb corner =
            area_pixel(view->area, (int)(c.x1 - 2.0 - size / 2), (int)(c.y1 - 2.0 - size / 2));
        const Rgb day_colour =
            rgb_of(rating_colours[rating_colour_index(view->data.days[7][d].summary.rating)]);
        if (d == 11) {
            EXPECT_LT(corner.r + corner.g + corner.b, 150) << "no diamond: " << corner;
        } else {
            EXPECT_EQ(corner, day_colour) << "August " << d + 1;
        }
    }
}

// Whether the planner's page (rendered at scale pixels a point) shows a light pixel in the top
// left corner of day's cell (see planner_cell), where the day's rating mark stands.
bool planner_corner_has_light(GdkPixbuf *page, const std::vector<WordBox> &words, int scale,
                              const char *month, int day, int left_day, int right_day,
                              int beside_day)
{
    WordBox c;
    if (!planner_cell(words, month, day, left_day, right_day, beside_day, &c))
        return false;
    // The mark: two triangles of a fifth of the row's height, two points in from the corner.
    const double mark = (c.y1 - c.y0) * 0.2;
    for (int y = (int)((c.y0 + 1) * scale); y < (int)((c.y0 + 3 + mark + 2) * scale); y++)
        for (int x = (int)((c.x0 + 1) * scale); x < (int)((c.x0 + 3 + 2 * mark + 2) * scale); x++) {
            const guchar *p = gdk_pixbuf_get_pixels(page) + y * gdk_pixbuf_get_rowstride(page) +
                              x * gdk_pixbuf_get_n_channels(page);
            if (std::min({p[0], p[1], p[2]}) > 200)
                return true;
        }
    return false;
}

// The colour-blind friendly colours reach the open year view, its legend and the printed
// planner, whose marks stand on their light halo (no step of either palette is that light).
TEST_F(YearViewTest, ColourBlindColoursReachTheViewItsLegendAndThePlanner)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, TOMATOES, local_time_of(2026, 3, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    set_colour_blind_colours(model, true);
    pump();
    // 19 March 2026 is most unsuccessful for tomatoes, the 20th most favourable (see above).
    const Rgb darkest = rgb_of(colour_blind_rating_colours[0]);
    const Rgb lightest = rgb_of(colour_blind_rating_colours[8]);
    for (int d : {19, 20}) {
        const YearCell &c = view->cells[2][d - 1];
        EXPECT_EQ(area_pixel(view->area, (int)c.x0 + 3, (int)c.y1 - 3),
                  d == 19 ? darkest : lightest)
            << "March " << d;
    }
    GtkAllocation legend;
    gtk_widget_get_allocation(view->legend_area, &legend);
    bool left = false, right = false;
    for (int y = 0; y < legend.height; y++) {
        left = left || area_pixel(view->legend_area, 6, y) == darkest;
        right = right || area_pixel(view->legend_area, legend.width - 7, y) == lightest;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);

    const int scale = 2;
    const std::string pdf = GARDORA_TESTS_DIR "/year-planner-2026-colour-blind.pdf";
    GdkPixbuf *page = printed_planner(view, pdf, scale);
    ASSERT_NE(page, nullptr);
    const std::vector<WordBox> words = word_boxes(pdf);
    EXPECT_LE(colour_distance(planner_pixel(page, words, scale, "March", 19, 18, 20, 12), darkest),
              12);
    EXPECT_LE(colour_distance(planner_pixel(page, words, scale, "March", 20, 19, 21, 13), lightest),
              12);
    for (int d : {19, 20})
        EXPECT_TRUE(planner_corner_has_light(page, words, scale, "March", d, d - 1, d + 1, d - 7))
            << "March " << d << ": no halo";
    g_object_unref(page);
}

// Selects the file printer in the printer list of a print dialog, as a click on its row would.
void select_file_printer(GtkWidget *dialog)
{
    GtkWidget *list = find_descendant(dialog, GTK_TYPE_TREE_VIEW);
    GtkTreeModel *printers = list ? gtk_tree_view_get_model(GTK_TREE_VIEW(list)) : NULL;
    GtkTreeIter row;
    for (gboolean ok = printers && gtk_tree_model_get_iter_first(printers, &row); ok;
         ok = gtk_tree_model_iter_next(printers, &row)) {
        for (int c = 0; c < gtk_tree_model_get_n_columns(printers); c++) {
            if (!g_type_is_a(gtk_tree_model_get_column_type(printers, c), G_TYPE_OBJECT))
                continue;
            GObject *object = NULL;
            gtk_tree_model_get(printers, &row, c, &object, -1);
            const bool file =
                object && GTK_IS_PRINTER(object) && gtk_printer_is_virtual(GTK_PRINTER(object));
            if (object)
                g_object_unref(object);
            if (file) {
                gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)),
                                               &row);
                return;
            }
        }
    }
}

TEST_F(YearViewTest, PrintingToAFileProposesTheDocumentsFolderAndALandscapePage)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, CARROT, local_time_of(2027, 3, 10)).c_str());
    YearView *view = press_ctrl_y();
    ASSERT_NE(view, nullptr);
    char *name = year_planner_file_name(&view->data);
    EXPECT_STREQ(name, "gardora-year-2027-plant-replant-carrot.pdf");
    const char *documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const std::string folder =
        documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
    char *expected_uri = g_filename_to_uri((folder + "/" + name).c_str(), NULL, NULL);
    // The print dialog, left at the file printer, proposes that file; the test's own folder
    // takes the page under the proposed name instead.
    char *cwd = g_get_current_dir();
    const std::string here = cwd;
    g_free(cwd);
    const std::string pdf = here + "/" + name;
    g_free(name);
    char *uri_of_pdf = g_filename_to_uri(pdf.c_str(), NULL, NULL);
    const std::string pdf_uri = uri_of_pdf;
    g_free(uri_of_pdf);
    std::string proposed;
    DialogWatch watch = {
        GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
            if (!GTK_IS_PRINT_UNIX_DIALOG(dialog))
                return false;
            GtkPrintUnixDialog *print = GTK_PRINT_UNIX_DIALOG(dialog);
            GtkPrinter *chosen = gtk_print_unix_dialog_get_selected_printer(print);
            if (!chosen || !gtk_printer_is_virtual(chosen)) {
                select_file_printer(dialog);
                return false;
            }
            GtkPrintSettings *settings = gtk_print_unix_dialog_get_settings(print);
            const char *uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
            const std::string now = uri ? uri : "";
            g_object_unref(settings);
            if (proposed.empty())
                proposed = now;
            // The test's folder in place of the proposal: the dialog reads
            // its settings again when the printer is chosen anew.
            if (now != pdf_uri) {
                GtkPrintSettings *own = gtk_print_unix_dialog_get_settings(print);
                gtk_print_settings_set(own, GTK_PRINT_SETTINGS_OUTPUT_URI, pdf_uri.c_str());
                gtk_print_unix_dialog_set_settings(print, own);
                g_object_unref(own);
                GtkWidget *list = find_descendant(dialog, GTK_TYPE_TREE_VIEW);
                if (list)
                    gtk_tree_selection_unselect_all(
                        gtk_tree_view_get_selection(GTK_TREE_VIEW(list)));
                select_file_printer(dialog);
                return false;
            }
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            return true;
        }};
    g_timeout_add(50, watch_dialogs, &watch);
    GError *error = NULL;
    char *title = year_planner_title(model->caption, view->data.year);
    const GtkPrintOperationResult result =
        print_year_planner(GTK_WINDOW(view->window), &view->data, title, NULL, &error);
    g_free(title);
    ASSERT_TRUE(watch.done);
    EXPECT_EQ(proposed, expected_uri);
    g_free(expected_uri);
    ASSERT_EQ(result, GTK_PRINT_OPERATION_RESULT_APPLY) << (error ? error->message : "");
    // The file is complete once a PDF reader takes it whole.
    std::string info;
    for (int i = 0; i < 200 && info.find("Page size:") == std::string::npos; i++) {
        pump();
        info = output_of({"pdfinfo", pdf});
    }
    double page_w = 0, page_h = 0;
    const size_t size_at = info.find("Page size:");
    ASSERT_NE(size_at, std::string::npos) << "no PDF at " << pdf;
    ASSERT_EQ(sscanf(info.c_str() + size_at, "Page size: %lf x %lf", &page_w, &page_h), 2);
    EXPECT_GT(page_w, page_h) << "the page itself is landscape: " << info;
    EXPECT_EQ(info.find("Page rot:        90"), std::string::npos) << info;
    // A sheet of the locale's paper turned on its side (A4 or US Letter).
    const double long_side = std::max(page_w, page_h), short_side = std::min(page_w, page_h);
    EXPECT_TRUE((fabs(long_side - 841.89) < 1 && fabs(short_side - 595.28) < 1) ||
                (fabs(long_side - 792) < 1 && fabs(short_side - 612) < 1))
        << info;
}

} // namespace
