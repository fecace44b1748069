#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <libintl.h>
#include <math.h>
#include <string>
#include <unistd.h>

#include "app/shell/garden_location.h"
#include "app/ui/calendar_menu.h"
#include "app/ui/month_export.h"
#include "app/ui/text_report.h"
#include "app/ui/location_dialog.h"
#include "app/ui/main_content.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// GLib decides at its first translation whether it translates at all in this process: not when
// the program's text domain then has no catalog for the locale in force (C.UTF-8, say). The
// tests switch locales and text domains, and the town database's names come through GLib's
// lookup, so that first translation is made here, before any test sets a text domain.
const bool GLIB_TRANSLATES = [] {
    g_dgettext("geonames", "");
    return true;
}();

std::string read_file(const char *name)
{
    char *text = NULL;
    if (!g_file_get_contents(name, &text, NULL, NULL))
        return "<absent>";
    std::string result = text;
    g_free(text);
    return result;
}

std::string label_of(GtkWidget *label)
{
    return gtk_label_get_text(GTK_LABEL(label));
}

// The settings hold Tver' as the Russian interface names it, at 56°51′N 35°54′E (Wikipedia).
void expect_tver_kept()
{
    GardenLocation kept = garden_location();
    EXPECT_EQ(kept.source, LOCATION_FROM_SETTINGS);
    EXPECT_STREQ(kept.place, "Тверь");
    EXPECT_STREQ(kept.region, "Тверская область");
    EXPECT_STREQ(kept.country, "Россия");
    EXPECT_STREQ(kept.zone, "Europe/Moscow");
    EXPECT_NEAR(kept.lat_deg, 56.85, 0.1);
    EXPECT_NEAR(kept.lon_deg, 35.90, 0.1);
    garden_location_clear(&kept);
}

// The dialog on its own, in a fresh folder that holds the settings file, in a chosen zone.
class LocationDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SKIP_OR_FAIL_WITHOUT_DISPLAY(has_display());
        const char *tz = g_getenv("TZ");
        saved_tz_ = tz ? tz : "";
        had_tz_ = tz != NULL;
        saved_dir_ = g_get_current_dir();
        dir_ = g_dir_make_tmp("gardora-location-XXXXXX", NULL);
        ASSERT_TRUE(dir_ && chdir(dir_) == 0);
        g_unsetenv("LANGUAGE");
        bindtextdomain("gardora", GARDORA_STAGE_DIR "/share/locale");
        bind_textdomain_codeset("gardora", "UTF-8");
        textdomain("gardora");
    }
    void TearDown() override
    {
        if (dialog_.dialog)
            gtk_widget_destroy(dialog_.dialog);
        if (had_tz_)
            g_setenv("TZ", saved_tz_.c_str(), TRUE);
        else
            g_unsetenv("TZ");
        if (saved_dir_) {
            EXPECT_EQ(chdir(saved_dir_), 0);
            std::string command = std::string("rm -rf '") + dir_ + "'";
            EXPECT_EQ(system(command.c_str()), 0);
        }
        g_free(saved_dir_);
        g_free(dir_);
    }
    LocationDialog &open(const char *zone)
    {
        g_setenv("TZ", zone, TRUE);
        dialog_ = build_location_dialog(NULL);
        gtk_widget_show(dialog_.dialog);
        pump();
        return dialog_;
    }
    static void pump()
    {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    int shown_rows() const { return gtk_tree_model_iter_n_children(dialog_.shown, NULL); }
    // Types text into the search field and waits until the list shows what it finds; false
    // (after a failure) when it does not within a minute.
    bool search(const char *text)
    {
        gtk_entry_set_text(GTK_ENTRY(dialog_.search_entry), text);
        const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (location_dialog_searching(&dialog_) && g_get_monotonic_time() < deadline) {
            if (!gtk_events_pending())
                g_usleep(1000);
            pump();
        }
        pump();
        EXPECT_FALSE(location_dialog_searching(&dialog_)) << "no answer for " << text;
        return !location_dialog_searching(&dialog_);
    }
    std::string row_text(int row, int column) const
    {
        GtkTreeIter iter;
        if (!gtk_tree_model_iter_nth_child(dialog_.shown, &iter, NULL, row))
            return "<no row>";
        char *text = NULL;
        gtk_tree_model_get(dialog_.shown, &iter, column, &text, -1);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }
    void select_row(int row)
    {
        GtkTreeIter iter;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(dialog_.shown, &iter, NULL, row));
        gtk_tree_selection_select_iter(
            gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog_.place_view)), &iter);
    }
    // The widget's top in the dialog's window.
    int y_of(GtkWidget *widget) const
    {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(widget, dialog_.dialog, 0, 0, &x, &y);
        return y;
    }
    void type(const char *lat, const char *lon)
    {
        gtk_entry_set_text(GTK_ENTRY(dialog_.lat_entry), lat);
        gtk_entry_set_text(GTK_ENTRY(dialog_.lon_entry), lon);
    }
    static double entry_degrees(GtkWidget *entry)
    {
        return g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(entry)), NULL);
    }

    LocationDialog dialog_ = {};

  private:
    std::string saved_tz_;
    bool had_tz_ = false;
    char *saved_dir_ = nullptr;
    char *dir_ = nullptr;
};

// The zone's principal place fills the dialog; a zone without one says so. Coordinates from
// the tz database's zone1970.tab: Berlin +5230+01322, Sydney -3352+15113.
TEST_F(LocationDialogTest, OpensAtTheZonesPlaceOrSaysThereIsNone)
{
    open("Europe/Berlin");
    EXPECT_NEAR(entry_degrees(dialog_.lat_entry), 52.5, 1e-4);
    EXPECT_NEAR(entry_degrees(dialog_.lon_entry), 13.0 + 22.0 / 60.0, 1e-4);
    EXPECT_EQ(label_of(dialog_.message_label), "");
    gtk_widget_destroy(dialog_.dialog);

    open("Etc/GMT+3");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(dialog_.lat_entry)), "");
    EXPECT_EQ(label_of(dialog_.message_label),
              "No location is set yet: the time zone names no place.");
    // Nothing typed: nothing is kept.
    EXPECT_FALSE(apply_location_dialog(&dialog_));
    EXPECT_EQ(read_file("gardora.ini"), "<absent>");
}

// Bad coordinates are refused with the reason, and the settings stay untouched; good ones are
// kept, a decimal comma and blanks allowed.
TEST_F(LocationDialogTest, RefusesBadCoordinatesWithTheirReason)
{
    const char *const LAT_MESSAGE = "The latitude must be a number of degrees from -90 to 90, "
                                    "north positive, for example 52.52.";
    const char *const LON_MESSAGE = "The longitude must be a number of degrees from -180 to "
                                    "180, east positive, for example 13.40.";
    struct Case {
        const char *lat, *lon;
        bool lat_ok, lon_ok;
    };
    const Case cases[] = {
        {"91", "10", false, true},         {"-90.5", "10", false, true},
        {"45", "180.01", true, false},     {"45", "-200", true, false},
        {"", "", false, false},            {"north", "13.4", false, true},
        {"52.5N", "13.4", false, true},    {"52.5", "0x10", true, false},
        {"nan", "inf", false, false},      {"52..5", "13.4", false, true},
    };
    open("Europe/Berlin");
    for (const Case &c : cases) {
        type(c.lat, c.lon);
        EXPECT_FALSE(apply_location_dialog(&dialog_)) << c.lat << " " << c.lon;
        std::string expected;
        if (!c.lat_ok)
            expected = LAT_MESSAGE;
        if (!c.lon_ok)
            expected += std::string(expected.empty() ? "" : "\n") + LON_MESSAGE;
        EXPECT_EQ(label_of(dialog_.message_label), expected) << c.lat << " " << c.lon;
        EXPECT_EQ(read_file("gardora.ini"), "<absent>");
    }
    // Typing again clears the message.
    gtk_entry_set_text(GTK_ENTRY(dialog_.lat_entry), "5");
    EXPECT_EQ(label_of(dialog_.message_label), "");

    type(" -33,8688 ", "151.2093");
    ASSERT_TRUE(apply_location_dialog(&dialog_));
    EXPECT_EQ(label_of(dialog_.message_label), "");
    GardenLocation kept = garden_location();
    EXPECT_EQ(kept.source, LOCATION_FROM_SETTINGS);
    EXPECT_NEAR(kept.lat_deg, -33.8688, 1e-6);
    EXPECT_NEAR(kept.lon_deg, 151.2093, 1e-6);
    EXPECT_STREQ(kept.place, ""); // typed by hand, no place's name
    garden_location_clear(&kept);
    EXPECT_NE(read_file("gardora.ini").find("[Location]"), std::string::npos);
}

// A town found by the start of its name, in any case, is kept with its name, region, country
// and time zone; a name the town database lacks falls back to the zones' places; typing over
// the coordinates afterwards keeps no name. Sydney's coordinates as Wikipedia publishes them
// (33°52′04″S 151°12′36″E), Kiritimati's as tzdata's zone1970.tab does (+0152-15720).
TEST_F(LocationDialogTest, SearchFindsATownByNameAndKeepsIt)
{
    open("Europe/Berlin");
    const int all = shown_rows();
    EXPECT_GT(all, 300); // zone1970.tab names some 300 places
    ASSERT_TRUE(search("sYdN"));
    ASSERT_GE(shown_rows(), 1);
    EXPECT_EQ(row_text(0, PLACE_COL_NAME), "Sydney");
    EXPECT_EQ(row_text(0, PLACE_COL_COUNTRY), "Australia");
    select_row(0);
    EXPECT_NEAR(entry_degrees(dialog_.lat_entry), -33.8678, 0.1);
    EXPECT_NEAR(entry_degrees(dialog_.lon_entry), 151.21, 0.1);
    // Sydney keeps another clock than Berlin: the dialog says so.
    EXPECT_NE(label_of(dialog_.note_label).find("Australia/Sydney"), std::string::npos);
    EXPECT_NE(label_of(dialog_.note_label).find("Europe/Berlin"), std::string::npos);
    ASSERT_TRUE(apply_location_dialog(&dialog_));
    GardenLocation kept = garden_location();
    EXPECT_EQ(kept.source, LOCATION_FROM_SETTINGS);
    EXPECT_STREQ(kept.place, "Sydney");
    EXPECT_STREQ(kept.region, "New South Wales");
    EXPECT_STREQ(kept.country, "Australia");
    EXPECT_STREQ(kept.zone, "Australia/Sydney");
    EXPECT_NEAR(kept.lat_deg, -33.8678, 0.1);
    garden_location_clear(&kept);

    ASSERT_TRUE(search("kiritimati"));
    ASSERT_EQ(shown_rows(), 1);
    EXPECT_EQ(row_text(0, PLACE_COL_ZONE), "Pacific/Kiritimati");
    EXPECT_EQ(row_text(0, PLACE_COL_REGION), "Line Islands");
    select_row(0);
    EXPECT_NEAR(entry_degrees(dialog_.lat_entry), 1.0 + 52.0 / 60.0, 1e-4);
    EXPECT_NEAR(entry_degrees(dialog_.lon_entry), -(157.0 + 20.0 / 60.0), 1e-4);

    ASSERT_TRUE(search("no such place anywhere"));
    EXPECT_EQ(shown_rows(), 0);
    EXPECT_NE(label_of(dialog_.note_label).find("No town or place is named “no such place anywhere”"),
              std::string::npos)
        << label_of(dialog_.note_label);
    ASSERT_TRUE(search(""));
    EXPECT_EQ(shown_rows(), all);
    EXPECT_EQ(label_of(dialog_.note_label).find("No town"), std::string::npos);

    type("40.7", "-74.0");
    EXPECT_EQ(label_of(dialog_.note_label), "") << "typed coordinates keep no town's zone";
    ASSERT_TRUE(apply_location_dialog(&dialog_));
    kept = garden_location();
    EXPECT_STREQ(kept.place, "");
    EXPECT_STREQ(kept.region, "");
    EXPECT_STREQ(kept.zone, "");
    EXPECT_NEAR(kept.lon_deg, -74.0, 1e-9);
    garden_location_clear(&kept);
}

// Typed in Russian, the search lists the town by its Russian name; in its own zone no note on
// the clock appears.
TEST_F(LocationDialogTest, RussianNameFindsTverInTheRussianInterface)
{
    ScopedLocale russian("ru_RU.UTF-8");
    ASSERT_TRUE(russian.ok()) << "locale ru_RU.UTF-8 is not generated";
    open("Europe/Moscow");
    ASSERT_TRUE(search("Твер"));
    ASSERT_GE(shown_rows(), 1);
    EXPECT_EQ(row_text(0, PLACE_COL_NAME), "Тверь");
    EXPECT_EQ(row_text(0, PLACE_COL_REGION), "Тверская область");
    EXPECT_EQ(row_text(0, PLACE_COL_COUNTRY), "Россия");
    select_row(0);
    EXPECT_EQ(label_of(dialog_.note_label), "");
    ASSERT_TRUE(apply_location_dialog(&dialog_));
    expect_tver_kept();
}

// The messages and the note keep their room: the fields do not move under the pointer when a
// refusal appears, when typing clears it, or when the note comes and goes.
TEST_F(LocationDialogTest, FieldsStayPutWhenMessagesComeAndGo)
{
    for (const char *locale : {"en_US.UTF-8", "ru_RU.UTF-8"}) {
        ScopedLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << locale;
        open("Europe/Berlin");
        const int lat_y = y_of(dialog_.lat_entry), lon_y = y_of(dialog_.lon_entry);
        auto expect_still = [&](const char *step) {
            pump();
            EXPECT_EQ(y_of(dialog_.lat_entry), lat_y) << locale << ": " << step;
            EXPECT_EQ(y_of(dialog_.lon_entry), lon_y) << locale << ": " << step;
        };
        type("123", "-500");
        EXPECT_FALSE(apply_location_dialog(&dialog_));
        EXPECT_NE(label_of(dialog_.message_label).find('\n'), std::string::npos);
        expect_still("both refusals shown");
        gtk_entry_set_text(GTK_ENTRY(dialog_.lat_entry), "5");
        EXPECT_EQ(label_of(dialog_.message_label), "");
        expect_still("refusals cleared by typing");
        ASSERT_TRUE(search("Zzyzx Qwrtp"));
        EXPECT_NE(label_of(dialog_.note_label), "");
        expect_still("nothing found");
        ASSERT_TRUE(search("Sydney"));
        select_row(0);
        EXPECT_NE(label_of(dialog_.note_label), "");
        expect_still("another clock");
        gtk_widget_destroy(dialog_.dialog);
        dialog_.dialog = NULL;
    }
}

// Every column of the list lies within its visible width: none is cut off at the right.
TEST_F(LocationDialogTest, EveryColumnFitsTheList)
{
    open("Europe/Moscow");
    for (const char *text : {"Tver", "Mosc", ""}) {
        ASSERT_TRUE(search(text));
        ASSERT_GT(shown_rows(), 0);
        GdkRectangle visible;
        gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(dialog_.place_view), &visible);
        GtkTreePath *first = gtk_tree_path_new_first();
        GList *columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(dialog_.place_view));
        EXPECT_EQ(g_list_length(columns), 4u);
        for (GList *c = columns; c; c = c->next) {
            GdkRectangle cell;
            gtk_tree_view_get_background_area(GTK_TREE_VIEW(dialog_.place_view), first,
                                              GTK_TREE_VIEW_COLUMN(c->data), &cell);
            const char *title = gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(c->data));
            EXPECT_LE(cell.x + cell.width, visible.width) << text << ": " << title;
            EXPECT_GE(cell.width, 60) << text << ": " << title;
        }
        g_list_free(columns);
        gtk_tree_path_free(first);
    }
}

TEST_F(LocationDialogTest, SpeaksRussian)
{
    ScopedLocale russian("ru_RU.UTF-8");
    ASSERT_TRUE(russian.ok()) << "locale ru_RU.UTF-8 is not generated";
    open("Etc/GMT+3");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog_.dialog)), "Место сада");
    EXPECT_EQ(label_of(dialog_.message_label),
              "Место ещё не задано: часовой пояс не указывает места.");
    type("95", "10");
    EXPECT_FALSE(apply_location_dialog(&dialog_));
    EXPECT_EQ(label_of(dialog_.message_label),
              "Широта должна быть числом градусов от -90 до 90, к северу — плюс, например 52.52.");
}

// The window's way in: the calendar's menu item opens the dialog, and what the user types and
// confirms lands in the settings file beside the other choices.
class LocationMenuTest : public MainWindowTest
{
};

// The item of the calendar's right-click menu labelled text; NULL when there is none.
GtkWidget *calendar_menu_item(const char *text)
{
    GList *menus = gtk_menu_get_for_attach_widget(calendar_area);
    if (!menus)
        return NULL;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menus->data));
    GtkWidget *item = NULL;
    for (GList *i = items; i; i = i->next) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(i->data));
        if (GTK_IS_LABEL(label) && g_strcmp0(gtk_label_get_text(GTK_LABEL(label)), text) == 0)
            item = GTK_WIDGET(i->data);
    }
    g_list_free(items);
    return item;
}

struct DialogDriver {
    const char *lat, *lon;
    int ticks;
    bool bad_sent;
    bool refused_seen;
};

GtkWidget *find_dialog(const char *title)
{
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = NULL;
    for (GList *w = windows; w; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(w->data)), title) == 0)
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

enum { DRIVER_TICK_MS = 10, DRIVER_LIMIT_TICKS = 3000 };

// Fills the dialog as a user would, first with a bad latitude, then, once the refusal shows,
// with the good values. Gives up (cancelling) after the limit so that the test fails, not hangs.
gboolean drive_dialog(gpointer data)
{
    DialogDriver *driver = (DialogDriver *)data;
    GtkWidget *dialog = find_dialog("Garden location");
    if (++driver->ticks > DRIVER_LIMIT_TICKS) {
        if (dialog)
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return FALSE;
    }
    if (!dialog)
        return TRUE;
    LocationDialog *d = location_dialog_of(dialog);
    if (!driver->bad_sent) {
        gtk_entry_set_text(GTK_ENTRY(d->lat_entry), "123");
        gtk_entry_set_text(GTK_ENTRY(d->lon_entry), "10");
        gtk_button_clicked(GTK_BUTTON(d->ok_button));
        driver->bad_sent = true;
        return TRUE;
    }
    if (label_of(d->message_label).find("latitude") == std::string::npos)
        return TRUE;
    driver->refused_seen = true;
    gtk_entry_set_text(GTK_ENTRY(d->lat_entry), driver->lat);
    gtk_entry_set_text(GTK_ENTRY(d->lon_entry), driver->lon);
    gtk_button_clicked(GTK_BUTTON(d->ok_button));
    return FALSE;
}

TEST_F(LocationMenuTest, MenuItemOpensTheDialogAndKeepsTheLocation)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", "[Common]\ncur_plant_work=3\n");
    DialogDriver driver = {"-41.29", "174.78", 0, false, false};
    g_timeout_add(DRIVER_TICK_MS, drive_dialog, &driver);
    GtkWidget *item = calendar_menu_item("Garden location…");
    ASSERT_NE(item, nullptr) << "no \"Garden location…\" in the calendar's menu";
    // Runs the dialog to its end: the driver must have seen the refusal and then confirmed.
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_TRUE(driver.refused_seen);
    EXPECT_LE(driver.ticks, DRIVER_LIMIT_TICKS) << "the dialog was not driven to its end";
    GardenLocation kept = garden_location();
    EXPECT_EQ(kept.source, LOCATION_FROM_SETTINGS);
    EXPECT_NEAR(kept.lat_deg, -41.29, 1e-9);
    EXPECT_NEAR(kept.lon_deg, 174.78, 1e-9);
    garden_location_clear(&kept);
    const std::string ini = settings_file();
    EXPECT_NE(ini.find("cur_plant_work=3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Location]"), std::string::npos) << ini;
    // The status bar confirms the place: typed coordinates name no town.
    EXPECT_EQ(status_text(), "Garden location: -41.2900, 174.7800");
}

// Types text into widget key by key, as the keyboard does.
void type_keys(GtkWidget *widget, const char *text)
{
    for (const char *p = text; *p; p = g_utf8_next_char(p)) {
        GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->key.keyval = gdk_unicode_to_keyval(g_utf8_get_char(p));
        event->key.string = g_strndup(p, g_utf8_next_char(p) - p);
        event->key.length = (gint)strlen(event->key.string);
        event->key.time = GDK_CURRENT_TIME;
        gtk_widget_event(widget, event);
        event->type = GDK_KEY_RELEASE;
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}

struct TownDriver {
    const char *title;
    const char *typed;
    int ticks;
    bool typed_in;
    std::string chosen; // the first row's name, once chosen
};

// Types the town's name into the search field, waits for the towns found, chooses the first
// and confirms; cancels after the limit so that the test fails, not hangs.
gboolean drive_town_search(gpointer data)
{
    TownDriver *driver = (TownDriver *)data;
    GtkWidget *dialog = find_dialog(driver->title);
    if (++driver->ticks > DRIVER_LIMIT_TICKS) {
        if (dialog)
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return FALSE;
    }
    if (!dialog || !gtk_widget_get_realized(dialog))
        return TRUE;
    LocationDialog *d = location_dialog_of(dialog);
    if (!driver->typed_in) {
        gtk_widget_grab_focus(d->search_entry);
        type_keys(d->search_entry, driver->typed);
        driver->typed_in = true;
        return TRUE;
    }
    GtkTreeIter first;
    if (location_dialog_searching(d) || !gtk_tree_model_get_iter_first(d->shown, &first))
        return TRUE;
    char *name = NULL;
    gtk_tree_model_get(d->shown, &first, PLACE_COL_NAME, &name, -1);
    driver->chosen = name ? name : "";
    g_free(name);
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(d->place_view)),
                                   &first);
    gtk_button_clicked(GTK_BUTTON(d->ok_button));
    return FALSE;
}

// A gardener in Tver' types the start of the town's name in Russian: the list shows Tver',
// choosing it keeps the town, and the status bar confirms it.
TEST_F(LocationMenuTest, TypingTverInRussianChoosesTverAndTheStatusBarSaysSo)
{
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8");
    TownDriver driver = {"Место сада", "Твер", 0, false, ""};
    g_timeout_add(DRIVER_TICK_MS, drive_town_search, &driver);
    GtkWidget *item = calendar_menu_item("Место сада…");
    ASSERT_NE(item, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_LE(driver.ticks, DRIVER_LIMIT_TICKS) << "the dialog was not driven to its end";
    EXPECT_EQ(driver.chosen, "Тверь");
    expect_tver_kept();
    EXPECT_EQ(status_text(), "Место сада: Тверь, Россия");
}

} // namespace
