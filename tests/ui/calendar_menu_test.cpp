#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtk/gtkprintunixdialog.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_menu.h"
#include "app/ui/month_export.h"
#include "app/ui/text_report.h"
#include "app/ui/calendar_print.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_moon.h"
#include "app/ui/main_content.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"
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

// Output of a program run with args; empty when it cannot run.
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

// Blanks and line ends of any length read as one blank, as text extraction may change them.
std::string squeezed(const std::string &text)
{
    std::istringstream words(text);
    std::string result, word;
    while (words >> word)
        result += (result.empty() ? "" : " ") + word;
    return result;
}

std::vector<std::string> menu_labels()
{
    std::vector<std::string> labels;
    GList *menus = gtk_menu_get_for_attach_widget(calendar_area);
    if (!menus)
        return labels;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menus->data));
    for (GList *i = items; i; i = i->next)
        labels.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(i->data)))));
    g_list_free(items);
    return labels;
}

GtkWidget *menu_item(int index)
{
    GList *menus = gtk_menu_get_for_attach_widget(calendar_area);
    if (!menus)
        return NULL;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menus->data));
    GtkWidget *item = GTK_WIDGET(g_list_nth_data(items, index));
    g_list_free(items);
    return item;
}

// A word's box on a PDF page, in points from the top left corner.
struct WordBox {
    double x0, y0, x1, y1;
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
};

// Boxes of the calendar's day numbers (1 to 31) from the text above the legend, whose first
// word is "unsuccessful".
std::map<int, WordBox> day_number_boxes(const std::string &pdf)
{
    std::istringstream html(output_of({"pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"}));
    std::vector<std::pair<std::string, WordBox>> words;
    double legend_top = 1e9;
    std::string line;
    while (std::getline(html, line)) {
        WordBox b;
        char word[64];
        if (sscanf(line.c_str(),
                   " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]", &b.x0,
                   &b.y0, &b.x1, &b.y1, word) != 5)
            continue;
        words.push_back({word, b});
        if (std::string(word) == "unsuccessful")
            legend_top = std::min(legend_top, b.y0);
    }
    std::map<int, WordBox> boxes;
    for (const auto &w : words) {
        char *end = NULL;
        long day = strtol(w.first.c_str(), &end, 10);
        if (*end == '\0' && day >= 1 && day <= 31 && w.second.y1 < legend_top)
            boxes[(int)day] = w.second;
    }
    return boxes;
}

// The page rendered by pdftoppm at scale pixels per point; NULL when it cannot run.
GdkPixbuf *rendered_page(const std::string &pdf, int scale)
{
    const std::string stem = pdf.substr(0, pdf.rfind('.')) + "-page";
    output_of({"pdftoppm", "-png", "-singlefile", "-r", std::to_string(72 * scale), pdf, stem});
    GdkPixbuf *page = gdk_pixbuf_new_from_file((stem + ".png").c_str(), NULL);
    g_unlink((stem + ".png").c_str());
    return page;
}

// The shown month printed to the PDF file pdf and its page rendered at scale pixels a point,
// with the boxes of its day numbers in numbers; the file is removed. NULL (after a failure)
// when printing fails.
GdkPixbuf *printed_month_page(const std::string &pdf, int scale, std::map<int, WordBox> *numbers)
{
    GError *error = NULL;
    const GtkPrintOperationResult result =
        print_shown_month(model, GTK_WINDOW(main_window), pdf.c_str(), &error);
    if (result != GTK_PRINT_OPERATION_RESULT_APPLY || error) {
        ADD_FAILURE() << "printing failed: " << (error ? error->message : "no page");
        g_clear_error(&error);
        return NULL;
    }
    *numbers = day_number_boxes(pdf);
    GdkPixbuf *page = rendered_page(pdf, scale);
    g_unlink(pdf.c_str());
    return page;
}

Rgb page_pixel(GdkPixbuf *page, int x, int y)
{
    const guchar *p = gdk_pixbuf_get_pixels(page) + y * gdk_pixbuf_get_rowstride(page) +
                      x * gdk_pixbuf_get_n_channels(page);
    return {p[0], p[1], p[2]};
}

bool is_dark(const Rgb &c)
{
    return std::max({c.r, c.g, c.b}) < 110;
}

// Light as the lit Moon: every rating colour lacks blue.
bool is_light(const Rgb &c)
{
    return std::min({c.r, c.g, c.b}) > 200;
}

// Whether a square of side pixels, all of them passing test, lies within the box (points).
bool has_solid_square(GdkPixbuf *page, int scale, const WordBox &box, int side,
                      bool (*test)(const Rgb &))
{
    const int x0 = std::max(0, (int)ceil(box.x0 * scale)),
              y0 = std::max(0, (int)ceil(box.y0 * scale));
    const int x1 = std::min(gdk_pixbuf_get_width(page), (int)(box.x1 * scale)),
              y1 = std::min(gdk_pixbuf_get_height(page), (int)(box.y1 * scale));
    for (int y = y0; y + side <= y1; y++)
        for (int x = x0; x + side <= x1; x++) {
            bool solid = true;
            for (int dy = 0; dy < side && solid; dy++)
                for (int dx = 0; dx < side && solid; dx++)
                    solid = test(page_pixel(page, x + dx, y + dy));
            if (solid)
                return true;
        }
    return false;
}

// Mean x in pixels of the solid squares of side that test holds on in box; -1 for none.
double solid_squares_mean_x(GdkPixbuf *page, int scale, const WordBox &box, int side,
                            bool (*test)(const Rgb &))
{
    const int x0 = std::max(0, (int)ceil(box.x0 * scale)),
              y0 = std::max(0, (int)ceil(box.y0 * scale));
    const int x1 = std::min(gdk_pixbuf_get_width(page), (int)(box.x1 * scale)),
              y1 = std::min(gdk_pixbuf_get_height(page), (int)(box.y1 * scale));
    double sum = 0.0;
    int count = 0;
    for (int y = y0; y + side <= y1; y++)
        for (int x = x0; x + side <= x1; x++) {
            bool solid = true;
            for (int dy = 0; dy < side && solid; dy++)
                for (int dx = 0; dx < side && solid; dx++)
                    solid = test(page_pixel(page, x + dx, y + dy));
            if (solid) {
                sum += x;
                count++;
            }
        }
    return count ? sum / count : -1.0;
}

bool any_pixel(GdkPixbuf *page, int scale, const WordBox &box, bool (*test)(const Rgb &))
{
    return has_solid_square(page, scale, box, 1, test);
}

// Whether the rated periods cover all of day (1-based), so that no bare paper shows in it.
bool day_fully_rated(int day)
{
    double covered_to = day - 1;
    for (int i = 0; i < model->rated_period_count; i++)
        if (model->rated_periods[i].start <= covered_to && model->rated_periods[i].end > covered_to)
            covered_to = model->rated_periods[i].end;
    return covered_to >= day;
}

class CalendarMenuTest : public MainWindowTest
{
  protected:
    std::string folder() const
    {
        char *cwd = g_get_current_dir();
        std::string result = cwd;
        g_free(cwd);
        return result;
    }
};

// The texts of a menu-bar row: its own text and its key hint.
struct BarRow {
    std::string text, hint;
    GtkWidget *item;
};

void collect_labels(GtkWidget *widget, std::vector<std::string> *texts)
{
    if (GTK_IS_LABEL(widget))
        texts->push_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c; c = c->next)
            collect_labels(GTK_WIDGET(c->data), texts);
        g_list_free(children);
    }
}

// The menu bar's top items' mnemonic labels, and the rows of the first one's menu ("" for a
// separator).
std::vector<std::string> bar_titles(std::vector<BarRow> *first_rows)
{
    std::vector<std::string> titles;
    GList *tops = gtk_container_get_children(GTK_CONTAINER(main_menu_bar));
    for (GList *t = tops; t; t = t->next) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(t->data));
        titles.push_back(GTK_IS_LABEL(label) ? gtk_label_get_label(GTK_LABEL(label)) : "");
    }
    GtkWidget *menu = tops ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops->data)) : NULL;
    g_list_free(tops);
    GList *rows = menu ? gtk_container_get_children(GTK_CONTAINER(menu)) : NULL;
    for (GList *r = rows; r; r = r->next) {
        std::vector<std::string> texts;
        collect_labels(GTK_WIDGET(r->data), &texts);
        first_rows->push_back({texts.empty() ? "" : texts.front(),
                               texts.size() > 1 ? texts.back() : "", GTK_WIDGET(r->data)});
    }
    g_list_free(rows);
    return titles;
}

// Whether a key with modifiers is an accelerator of the main window.
bool window_has_accelerator(guint key, GdkModifierType modifiers)
{
    bool found = false;
    for (GSList *g = gtk_accel_groups_from_object(G_OBJECT(main_window)); g && !found;
         g = g->next) {
        guint count = 0;
        gtk_accel_group_query(GTK_ACCEL_GROUP(g->data), key, modifiers, &count);
        found = count > 0;
    }
    return found;
}

// The menu bar's "Calendar" menu before "Help": the calendar's commands in the user's language
// with their keys, each key answered in the window, and its year view row opening the view.
void check_calendar_bar_menu(const char *calendar, const char *help,
                             const std::vector<std::string> &texts)
{
    std::vector<BarRow> rows;
    EXPECT_EQ(bar_titles(&rows), (std::vector<std::string>{calendar, help}));
    const struct {
        const char *hint;
        guint key;
        int modifiers;
    } keys[] = {{"Ctrl+Y", GDK_y, GDK_CONTROL_MASK},
                {"Ctrl+P", GDK_p, GDK_CONTROL_MASK},
                {"Ctrl+E", GDK_e, GDK_CONTROL_MASK},
                {"      ", 0, 0},
                {"Ctrl+Shift+C", GDK_c, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
                {"", 0, 0},
                {"      ", 0, 0},
                {"      ", 0, 0}};
    ASSERT_EQ(rows.size(), G_N_ELEMENTS(keys));
    ASSERT_EQ(texts.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(rows[i].text, texts[i].empty() ? "" : " " + texts[i] + "  ");
        EXPECT_EQ(rows[i].hint, keys[i].hint);
        EXPECT_EQ(GTK_IS_SEPARATOR_MENU_ITEM(rows[i].item), texts[i].empty());
        if (keys[i].key) {
            EXPECT_TRUE(window_has_accelerator(keys[i].key, (GdkModifierType)keys[i].modifiers));
        }
    }
    ASSERT_EQ(content->menu->year_view, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(rows[0].item));
    ASSERT_NE(content->menu->year_view, nullptr) << "the year view row opened nothing";
    gtk_widget_destroy(content->menu->year_view->window);
}

TEST_F(CalendarMenuTest, ItemsSpeakEnglish)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    EXPECT_EQ(menu_labels(),
              (std::vector<std::string>{"Export to calendar file…", "Print…", "Copy report",
                                        "Garden location…", "Year view", "Export a season…",
                                        "Colour-blind friendly colours"}));
    check_calendar_bar_menu("_Calendar", "_Help",
                            {"Year view", "Print…", "Export to calendar file…", "Export a season…",
                             "Copy report", "", "Garden location…",
                             "Colour-blind friendly colours"});
}

TEST_F(CalendarMenuTest, ItemsSpeakRussian)
{
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Экспорт в файл календаря…", "Печать…",
                                                       "Копировать отчёт", "Место сада…",
                                                       "Обзор года", "Экспорт сезона…",
                                                       "Цвета для дальтоников"}));
    check_calendar_bar_menu("_Календарь", "_Справка",
                            {"Обзор года", "Печать…", "Экспорт в файл календаря…",
                             "Экспорт сезона…", "Копировать отчёт", "", "Место сада…",
                             "Цвета для дальтоников"});
}

TEST_F(CalendarMenuTest, RightClickOpensTheMenuAndLeftClickDoesNot)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    GtkWidget *menu = GTK_WIDGET(gtk_menu_get_for_attach_widget(calendar_area)->data);
    for (int button : {1, 3}) {
        GdkEvent *press = gdk_event_new(GDK_BUTTON_PRESS);
        press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(calendar_area)));
        press->button.button = button;
        press->button.x = model->day_cells[9].x0 + 3;
        press->button.y = model->day_cells[9].y0 + 3;
        press->button.time = GDK_CURRENT_TIME;
        gtk_widget_event(calendar_area, press);
        gdk_event_free(press);
        pump();
        EXPECT_EQ(gtk_widget_get_visible(menu), button == 3) << "button " << button;
        gtk_menu_popdown(GTK_MENU(menu));
        pump();
    }
}

TEST_F(CalendarMenuTest, CopyReportPutsTheShownMonthsReportOnTheClipboard)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(3, 0, local_time_of(2009, 3, 10)).c_str());
    GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "before", -1);
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(2)));
    char *copied = gtk_clipboard_wait_for_text(clipboard);
    ASSERT_NE(copied, nullptr);
    std::string text = copied;
    g_free(copied);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Gardora (March 2009).");
    EXPECT_NE(text.find("\nGarden work: Weeding\nThe Most Favourable periods: "), std::string::npos)
        << text;
    char *shown = shown_report_text(model);
    EXPECT_EQ(text, shown);
    g_free(shown);
}

TEST_F(CalendarMenuTest, PrintingMakesOnePdfPageWithCaptionCalendarAndReport)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    std::string pdf = folder() + "/month.pdf";
    GError *error = NULL;
    EXPECT_EQ(print_shown_month(model, GTK_WINDOW(main_window), pdf.c_str(), &error),
              GTK_PRINT_OPERATION_RESULT_APPLY);
    ASSERT_EQ(error, nullptr) << error->message;

    std::string info = output_of({"pdfinfo", pdf});
    EXPECT_NE(info.find("\nPages:           1\n"), std::string::npos) << info;
    std::string text = squeezed(output_of({"pdftotext", "-enc", "UTF-8", pdf, "-"}));
    char *report = shown_report_text(model);
    std::string report_text = report;
    g_free(report);
    const std::string plant = g_array_index(articles_plant, PlantRecord, 7).name;
    // A line of runs from the report, with the heading before it.
    size_t heading = report_text.find("The Most Favourable periods: \n");
    ASSERT_NE(heading, std::string::npos);
    size_t runs_from = report_text.find('\n', heading) + 1;
    std::string runs = report_text.substr(runs_from, report_text.find('\n', runs_from) - runs_from);
    for (const std::string &expected :
         {std::string("Calendar for month March 2009"), "Plant/replant: " + plant,
          std::string("Garden work: Plant/replant"), squeezed(runs), std::string("unsuccessful"),
          std::string("neutral"), std::string("favourable")}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    }
    // Day numbers of the calendar grid.
    EXPECT_NE(text.find("29 30 31"), std::string::npos) << text;
    if (g_getenv("GARDORA_KEEP_PDF"))
        output_of({"cp", pdf, g_getenv("GARDORA_KEEP_PDF")});
    g_unlink(pdf.c_str());
}

// The printed cells carry the window's Moon: in March 2009 the new moon of the 26th (16:06 UT)
// and the full moon of the 11th (02:38 UT), as F. Espenak's phase table has them.
TEST_F(CalendarMenuTest, PrintedMonthShowsTheMoonWhereTheWindowDoes)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    const int NEW_MOON_DAY = 26, FULL_MOON_DAY = 11;
    for (int day : {NEW_MOON_DAY, FULL_MOON_DAY}) {
        ASSERT_TRUE(day_fully_rated(day)) << "bare paper would read as a light disc, day " << day;
        const DayGlyphLayout &g = calendar_layout(calendar).glyphs[day - 1];
        ASSERT_TRUE(g.has_moon) << day;
        const Rgb centre = pixel(calendar_area, (int)g.disc_cx, (int)g.disc_cy);
        EXPECT_TRUE(day == NEW_MOON_DAY ? is_dark(centre) : is_light(centre))
            << "the window's disc, day " << day << ": " << centre;
    }

    const int scale = 2;
    std::map<int, WordBox> numbers;
    GdkPixbuf *page = printed_month_page(folder() + "/moon.pdf", scale, &numbers);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(numbers.size(), 31u);

    // The disc stands at the cell's left, as in the window; there, below the band of the
    // marks (solid triangles), it is the only solid patch of 4 by 4 points: lines and digits
    // are thinner.
    const int side = 4 * scale;
    for (int day : {NEW_MOON_DAY, FULL_MOON_DAY}) {
        // Numbers are centred in their cells; the neighbours in the row and the week before
        // give the cell's size. Half a point in from the outline.
        const WordBox &n = numbers[day];
        const double colw = (numbers[day + 1].cx() - numbers[day - 1].cx()) / 2;
        const double rowh = n.cy() - numbers[day - 7].cy();
        ASSERT_GT(colw, 20.0);
        ASSERT_GT(rowh, 20.0);
        const WordBox cell = {n.cx() - colw / 2 + 0.5, n.y0, n.x0, n.cy() + rowh / 2 - 0.5};
        const bool dark = has_solid_square(page, scale, cell, side, is_dark);
        const bool light = has_solid_square(page, scale, cell, side, is_light);
        if (day == NEW_MOON_DAY)
            EXPECT_TRUE(dark && !light) << "new moon: dark " << dark << ", light " << light;
        else
            EXPECT_TRUE(light && !dark) << "full moon: light " << light << ", dark " << dark;
    }
    g_object_unref(page);
}

// South of the equator the printed half discs are mirrored as the window's are: a waxing Moon
// lit on the left, a waning one on the right (March 2009: first quarter on the 4th, last
// quarter on the 18th).
TEST_F(CalendarMenuTest, PrintedHalfDiscsAreMirroredSouthOfTheEquator)
{
    struct Place {
        const char *name, *location;
        bool mirrored;
    } places[] = {
        {"Berlin", "[Location]\nlat_deg=52.52\nlon_deg=13.405\n", false},
        {"Sydney", "[Location]\nlat_deg=-33.8688\nlon_deg=151.2093\n", true},
    };
    for (const Place &p : places) {
        const std::string ini = ini_for(0, 7, local_time_of(2009, 3, 10)) + p.location;
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
        const int WAXING_DAY = 5, WANING_DAY = 19;
        const int scale = 2;
        std::map<int, WordBox> numbers;
        GdkPixbuf *page = printed_month_page(folder() + "/south.pdf", scale, &numbers);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(numbers.size(), 31u);
        for (int day : {WAXING_DAY, WANING_DAY}) {
            ASSERT_TRUE(day_fully_rated(day)) << "bare paper would read as a lit half, day " << day;
            const WordBox &n = numbers[day];
            const double colw = (numbers[day + 1].cx() - numbers[day - 1].cx()) / 2;
            const double rowh = n.cy() - numbers[day - 7].cy();
            const WordBox cell = {n.cx() - colw / 2 + 0.5, n.y0, n.x0, n.cy() + rowh / 2 - 0.5};
            const double dark_x = solid_squares_mean_x(page, scale, cell, 3 * scale, is_dark);
            const double light_x = solid_squares_mean_x(page, scale, cell, 3 * scale, is_light);
            ASSERT_GE(dark_x, 0.0) << p.name << ", day " << day;
            ASSERT_GE(light_x, 0.0) << p.name << ", day " << day;
            const bool lit_right = (day == WAXING_DAY) != p.mirrored;
            EXPECT_EQ(light_x > dark_x, lit_right)
                << p.name << ", day " << day << ": light at " << light_x << ", dark at " << dark_x;
        }
        g_object_unref(page);
        TearDown();
    }
}

// The page shows the rating marks, each on its light halo, exactly when the window does: above
// the day number of every day rated alike from midnight to midnight.
TEST_F(CalendarMenuTest, PrintedMarksFollowTheWindowsSwitch)
{
    for (bool marks : {true, false}) {
        std::string ini =
            ini_for(0, 7, local_time_of(2009, 3, 10)) + (marks ? "" : "rating_marks=0\n");
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
        ASSERT_EQ(model->show_rating_marks, marks);
        const int scale = 2;
        std::map<int, WordBox> numbers;
        GdkPixbuf *page = printed_month_page(folder() + "/marks.pdf", scale, &numbers);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(numbers.size(), 31u);

        const double rowh = numbers[8].cy() - numbers[1].cy();
        int whole_days = 0;
        for (int day = 1; day <= 31; day++) {
            DayStretch stretches[MAX_DAY_STRETCHES];
            if (day_rating_stretches(model->rated_periods, model->rated_period_count, day,
                                     stretches) != 1 ||
                !day_fully_rated(day))
                continue;
            whole_days++;
            // From a point below the cell's top outline to just above the number's box.
            const WordBox &n = numbers[day];
            const WordBox above = {n.x0, n.cy() - rowh / 2 + 1.0, n.x1, n.y0 - 0.5};
            EXPECT_EQ(any_pixel(page, scale, above, is_dark), marks)
                << "day " << day << (marks ? " lacks its mark" : " has a mark");
            // No rating colour is light (they lack blue): light there is the marks' halo.
            EXPECT_EQ(any_pixel(page, scale, above, is_light), marks)
                << "day " << day << (marks ? " has a mark without its halo" : " has a halo");
        }
        EXPECT_GT(whole_days, 5);
        g_object_unref(page);
        TearDown();
    }
}

// The colour a day was painted most in, in the window's calendar or on a rendered page (the
// box in pixels); its number, glyphs and marks take less of it.
Rgb commonest_colour(GdkPixbuf *pixels, int x0, int y0, int x1, int y1)
{
    std::map<int, int> counts;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, gdk_pixbuf_get_width(pixels));
    y1 = std::min(y1, gdk_pixbuf_get_height(pixels));
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const guchar *p = gdk_pixbuf_get_pixels(pixels) + y * gdk_pixbuf_get_rowstride(pixels) +
                              x * gdk_pixbuf_get_n_channels(pixels);
            counts[p[0] << 16 | p[1] << 8 | p[2]]++;
        }
    auto best = std::max_element(counts.begin(), counts.end(),
                                 [](const auto &a, const auto &b) { return a.second < b.second; });
    if (best == counts.end())
        return {-1, -1, -1};
    return {best->first >> 16, (best->first >> 8) & 0xFF, best->first & 0xFF};
}

Rgb shown_day_colour(int day)
{
    const DayCell &c = model->day_cells[day - 1];
    GdkPixbuf *cell = gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(calendar_area), NULL,
                                                   c.x0, c.y0, 0, 0, c.x1 - c.x0, c.y1 - c.y0);
    if (!cell)
        return {-1, -1, -1};
    const Rgb colour = commonest_colour(cell, 0, 0, c.x1 - c.x0, c.y1 - c.y0);
    g_object_unref(cell);
    return colour;
}

Rgb rgb_of(const GdkColor &c)
{
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// The one rating of a day rated alike from midnight to midnight, -99 for another day.
int whole_day_rating(int day)
{
    DayStretch stretches[MAX_DAY_STRETCHES];
    if (!day_fully_rated(day) ||
        day_rating_stretches(model->rated_periods, model->rated_period_count, day, stretches) != 1)
        return -99;
    for (int i = 0; i < model->rated_period_count; i++)
        if (model->rated_periods[i].start <= day - 1 && model->rated_periods[i].end >= day)
            return model->rated_periods[i].rating;
    return -99;
}

// The switch in the right-click menu and in the menu bar's Calendar menu, one action: it
// repaints the month, the legend and the printed page in the colour-blind friendly colours,
// both items show it, and the next start keeps it.
TEST_F(CalendarMenuTest, ColourBlindColoursRepaintTheMonthAndAreRemembered)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    // A whole day inside a week row of March 2009 (the 1st is a Sunday, the week's first day).
    int day = 0, rating = -99;
    for (int d = 9; d <= 27 && !day; d++)
        if (d % 7 > 1 && (rating = whole_day_rating(d)) != -99)
            day = d;
    ASSERT_GT(day, 0) << "no day rated alike all day";
    const int index = rating_colour_index(rating);
    auto bar_item = []() {
        std::vector<BarRow> rows;
        bar_titles(&rows);
        return rows.empty() ? (GtkWidget *)NULL : rows.back().item;
    };
    auto legend_left = []() {
        GtkAllocation a;
        gtk_widget_get_allocation(legend_area, &a);
        return pixel(legend_area, a.width / 9 / 4, a.height / 2);
    };
    EXPECT_EQ(shown_day_colour(day), rgb_of(rating_colours[index]));
    EXPECT_EQ(legend_left(), rgb_of(rating_colours[0]));
    ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(bar_item()));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(content->menu->colours_item)));

    gtk_menu_item_activate(GTK_MENU_ITEM(content->menu->colours_item));
    pump();
    EXPECT_TRUE(model->colour_blind_colours);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(content->menu->colours_item)));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(bar_item())));
    EXPECT_NE(settings_file().find("colour_blind_colours=1\n"), std::string::npos)
        << settings_file();
    EXPECT_EQ(shown_day_colour(day), rgb_of(colour_blind_rating_colours[index]));
    EXPECT_EQ(legend_left(), rgb_of(colour_blind_rating_colours[0]));

    // The printed page: the day's cell, between its neighbours' numbers and a week's rows.
    const int scale = 2;
    std::map<int, WordBox> numbers;
    GdkPixbuf *page = printed_month_page(folder() + "/colours.pdf", scale, &numbers);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(numbers.size(), 31u);
    const double colw = (numbers[day + 1].cx() - numbers[day - 1].cx()) / 2;
    const double rowh = numbers[day].cy() - numbers[day - 7].cy();
    const WordBox &n = numbers[day];
    const Rgb printed = commonest_colour(
        page, (int)((n.cx() - colw / 2 + 1) * scale), (int)((n.cy() - rowh / 2 + 1) * scale),
        (int)((n.cx() + colw / 2 - 1) * scale), (int)((n.cy() + rowh / 2 - 1) * scale));
    g_object_unref(page);
    const Rgb wanted = rgb_of(colour_blind_rating_colours[index]);
    EXPECT_LE(abs(printed.r - wanted.r) + abs(printed.g - wanted.g) + abs(printed.b - wanted.b), 6)
        << printed << " printed for " << wanted;

    // The next start keeps the choice; the menu bar's item switches it back.
    const std::string saved = settings_file();
    TearDown();
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", saved.c_str());
    EXPECT_TRUE(model->colour_blind_colours);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(content->menu->colours_item)));
    ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(bar_item()));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(bar_item())));
    EXPECT_EQ(shown_day_colour(day), rgb_of(colour_blind_rating_colours[index]));
    gtk_menu_item_activate(GTK_MENU_ITEM(bar_item()));
    pump();
    EXPECT_FALSE(model->colour_blind_colours);
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(content->menu->colours_item)));
    EXPECT_NE(settings_file().find("colour_blind_colours=0\n"), std::string::npos);
    EXPECT_EQ(shown_day_colour(day), rgb_of(rating_colours[index]));
}

TEST_F(CalendarMenuTest, ExportDialogProposesTheMonthsFileAndWritesIt)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(1, 7, local_time_of(2009, 3, 10)).c_str());
    const std::string here = folder();
    std::string proposed;
    int seen = 0;
    // First the proposed name is read from the name field and the folder moved to the test's;
    // once the dialog names a file there, it is accepted.
    DialogWatch watch = {GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
                             return save_as_proposed_in(dialog, here, &proposed, &seen);
                         }};
    g_timeout_add(50, watch_dialogs, &watch);
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(0)));
    pump();
    // The name says the month, the work and the plant.
    std::string plant_part;
    for (char c : std::string(g_array_index(articles_plant, PlantRecord, 7).name)) {
        if (g_ascii_isalnum(c))
            plant_part += g_ascii_tolower(c);
        else if (!plant_part.empty() && plant_part.back() != '-')
            plant_part += '-';
    }
    while (!plant_part.empty() && plant_part.back() == '-')
        plant_part.pop_back();
    const std::string expected_name = "gardora-2009-03-harvesting-fast-use-" + plant_part + ".ics";
    EXPECT_EQ(proposed, expected_name);
    std::string file = here + "/" + expected_name;
    char *ics = NULL;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &ics, NULL, NULL));
    std::string text = ics;
    g_free(ics);
    g_unlink(file.c_str());
    EXPECT_EQ(text.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    const std::string plant = g_array_index(articles_plant, PlantRecord, 7).name;
    EXPECT_NE(text.find("SUMMARY:Gardora: favourable for Harvesting (fast use)\\, " + plant),
              std::string::npos)
        << text;
}

TEST_F(CalendarMenuTest, FailedExportIsToldInAMessageDialogAndWritesNothing)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    const std::string target = folder() + "/missing/gardora-2009-03.ics";
    std::string told;
    DialogWatch watch = {GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget *dialog) {
                             char *text = NULL;
                             g_object_get(dialog, "text", &text, NULL);
                             told = text ? text : "";
                             g_free(text);
                             gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
                             return true;
                         }};
    g_timeout_add(50, watch_dialogs, &watch);
    EXPECT_FALSE(export_shown_month_or_tell(model, GTK_WINDOW(main_window), target.c_str()));
    EXPECT_EQ(told, "Could not export to “" + target + "”: No such file or directory");
    EXPECT_FALSE(g_file_test((folder() + "/missing").c_str(), G_FILE_TEST_EXISTS));
}

} // namespace

namespace
{

// The month's tools on the keyboard, wherever the focus is: Ctrl+Shift+C copies the report and
// says so in the status bar, Ctrl+E offers the export with the month's, work's and plant's
// name, Ctrl+P offers printing into the month's file in the documents folder.
TEST_F(CalendarMenuTest, ShortcutsReachTheMonthsTools)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(3, 0, local_time_of(2009, 3, 10)).c_str());
    GdkWindow *window = gtk_widget_get_window(main_window);
    auto press = [&](guint key, int modifiers) {
        ASSERT_TRUE(
            gdk_test_simulate_key(window, 5, 5, key, (GdkModifierType)modifiers, GDK_KEY_PRESS));
    };
    for (GtkWidget *focus : {calendar_area, work_combo}) {
        gtk_widget_grab_focus(focus);
        GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, "before", -1);
        press(GDK_c, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        pump();
        char *copied = gtk_clipboard_wait_for_text(clipboard);
        ASSERT_NE(copied, nullptr);
        char *shown = shown_report_text(model);
        EXPECT_STREQ(copied, shown);
        g_free(shown);
        g_free(copied);
        EXPECT_EQ(status_text(), "The month's report is copied to the clipboard.");
    }

    std::string proposed;
    DialogWatch export_watch = {GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
                                    GtkWidget *entry = find_descendant(dialog, GTK_TYPE_ENTRY);
                                    if (entry)
                                        proposed = gtk_entry_get_text(GTK_ENTRY(entry));
                                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                                    return true;
                                }};
    g_timeout_add(50, watch_dialogs, &export_watch);
    press(GDK_e, GDK_CONTROL_MASK);
    pump();
    EXPECT_TRUE(export_watch.done);
    EXPECT_EQ(proposed, "gardora-2009-03-weeding.ics");

    char *uri = proposed_print_file_uri(model);
    const char *documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    std::string folder =
        documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
    char *expected = g_filename_to_uri((folder + "/gardora-2009-03.pdf").c_str(), NULL, NULL);
    EXPECT_STREQ(uri, expected);
    g_free(expected);
    // The print dialog comes (the file printer takes the proposal when it is chosen there).
    bool print_dialog = false;
    DialogWatch print_watch = {GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
                                   if (!GTK_IS_PRINT_UNIX_DIALOG(dialog))
                                       return false;
                                   print_dialog = true;
                                   gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                                   return true;
                               }};
    g_timeout_add(50, watch_dialogs, &print_watch);
    press(GDK_p, GDK_CONTROL_MASK);
    pump();
    EXPECT_TRUE(print_dialog);
    g_free(uri);
}

} // namespace
