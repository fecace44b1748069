/*
 * Drives the application's main window through GTK and checks what it shows, using GoogleTest.
 * Each test opens the window through the fixture's OPEN_WINDOW_OR_SKIP with a locale and,
 * optionally, settings text built by ini_text. It then changes the combos, the plant list, the
 * pointer or the model's rated periods. Finally it compares widget state, the written settings
 * file, the status readout and the pixels painted on the calendar and legend with expected values.
 * The helpers read rows and the selection from the plant list's model, find the rating that covers
 * a day offset, map ratings to the nine legend colours, and measure pixel contrast.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <math.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string.h>
#include <string>
#include <time.h>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_view.h"
#include "app/ui/main_content.h"
#include "app/ui/subtab_plant.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// The nine calendar colours, unsuccessful to favourable, as the design gives them.
const Rgb RATING_RGB[9] = {
    {0xFF, 0x00, 0x00}, {0xFF, 0x6E, 0x00}, {0xFF, 0x96, 0x00},
    {0xFF, 0xC8, 0x00}, {0xFF, 0xFF, 0x00}, {0xE1, 0xFF, 0x00},
    {0xB4, 0xFF, 0x00}, {0x78, 0xFF, 0x00}, {0x00, 0xFF, 0x00},
};

// Clamps the rating to -4..4 and shifts it by 4 to index the table. For example, -30 gives index
// 0, 2 gives index 6 and 40 gives index 8, so ratings far outside the range still get an end
// colour.
Rgb colour_for(int rating)
{
    return RATING_RGB[rating < -4 ? 0 : rating > 4 ? 8 : rating + 4];
}

// Each value is written exactly as given, so out-of-range numbers such as work 9 reach the
// application unchanged. When the caller passes no date, the line reads cur_plant_date=-1. The
// GLib-allocated text is copied into the std::string before it is freed.
std::string ini_text(int work, int plant, int filter, long date = -1)
{
    char *text = g_strdup_printf("[Common]\ncur_plant_date=%ld\ncur_plant_work=%d\n"
                                 "cur_plant_plant=%d\ncur_plant_filtr=%d\n",
                                 date, work, plant, filter);
    std::string s = text;
    g_free(text);
    return s;
}

// Reads the name straight from the catalogue array with no bounds check, so index must be below
// articles_plant->len. The search loops below depend on the wanted name being present.
std::string plant_name(int index)
{
    return g_array_index(articles_plant, PlantRecord, index).name;
}

// Walks the top-level rows of the view's model in display order, reading text column 0. A NULL
// name becomes "" so the list length matches the row count.
std::vector<std::string> listed_names()
{
    std::vector<std::string> names;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(plant_view));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        char *name = NULL;
        gtk_tree_model_get(model, &iter, 0, &name, -1);
        names.push_back(name ? name : "");
        g_free(name);
    }
    return names;
}

// Name of the selected row, "" without one.
std::string selected_name()
{
    // gtk_tree_selection_get_selected fills model and iter only when a row is selected. The early
    // return keeps the iterator from being read unset.
    GtkTreeModel *model = NULL;
    GtkTreeIter iter;
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(plant_view));
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return "";
    char *name = NULL;
    gtk_tree_model_get(model, &iter, 0, &name, -1);
    std::string s = name;
    g_free(name);
    return s;
}

// Position of the selected row in the view, -1 without one.
int selected_row()
{
    GtkTreeModel *model = NULL;
    GtkTreeIter iter;
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(plant_view));
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return -1;
    // The first path index is the row's position among the top-level rows of the view's model,
    // which is the sorted order the user sees.
    GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
    int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

bool ini_has(const std::string &ini, const char *line)
{
    // Appending the newline makes the value end at the end of a line. As a result,
    // "cur_plant_work=1" does not match a line holding "cur_plant_work=12".
    return ini.find(std::string(line) + "\n") != std::string::npos;
}

// The rating of the period covering day offset t, or false when no period covers it.
bool rating_at(double t, int *rating)
{
    // Periods are half-open, [start, end), measured in days from the start of the month, and the
    // first matching period wins. For example, t = 4.5 is noon of day 5 and lies in a period {4.5,
    // 9.25} but not in {0.0, 4.5}.
    for (int i = 0; i < model->rated_period_count; i++) {
        if (model->rated_periods[i].start <= t && t < model->rated_periods[i].end) {
            *rating = model->rated_periods[i].rating;
            return true;
        }
    }
    return false;
}

// Whether the weekday header above the grid holds red text pixels between x and x + w; black
// text smooths to greys, the red name to reds.
bool header_has_red(int x, int w, int grid_top)
{
    // Copies the strip of the calendar's window from column x, w pixels wide, from the top down to
    // grid_top, which is the first cell row's top. When the copy fails, the function reports no
    // red.
    GdkPixbuf *band = gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(calendar_area), NULL,
                                                   x, 0, 0, 0, w, grid_top);
    if (!band)
        return false;
    const int stride = gdk_pixbuf_get_rowstride(band), channels = gdk_pixbuf_get_n_channels(band);
    const guchar *pixels = gdk_pixbuf_get_pixels(band);
    bool red = false;
    for (int y = 0; y < grid_top && !red; y++) {
        for (int i = 0; i < w && !red; i++) {
            const guchar *p = pixels + y * stride + i * channels;
            // A pixel counts as red only when its red channel is above 160 and its green and blue
            // channels are below 90. Anti-aliased black text gives greys, which fail the green and
            // blue limits.
            red = p[0] > 160 && p[1] < 90 && p[2] < 90;
        }
    }
    g_object_unref(band);
    return red;
}

// Fixture for the window tests. It adds the minimum-size readability check so that the font tests
// can share it.
class MainWindow : public MainWindowTest
{
  protected:
    void expect_readable_at_minimum_size(const char *what);
};

// Sets the desktop font for the scope.
class ScopedDesktopFont
{
  public:
    explicit ScopedDesktopFont(const char *font)
    {
        // g_object_get hands back a newly allocated copy of the current font name, which saved_
        // owns until the destructor restores and frees it.
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &saved_, NULL);
        g_object_set(gtk_settings_get_default(), "gtk-font-name", font, NULL);
    }
    ~ScopedDesktopFont()
    {
        g_object_set(gtk_settings_get_default(), "gtk-font-name", saved_, NULL);
        g_free(saved_);
    }
    // Copying is forbidden so that saved_ is freed, and the font restored, exactly once.
    ScopedDesktopFont(const ScopedDesktopFont &) = delete;
    ScopedDesktopFont &operator=(const ScopedDesktopFont &) = delete;

  private:
    char *saved_ = nullptr;
};

// Shrinks the window to its minimum size and checks that every day number fits its cell, the
// weekday names fit the header band, and the legend's words keep apart.
void MainWindow::expect_readable_at_minimum_size(const char *what)
{
    // Asking for 1x1 lets GTK clamp the window to its minimum size request, which is the size
    // under test.
    gtk_window_resize(GTK_WINDOW(main_window), 1, 1);
    pump();
    // Zeroing the cells means that a nonzero x1 afterwards proves the draw handler ran again at
    // the new size. Otherwise the checks would read stale geometry.
    memset(model->day_cells, 0, sizeof model->day_cells);
    gdk_window_invalidate_rect(gtk_widget_get_window(calendar_area), NULL, FALSE);
    pump();
    ASSERT_NE(model->day_cells[0].x1, 0) << what << ": not redrawn";

    // Uses a layout from the calendar's own font, so a larger desktop font enlarges the
    // measurements. "31" stands for a day number and "Sunday" gives the height of a weekday name.
    PangoLayout *layout = gtk_widget_create_pango_layout(calendar_area, "31");
    int number_w = 0, number_h = 0, name_h = 0;
    pango_layout_get_pixel_size(layout, &number_w, &number_h);
    pango_layout_set_text(layout, "Sunday", -1);
    pango_layout_get_pixel_size(layout, NULL, &name_h);
    g_object_unref(layout);
    for (int d = 1; d <= model->month_table.days_in_month; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        EXPECT_GE(cell.y1 - cell.y0, number_h) << what << ": day " << d << " is cut";
        EXPECT_GE(cell.x1 - cell.x0, number_w) << what << ": day " << d << " is cut";
    }
    // The header band is the space above the first row of cells, less 2 pixels of margin. The
    // weekday name's height must fit inside it.
    EXPECT_GE(model->day_cells[0].y0 - 2, name_h) << what << ": weekday names run into the grid";

    GtkWidget *legend_row = NULL;
    // The legend's words are taken from the last horizontal box among legend_area's siblings. That
    // box must hold exactly three children.
    GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(legend_area)));
    for (GList *c = children; c; c = c->next) {
        if (GTK_IS_HBOX(c->data))
            legend_row = GTK_WIDGET(c->data);
    }
    g_list_free(children);
    ASSERT_NE(legend_row, nullptr);
    GList *words = gtk_container_get_children(GTK_CONTAINER(legend_row));
    std::vector<GtkAllocation> boxes;
    for (GList *w = words; w; w = w->next) {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(w->data), &a);
        boxes.push_back(a);
    }
    g_list_free(words);
    ASSERT_EQ(boxes.size(), 3u);
    // Sorting by x makes the gap check follow the on-screen order rather than the container's
    // child order. Each gap must be at least 4 pixels.
    std::sort(boxes.begin(), boxes.end(),
              [](const GtkAllocation &a, const GtkAllocation &b) { return a.x < b.x; });
    for (size_t i = 1; i < boxes.size(); i++)
        EXPECT_GE(boxes[i].x - (boxes[i - 1].x + boxes[i - 1].width), 4)
            << what << ": legend words " << i - 1 << " and " << i << " run together";
}

// Relative luminance of a colour, 0 black to 1 white, as contrast measures use it.
double luminance(const guchar *p)
{
    // Uses the standard sRGB linearisation followed by the luminance weights for red, green and
    // blue. For example, 255 maps to 1.0, so white gives 1.0 and black gives 0.
    auto linear = [](guchar c) {
        double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}

// Contrast ratio (1 to 21) between a text row's background, its most common colour, and the
// pixel that differs from it most.
double row_contrast(GtkTreeView *view, int row)
{
    // Takes the background area of the row's first column from the bin window, which is the
    // coordinate space those areas use.
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell;
    gtk_tree_view_get_background_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
    gtk_tree_path_free(path);
    GdkPixbuf *band = gdk_pixbuf_get_from_drawable(NULL, gtk_tree_view_get_bin_window(view), NULL,
                                                   cell.x, cell.y, 0, 0, cell.width, cell.height);
    // A failed capture returns 0, below every threshold the tests use, so the contrast check fails
    // rather than passing.
    if (!band)
        return 0.0;
    const int stride = gdk_pixbuf_get_rowstride(band), channels = gdk_pixbuf_get_n_channels(band);
    const guchar *pixels = gdk_pixbuf_get_pixels(band);
    std::map<guint32, int> counts;
    for (int y = 0; y < cell.height; y++) {
        for (int x = 0; x < cell.width; x++) {
            const guchar *p = pixels + y * stride + x * channels;
            // Packs the three channels into one 24-bit key so that counts can tally identical
            // colours.
            counts[(guint32)p[0] << 16 | p[1] << 8 | p[2]]++;
        }
    }
    guint32 background = 0;
    int most = 0;
    for (const auto &entry : counts) {
        if (entry.second > most) {
            most = entry.second;
            background = entry.first;
        }
    }
    const guchar bg[3] = {(guchar)(background >> 16), (guchar)(background >> 8),
                          (guchar)background};
    const double bg_l = luminance(bg);
    // Starts at 1.0, the ratio of a colour with itself, so a row of one flat colour yields 1. The
    // ratio is (lighter + 0.05) / (darker + 0.05), so white against black gives 1.05 / 0.05 = 21.
    double best = 1.0;
    for (const auto &entry : counts) {
        const guchar fg[3] = {(guchar)(entry.first >> 16), (guchar)(entry.first >> 8),
                              (guchar)entry.first};
        const double fg_l = luminance(fg);
        best = std::max(best, (std::max(fg_l, bg_l) + 0.05) / (std::min(fg_l, bg_l) + 0.05));
    }
    g_object_unref(band);
    return best;
}

// Works without plants grey the list, but its selected row must stay legible; a row that is
// not selected keeps the greyed look.
TEST_F(MainWindow, SelectedPlantStaysLegibleInTheGreyedList)
{
    // Work 3 is Weeding, one of the works the next test shows greying the list. The list must
    // therefore start insensitive with a row still selected.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, 0, 0).c_str());
    ASSERT_FALSE(gtk_widget_is_sensitive(plant_view));
    const int selected = selected_row();
    ASSERT_GE(selected, 0);
    GtkTreeView *view = GTK_TREE_VIEW(plant_view);
    GtkTreePath *path = gtk_tree_path_new_from_indices(selected, -1);
    // Centring the selected row puts it on screen, so the bin-window capture in row_contrast reads
    // painted pixels.
    gtk_tree_view_scroll_to_cell(view, path, NULL, TRUE, 0.5, 0.0);
    gtk_tree_path_free(path);
    pump();
    // The neighbouring row, above the selected row where there is one and below it otherwise,
    // stands in for an unselected row.
    const int other = selected > 0 ? selected - 1 : selected + 1;
    EXPECT_GE(row_contrast(view, selected), 3.0) << "selected row";
    EXPECT_GE(row_contrast(view, other), 1.5) << "unselected row";

    // Back to a plant work: the usual selection colours return.
    gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), 0);
    pump();
    // (The theme's own unfocused selection, white on mid grey, is a little under 3.)
    EXPECT_GE(row_contrast(view, selected), 2.5) << "selected row, list sensitive";
    save_screenshot("gardora-greyed-list.png");
}

TEST_F(MainWindow, CalendarIsReadableAtTheMinimumSizeWithTheUsualFont)
{
    // In the Russian locale the week starts on Monday, so March 2009 fills six rows, which is the
    // tallest grid the minimum size must fit.
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8", ini_text(0, 0, 0, local_time_of(2009, 3, 10)).c_str());
    expect_readable_at_minimum_size("usual font");
}

TEST_F(MainWindow, CalendarIsReadableAtTheMinimumSizeWithALargeDesktopFont)
{
    // The font is set before the window opens so that the window is built with it. It is restored
    // when the test body ends.
    ScopedDesktopFont font("Sans 16");
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8", ini_text(0, 0, 0, local_time_of(2009, 3, 10)).c_str());
    expect_readable_at_minimum_size("16-point font");
    save_screenshot("gardora-minimum-16pt.png");
}

// The local month (0-based) and year at each of two instants: a window opened between them
// shows one of the two, should the month turn while it opens.
std::vector<std::pair<int, int>> months_at(time_t before, time_t after)
{
    // localtime_r fills a caller-owned struct tm for each instant. tm_mon is 0-based and tm_year
    // counts from 1900, hence the addition.
    std::vector<std::pair<int, int>> months;
    for (time_t t : {before, after}) {
        struct tm local;
        localtime_r(&t, &local);
        months.push_back({local.tm_mon, local.tm_year + 1900});
    }
    return months;
}

bool shows_one_of(const std::vector<std::pair<int, int>> &months, int month0, int year)
{
    for (const auto &m : months)
        if (m.first == month0 && m.second == year)
            return true;
    return false;
}

TEST_F(MainWindow, FirstStartShowsTheCurrentMonthAllPlantsAndTheFirstPlant)
{
    // The time is taken before opening, so a month that turns during start-up still matches one of
    // the two readings.
    const time_t before = time(NULL);
    // With no settings text, the window starts as on a first run.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8");
    const std::vector<std::pair<int, int>> months = months_at(before, time(NULL));
    EXPECT_TRUE(shows_one_of(months, gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)),
                             gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin))));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(work_combo)), 0);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(filter_combo)), 0);

    // Every named plant, in collation order.
    size_t named = 0;
    // Unnamed catalogue entries are not listed, so only named entries are counted.
    for (guint i = 0; i < articles_plant->len; i++)
        named += plant_name((int)i).empty() ? 0 : 1;
    std::vector<std::string> names = listed_names();
    EXPECT_EQ(names.size(), named);
    for (size_t i = 1; i < names.size(); i++)
        EXPECT_LE(g_utf8_collate(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];

    EXPECT_EQ(selected_name(), plant_name(0));
    GtkTreePath *first = NULL, *last = NULL;
    // The selected row must lie within the visible range, which shows the list scrolled to it.
    ASSERT_TRUE(gtk_tree_view_get_visible_range(GTK_TREE_VIEW(plant_view), &first, &last));
    int row = selected_row();
    EXPECT_GE(row, gtk_tree_path_get_indices(first)[0]);
    EXPECT_LE(row, gtk_tree_path_get_indices(last)[0]);
    gtk_tree_path_free(first);
    gtk_tree_path_free(last);

    EXPECT_EQ(label_text(caption_label), "Plant/replant: " + plant_name(0));
    EXPECT_TRUE(gtk_widget_is_sensitive(plant_view));
    // A first start writes the filter and the plant but neither the work nor the date.
    std::string ini = settings_file();
    EXPECT_TRUE(ini_has(ini, "cur_plant_filtr=0")) << ini;
    EXPECT_TRUE(ini_has(ini, "cur_plant_plant=0")) << ini;
    EXPECT_EQ(ini.find("cur_plant_work"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("cur_plant_date"), std::string::npos) << ini;

    // The readout names the first of the month shown, at midnight.
    std::string status = status_text();
    const std::string year = std::to_string(
        gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)));
    // rfind with position 0 can only match at the start, so this checks for a prefix. The text
    // holds two spaces after the colon.
    EXPECT_EQ(status.rfind("Current Data/Time:  ", 0), 0u) << status;
    EXPECT_NE(status.find(" 01 "), std::string::npos) << status;
    EXPECT_NE(status.find(" " + year + " 12:00 AM"), std::string::npos) << status;
}

// At a stored month the readout is the first of that month at midnight, as written out here.
TEST_F(MainWindow, ReadoutAtStartIsTheFirstOfTheStoredMonth)
{
    // The stored date is 13 February 2009, yet the readout starts at 1 February.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 0, 0, local_time_of(2009, 2, 13)).c_str());
    EXPECT_EQ(status_text(), "Current Data/Time:  Sun 01 Feb 2009 12:00 AM");
}

TEST_F(MainWindow, NonPlantWorksGreyTheListAndCaptionTheWorkAlone)
{
    // Plant 5 is stored so that the plant-work captions end with its name. Work 7's combo text
    // differs from its caption.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 5, 0).c_str());
    struct Case {
        int work;
        const char *combo_text;
        std::string caption;
        bool list_usable;
    } cases[] = {
        {3, "Weeding", "Weeding", false},
        {7, "Stocking up a wood", "Stocking up fire wood", false},
        {0, "Plant/replant", "Plant/replant: " + plant_name(5), true},
        {2, "Harvesting (long keeping)", "Harvesting (long keeping): " + plant_name(5), true},
    };
    for (const Case &c : cases) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), c.work);
        pump();
        char *shown = gtk_combo_box_get_active_text(GTK_COMBO_BOX(work_combo));
        EXPECT_STREQ(shown, c.combo_text);
        g_free(shown);
        EXPECT_EQ(label_text(caption_label), c.caption);
        EXPECT_EQ(gtk_widget_is_sensitive(plant_view), c.list_usable) << c.work;
        EXPECT_TRUE(gtk_widget_is_sensitive(filter_combo));
        EXPECT_EQ(model->current_work, c.work);
        std::string line = "cur_plant_work=" + std::to_string(c.work);
        EXPECT_TRUE(ini_has(settings_file(), line.c_str())) << settings_file();
    }
}

TEST_F(MainWindow, FilterThatDropsTheChosenPlantKeepsCaptionRatingsAndColours)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 0, 0).c_str());
    // The first group filter that does not list plant 0.
    int32_t groups = g_array_index(articles_plant, PlantRecord, 0).groups;
    // Filter 0 lists every plant, as the first-start test shows, so the search starts at 1. It
    // stops at the first mask that shares no group bit with plant 0.
    int filter = 1;
    while (filter < PLANT_FILTER_COUNT && (plant_filter_mask(filter) & groups) != 0)
        filter++;
    ASSERT_LT(filter, PLANT_FILTER_COUNT);
    std::string caption = label_text(caption_label);
    std::vector<Rgb> before;
    // Each day cell is sampled 3 pixels inside its top-left corner, so the comparison after
    // filtering tests the same spots.
    for (int d = 0; d < model->month_table.days_in_month; d++)
        before.push_back(
            pixel(calendar_area, model->day_cells[d].x0 + 3, model->day_cells[d].y0 + 3));

    gtk_combo_box_set_active(GTK_COMBO_BOX(filter_combo), filter);
    pump();
    // The chosen plant is filtered out, so nothing is selected. The current plant, the caption and
    // the saved plant must nevertheless stay at 0.
    EXPECT_EQ(selected_row(), -1);
    for (const std::string &name : listed_names())
        EXPECT_NE(name, plant_name(0));
    EXPECT_EQ(model->current_plant, 0);
    EXPECT_EQ(label_text(caption_label), caption);
    for (int d = 0; d < model->month_table.days_in_month; d++)
        EXPECT_EQ(pixel(calendar_area, model->day_cells[d].x0 + 3, model->day_cells[d].y0 + 3),
                  before[d])
            << d + 1;
    std::string ini = settings_file();
    EXPECT_TRUE(ini_has(ini, ("cur_plant_filtr=" + std::to_string(filter)).c_str())) << ini;
    EXPECT_TRUE(ini_has(ini, "cur_plant_plant=0")) << ini;
}

TEST_F(MainWindow, HeaderClickReversesTheListUntilTheNextRefill)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 0, 0).c_str());
    // A direction of 1 checks ascending collation order and -1 checks descending. Requiring more
    // than one name keeps an empty or single-row list from passing trivially.
    auto in_order = [](int direction) {
        std::vector<std::string> names = listed_names();
        for (size_t i = 1; i < names.size(); i++)
            if (direction * g_utf8_collate(names[i - 1].c_str(), names[i].c_str()) > 0)
                return false;
        return names.size() > 1;
    };
    // Clicking the header reverses the sort. Refilling through a filter change must restore
    // ascending order.
    gtk_tree_view_column_clicked(gtk_tree_view_get_column(GTK_TREE_VIEW(plant_view), 0));
    pump();
    EXPECT_TRUE(in_order(-1)) << "not descending after a click on the header";
    gtk_combo_box_set_active(GTK_COMBO_BOX(filter_combo), 4); // vegetables
    pump();
    EXPECT_TRUE(in_order(1)) << "the refill did not sort ascending again";
}

void collect_message(const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
{
    // data is the std::vector passed to g_log_set_handler. Each message logged at the handled
    // level is appended to it.
    static_cast<std::vector<std::string> *>(data)->push_back(message);
}

TEST_F(MainWindow, RefillWithoutCatalogueReportsItAndLeavesTheList)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 0, 0).c_str());
    std::vector<std::string> before = listed_names();
    std::vector<std::string> messages;
    // Catches CRITICAL messages in the default log domain only. fill_plant_list must log exactly
    // one critical and leave the model untouched when the catalogue is NULL.
    guint handler = g_log_set_handler(NULL, G_LOG_LEVEL_CRITICAL, collect_message, &messages);
    GArray *catalogue = articles_plant;
    articles_plant = NULL;
    fill_plant_list(plant_view, plant_filter_mask(5));
    // The catalogue is put back before any assertion, so a failing assertion cannot leave later
    // code with a NULL catalogue.
    articles_plant = catalogue;
    g_log_remove_handler(NULL, handler);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "file .\\subtab_plant: line 1415: assertion `articles_plant != NULL' failed");
    EXPECT_EQ(listed_names(), before);
    // Still sorted by name, with the header's sort arrow.
    gint sort_column = -1;
    // Starting with DESCENDING makes a read of ASCENDING prove that the model reported its order.
    GtkSortType order = GTK_SORT_DESCENDING;
    EXPECT_TRUE(gtk_tree_sortable_get_sort_column_id(
        GTK_TREE_SORTABLE(gtk_tree_view_get_model(GTK_TREE_VIEW(plant_view))), &sort_column,
        &order));
    EXPECT_EQ(sort_column, 0);
    EXPECT_EQ(order, GTK_SORT_ASCENDING);
}

TEST_F(MainWindow, SavedPlantIsSelectedAndCentred)
{
    // Choose the plant that sorts to the middle of the second screenful.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8");
    // The first opening only serves to find the name shown in row 40 and its catalogue index. The
    // window is then reopened with that plant stored and work 1.
    std::vector<std::string> names = listed_names();
    ASSERT_GT(names.size(), 40u);
    std::string wanted = names[40];
    int index = 0;
    while (plant_name(index) != wanted)
        index++;
    TearDown();

    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(1, index, 0).c_str());
    EXPECT_EQ(selected_name(), wanted);
    EXPECT_EQ(model->current_plant, index);
    EXPECT_EQ(label_text(caption_label), "Harvesting (fast use): " + wanted);

    GdkRectangle visible, row;
    // Row 40 is the listed position of the wanted plant. It must end up within one row height of
    // the visible area's vertical middle, with the list scrolled down.
    GtkTreePath *path = gtk_tree_path_new_from_indices(40, -1);
    gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(plant_view), &visible);
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(plant_view), path, NULL, &row);
    gtk_tree_path_free(path);
    // Background areas are in bin-window coordinates, whose top is the visible rectangle's.
    int row_middle = row.y + row.height / 2;
    EXPECT_NEAR(row_middle, visible.height / 2, row.height) << "row not centred";
    EXPECT_GT(visible.y, 0) << "list not scrolled";
}

TEST_F(MainWindow, OutOfRangeSettingsFallBack)
{
    // Work 9, plant 99 and filter 12 are all expected to fall back. Work and filter become 0,
    // nothing is selected and the caption is empty, while the list is still filled.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(9, 99, 12).c_str());
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(work_combo)), 0);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(filter_combo)), 0);
    EXPECT_EQ(model->current_work, 0);
    EXPECT_EQ(model->current_filter, 0);
    EXPECT_EQ(selected_row(), -1);
    EXPECT_EQ(label_text(caption_label), "");
    EXPECT_FALSE(listed_names().empty());
}

TEST_F(MainWindow, DayColoursFollowTheEngineRatings)
{
    long march_2009 = local_time_of(2009, 3, 10);
    // Each work reopens the window on March 2009, and TearDown closes it before the next pass.
    for (int work : {0, 3, 5}) {
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(work, 0, 0, march_2009).c_str());
        ASSERT_EQ(model->month_table.month, 3);
        ASSERT_GT(model->rated_period_count, 0);
        int checked = 0;
        for (int d = 1; d <= model->month_table.days_in_month; d++) {
            const DayCell &cell = model->day_cells[d - 1];
            int width = cell.x1 - cell.x0;
            for (double fraction : {0.1, 0.5, 0.9}) {
                int x = cell.x0 + (int)(fraction * width);
                // t is the day offset of the sampled pixel. For example, day 5 at fraction 0.5 of
                // a 40-pixel cell gives x = x0 + 20 and t = 4 + 20 / 40 = 4.5.
                double t = d - 1 + (double)(x - cell.x0) / width;
                int rating = 0;
                ASSERT_TRUE(rating_at(t, &rating)) << d;
                // Skip pixels within a pixel of a change of rating.
                int before = 0, after = 0;
                rating_at(t - 1.5 / width, &before);
                // The forward probe is clamped just below the month's length, so the last cell's
                // right-hand sample still falls within a period.
                rating_at(std::min(t + 1.5 / width, model->month_table.days_in_month - 1e-9),
                          &after);
                if (colour_for(before) != colour_for(rating) ||
                    colour_for(after) != colour_for(rating))
                    continue;
                EXPECT_EQ(pixel(calendar_area, x, cell.y0 + 3), colour_for(rating))
                    << "work " << work << " day " << d << " at " << fraction;
                checked++;
            }
        }
        // Up to 93 samples are taken. More than 60 must survive the boundary skip for the
        // comparison to count.
        EXPECT_GT(checked, 60);
        TearDown();
    }
}

// Periods as the engine never delivers them, to see each rule of the painting on its own.
TEST_F(MainWindow, PaintingFollowsThePeriodsAcrossCellsAndRows)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, 0, 0, local_time_of(2009, 3, 10)).c_str());
    // An even column width puts each cell's exact middle on a whole pixel, so half-day boundaries
    // such as 4.5 fall between known pixels.
    make_column_width_even();
    static RatedPeriod crafted[] = {
        {0.0, 4.5, -30}, // days 1 to 4 whole, day 5 until noon; far below -4 is plain red
        {4.5, 9.25, 2},  // across the row break after day 7
        {9.25, 12.0, 40},
        {14.0, 31.0, -1}, // days 13 and 14 are left in a gap
    };
    // The model's periods are saved and restored at the end because the crafted periods overwrite
    // the first four entries and the count.
    RatedPeriod saved_periods[G_N_ELEMENTS(model->rated_periods)];
    memcpy(saved_periods, model->rated_periods, sizeof saved_periods);
    int saved_count = model->rated_period_count;
    memcpy(model->rated_periods, crafted, sizeof crafted);
    model->rated_period_count = 4;
    // The pixel 2 above the grid, in the header, gives the unpainted colour that days in a gap
    // must show.
    Rgb gap = pixel(calendar_area, 1, model->day_cells[0].y0 - 2); // header background
    gtk_widget_queue_draw(calendar_area);
    pump();

    int colw = column_width();
    auto at = [](int day, int dx) {
        const DayCell &c = model->day_cells[day - 1];
        return pixel(calendar_area, c.x0 + dx, c.y0 + 3);
    };
    EXPECT_EQ(at(1, 2), colour_for(-4));
    EXPECT_EQ(at(4, colw - 3), colour_for(-4));
    // Period 0 ends at 4.5. Day 5's left half therefore stays at the clamped -4 colour and its
    // middle pixel takes rating 2.
    EXPECT_EQ(at(5, colw / 2 - 1), colour_for(-4));
    EXPECT_EQ(at(5, colw / 2), colour_for(2));
    EXPECT_EQ(at(7, colw - 3), colour_for(2));
    EXPECT_EQ(at(8, 2), colour_for(2)); // first cell of the next row
    // A boundary at 9.25 falls a quarter of the way into day 10. This pair checks one pixel on
    // each side of it.
    EXPECT_EQ(at(10, colw / 4 - 1), colour_for(2));
    EXPECT_EQ(at(10, colw / 4 + 1), colour_for(4));
    EXPECT_EQ(at(13, colw / 2), gap);
    EXPECT_EQ(at(14, colw / 2), gap);
    EXPECT_EQ(at(15, 2), colour_for(-1));

    // The last column's paint reaches the right edge of the area.
    GtkAllocation allocation;
    gtk_widget_get_allocation(calendar_area, &allocation);
    // Day 7 sits in the last column, because 1 March 2009 is a Sunday and the en_US week starts on
    // Sunday. Its period, rating 2, must be painted up to the area's right edge.
    EXPECT_EQ(pixel(calendar_area, allocation.width - 2, model->day_cells[6].y0 + 3),
              colour_for(2));

    memcpy(model->rated_periods, saved_periods, sizeof saved_periods);
    model->rated_period_count = saved_count;
}

TEST_F(MainWindow, LegendShowsTheNineColoursLeftToRight)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8");
    GtkAllocation allocation;
    gtk_widget_get_allocation(legend_area, &allocation);
    // The legend is split into nine equal segments, each sampled at its middle. The final probe
    // checks that the last colour reaches the right edge even when the width does not divide by 9.
    int seg = allocation.width / 9;
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(pixel(legend_area, i * seg + seg / 2, allocation.height / 2), RATING_RGB[i]) << i;
    EXPECT_EQ(pixel(legend_area, allocation.width - 2, allocation.height / 2), RATING_RGB[8]);
}

TEST_F(MainWindow, StatusBarReadsTheTimeUnderThePointer)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 0, 0, local_time_of(2009, 3, 10)).c_str());
    make_column_width_even();
    GtkAllocation allocation;
    gtk_widget_get_allocation(calendar_area, &allocation);
    const int colw = column_width();
    const DayCell &day5 = model->day_cells[4], &day31 = model->day_cells[30];
    struct Case {
        int x, y;
        const char *expected;
    };
    // A pointer in the middle of a cell reads noon and one at its left edge reads midnight. The
    // header and day 1's top-left corner read 1 March, and the empty cell after the 31st reads 1
    // April.
    std::vector<Case> cases = {
        {day5.x0 + colw / 2, day5.y0 + 5, "Thu 05 Mar 2009 12:00 PM"},
        {day5.x0 + colw / 2, day5.y1 - 1, "Thu 05 Mar 2009 12:00 PM"},
        {day5.x0, day5.y0 + 5, "Thu 05 Mar 2009 12:00 AM"},
        {model->day_cells[0].x0, model->day_cells[0].y0 + 1, "Sun 01 Mar 2009 12:00 AM"},
        {colw * 3 + 4, 3, "Sun 01 Mar 2009 12:00 AM"}, // the weekday header
        {day31.x1 + colw / 2, day31.y0 + 5,
         "Wed 01 Apr 2009 12:00 AM"}, // empty cell after the 31st
    };
    // The strip right of the seven columns belongs to no cell.
    if (allocation.width > 7 * colw) {
        // In the strip past the seven columns, the row of day 1 reads 1 March, while the row of
        // day 15 reads 1 April.
        cases.push_back(
            {allocation.width - 1, model->day_cells[0].y0 + 5, "Sun 01 Mar 2009 12:00 AM"});
        cases.push_back(
            {allocation.width - 1, model->day_cells[14].y0 + 5, "Wed 01 Apr 2009 12:00 AM"});
    }
    for (const Case &c : cases) {
        warp_pointer(calendar_area, c.x, c.y);
        EXPECT_EQ(status_text(), std::string("Current Data/Time:  ") + c.expected)
            << "at " << c.x << "," << c.y;
    }

    // Leaving the calendar keeps the last readout.
    warp_pointer(calendar_area, day5.x0 + colw / 2, day5.y0 + 5);
    // Moving the pointer onto the month combo must leave the readout as it was.
    warp_pointer(month_combo, 2, 2);
    EXPECT_EQ(status_text(), "Current Data/Time:  Thu 05 Mar 2009 12:00 PM");
}

// A pointer that comes from another widget in one move may bring the calendar no motion of its
// own (here the calendar takes no motion while the pointer moves in); its arrival alone must
// update the readout.
TEST_F(MainWindow, StatusBarFollowsThePointerEnteringTheCalendar)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(0, 0, 0, local_time_of(2009, 3, 10)).c_str());
    make_column_width_even();
    const DayCell &day5 = model->day_cells[4], &day20 = model->day_cells[19];
    const int colw = column_width();
    warp_pointer(calendar_area, day5.x0 + colw / 2, day5.y0 + 5);
    ASSERT_EQ(status_text(), "Current Data/Time:  Thu 05 Mar 2009 12:00 PM");
    warp_pointer(month_combo, 2, 2);

    GdkWindow *window = gtk_widget_get_window(calendar_area);
    const GdkEventMask events = gdk_window_get_events(window);
    // Removing the motion and motion-hint masks leaves the enter event as the calendar's only
    // report of the move. The mask is restored right after.
    gdk_window_set_events(
        window, (GdkEventMask)(events & ~(GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK)));
    warp_pointer(calendar_area, day20.x0 + colw / 2, day20.y0 + 5);
    gdk_window_set_events(window, events);
    EXPECT_EQ(status_text(), "Current Data/Time:  Fri 20 Mar 2009 12:00 PM");
}

TEST_F(MainWindow, RussianReadoutUsesTheGenitiveForm)
{
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8", ini_text(0, 0, 0, local_time_of(2009, 3, 10)).c_str());
    make_column_width_even();
    const DayCell &day5 = model->day_cells[4];
    warp_pointer(calendar_area, day5.x0 + (day5.x1 - day5.x0) / 2, day5.y0 + 5);
    std::string text = status_text();
    // The expected tail of the readout is the day, the month in the genitive form, the year, a
    // 24-hour time and the weekday abbreviation.
    const std::string tail = "05 марта 2009  12:00, Чт.";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(MainWindow, WeekStartsAsGtkCatalogSaysAndScreenshotsAreSaved)
{
    struct Case {
        const char *locale;
        int week_start;
        // The week starts on Sunday in en_US and Monday in ru_RU, so the 1st lands in column 0 and
        // column 6 respectively. The Russian grid therefore needs a sixth row.
        int first_column; // 1 March 2009 was a Sunday
        int rows;
        const char *screenshot;
    } cases[] = {
        {"en_US.UTF-8", 0, 0, 5, "march-2009-en.png"},
        {"ru_RU.UTF-8", 1, 6, 6, "march-2009-ru.png"},
    };
    for (const Case &c : cases) {
        OPEN_WINDOW_OR_SKIP(c.locale, ini_text(0, 0, 0, local_time_of(2009, 3, 10)).c_str());
        EXPECT_EQ(model->week_start, c.week_start) << c.locale;
        int colw = column_width();
        EXPECT_EQ(model->day_cells[0].x0, c.first_column * colw) << c.locale;
        int rowH = model->day_cells[0].y1 - model->day_cells[0].y0;
        // The row count is the number of row heights between day 1 and day 31, plus one. For
        // example, a gap of 4 heights gives 5 rows.
        EXPECT_EQ((model->day_cells[30].y0 - model->day_cells[0].y0) / rowH + 1, c.rows)
            << c.locale;
        GtkAllocation allocation;
        gtk_widget_get_allocation(calendar_area, &allocation);
        // The grid's last row must end exactly at the bottom of the area.
        EXPECT_EQ(model->day_cells[30].y1, allocation.height) << "grid ends at the bottom edge";
        // Sunday's name, and no other, is red: it heads the column of the 1st.
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(header_has_red(k * colw, colw, model->day_cells[0].y0), k == c.first_column)
                << c.locale << " column " << k;
        save_screenshot(c.screenshot);
        TearDown();
    }
}

TEST_F(MainWindow, MonthChangePaintsAtOnceAndRefreshesTheStatusBar)
{
    // Work 5 with December 2009 stored. The pointer is parked on the year spin so that the readout
    // shows the month's first day rather than a time under the pointer.
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(5, 0, 0, local_time_of(2009, 12, 10)).c_str());
    warp_pointer(year_spin, 2, 2);
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), 0); // January, same year box
    EXPECT_EQ(model->month_table.month, 1);
    EXPECT_EQ(model->month_table.year, 2009);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)), 2009);
    EXPECT_EQ(status_text(), "Current Data/Time:  Thu 01 Jan 2009 12:00 AM");
    // Without running the main loop, the cells already show January's ratings.
    gdk_flush();
    for (int d = 1; d <= 31; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        int rating = 0;
        double t = d - 1 + 3.0 / (cell.x1 - cell.x0);
        ASSERT_TRUE(rating_at(t, &rating));
        int previous = 0;
        // Cells whose rating changes within 2 pixels to the left of the sample are skipped.
        if (rating_at(t - 2.0 / (cell.x1 - cell.x0), &previous) && previous != rating)
            continue;
        EXPECT_EQ(pixel(calendar_area, cell.x0 + 3, cell.y0 + 3), colour_for(rating)) << d;
    }
    // Changing the year alone must rebuild the month table and the readout at once.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), 2012);
    EXPECT_EQ(model->month_table.year, 2012);
    EXPECT_EQ(status_text(), "Current Data/Time:  Sun 01 Jan 2012 12:00 AM");
}

TEST_F(MainWindow, SetCurrentMonthComputesOnlyWhenAnotherMonthIsShown)
{
    const time_t before = time(NULL);
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8");
    GtkWidget *button = NULL;
    // The button is the header bar's only push button.
    GtkWidget *header = gtk_widget_get_parent(month_combo);
    // The header bar's push button is found as its only button that is not a combo box.
    GList *children = gtk_container_get_children(GTK_CONTAINER(header));
    for (GList *c = children; c; c = c->next)
        if (GTK_IS_BUTTON(c->data) && !GTK_IS_COMBO_BOX(c->data))
            button = GTK_WIDGET(c->data);
    g_list_free(children);
    ASSERT_NE(button, nullptr);

    // A rebuild would replace this marker with the shown year.
    const int shown_year = model->month_table.year;
    // A rebuild would replace the marker 1234 with the shown year. If it survives the click, the
    // month was not recomputed while the current month was shown.
    model->month_table.year = 1234;
    std::string status = status_text();
    gtk_button_clicked(GTK_BUTTON(button));
    pump();
    EXPECT_EQ(model->month_table.year, 1234) << "the shown month was computed again";
    EXPECT_EQ(status_text(), status);
    model->month_table.year = shown_year;

    // Moving both the year and the month six months along guarantees that another month is shown.
    // The click must then return to the current month, the year spin must follow it, and no date
    // may be saved.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), 2001);
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo),
                             (gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)) + 6) % 12);
    gtk_button_clicked(GTK_BUTTON(button));
    pump();
    const std::vector<std::pair<int, int>> months = months_at(before, time(NULL));
    EXPECT_TRUE(shows_one_of(months, model->month_table.month - 1, model->month_table.year));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)),
              model->month_table.year);
    EXPECT_EQ(settings_file().find("cur_plant_date"), std::string::npos);
}

} // namespace

// The link writes the shown month's report and hands that file, not the link's address, to
// the desktop's opener (here a stand-in that notes what it was given).
TEST_F(MainWindow, ReportLinkWritesTheReportAndOpensTheFile)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, 0, 0, local_time_of(2009, 3, 10)).c_str());
    // The window holds one link button, and its label text is checked.
    GtkWidget *link = find_descendant(main_window, GTK_TYPE_LINK_BUTTON);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(label_text(gtk_bin_get_child(GTK_BIN(link))),
              "Show textual presentation of the calendar");

    char *cwd = g_get_current_dir();
    std::string folder = cwd;
    g_free(cwd);
    // A script named xdg-open is written to the working folder. The folder is put first on PATH so
    // that the link's open call runs that script, which writes its arguments to the file named by
    // noted.
    std::string opener = folder + "/xdg-open", noted = folder + "/opened";
    // The note appears under its name only once it is complete.
    std::string script = "#!/bin/sh\nprintf '%s' \"$*\" > '" + noted + ".new' && mv '" + noted +
                         ".new' '" + noted + "'\n";
    ASSERT_TRUE(g_file_set_contents(opener.c_str(), script.c_str(), -1, NULL));
    g_chmod(opener.c_str(), 0755);
    std::string saved_path = g_getenv("PATH");
    g_setenv("PATH", (folder + ":" + saved_path).c_str(), TRUE);

    // The report is expected in the temporary folder, named after the shown month and year (03 and
    // 2009). Deleting it first keeps an old report from satisfying the check.
    char *report = g_build_filename(g_get_tmp_dir(), "plant032009.txt", NULL);
    g_unlink(report);
    gtk_button_clicked(GTK_BUTTON(link));
    char *opened = NULL;
    // Polls every 20 ms, up to 1500 times, for about 30 seconds in all, since the opener runs
    // asynchronously. PATH is restored once polling ends.
    for (int i = 0; i < 1500 && !g_file_get_contents(noted.c_str(), &opened, NULL, NULL); i++)
        g_usleep(20 * 1000);
    g_setenv("PATH", saved_path.c_str(), TRUE);

    EXPECT_STREQ(opened, report);
    char *text = NULL;
    ASSERT_TRUE(g_file_get_contents(report, &text, NULL, NULL));
    // Work 3 is Weeding, a work without plants, so the report names the work and has no plant
    // line.
    EXPECT_NE(strstr(text, "Garden work: Weeding"), nullptr) << text;
    EXPECT_EQ(strstr(text, "Plant:"), nullptr) << text;
    g_free(text);
    g_free(opened);
    g_unlink(report);
    g_free(report);
    g_unlink(opener.c_str());
    g_unlink(noted.c_str());
}

TEST_F(MainWindow, ChoosingAPlantSavesItsCatalogueIndexAndCaptionsIt)
{
    // Uses the Russian locale with work 2 so that collation order and the localised caption are
    // exercised together.
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8", ini_text(2, 0, 0).c_str());
    std::vector<std::string> names = listed_names();
    ASSERT_GT(names.size(), 10u);
    for (size_t i = 1; i < names.size(); i++) // Russian collation order
        EXPECT_LE(g_utf8_collate(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
    // Selects row 10 and the last row through the cursor. Each must map back to its catalogue
    // index, and that index must be saved as cur_plant_plant.
    for (size_t row : {size_t(10), names.size() - 1}) {
        GtkTreePath *path = gtk_tree_path_new_from_indices((int)row, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(plant_view), path, NULL, FALSE);
        gtk_tree_path_free(path);
        pump();
        int index = 0;
        while (plant_name(index) != names[row])
            index++;
        EXPECT_EQ(model->current_plant, index);
        std::string line = "cur_plant_plant=" + std::to_string(index);
        EXPECT_TRUE(ini_has(settings_file(), line.c_str())) << settings_file();
        // The caption's work text is the catalog's; the plant's name follows it.
        std::string caption = label_text(caption_label);
        ASSERT_GE(caption.size(), names[row].size() + 2);
        // Only the caption's ending is compared, a colon, a space and the plant name, because the
        // work text before it comes from the translation catalogue.
        EXPECT_EQ(caption.substr(caption.size() - names[row].size() - 2), ": " + names[row]);
    }
}
