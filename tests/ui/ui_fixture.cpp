/*
 * Shared support for the GTK interface tests. MainWindowTest::open_window checks for a display and
 * moves into a fresh temporary folder. There it writes the settings file, switches locale and
 * message catalogs, then builds the main window and keeps pointers to its parts. pump() processes
 * events until the display stays quiet; most helpers that act on the window pump afterwards.
 * TearDown undoes this in reverse order: window, locale, files, folder. Modal dialogs are driven
 * from a timeout through watch_dialogs, with find_descendant and save_as_proposed_in for the file
 * chooser.
 */
#include "tests/ui/ui_fixture.h"

#include <glib/gstdio.h>
#include <libintl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "app/shell/app_state.h"
#include "app/shell/startup.h"

// Prints a colour as #RRGGBB in upper-case hex.
std::ostream &operator<<(std::ostream &out, const Rgb &c)
{
    char text[16];
    g_snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return out << text;
}

// The old TZ is copied and stays NULL when TZ was unset, so the destructor knows to unset it
// again.
ScopedZone::ScopedZone(const char *zone) : saved_(g_strdup(g_getenv("TZ")))
{
    g_setenv("TZ", zone, TRUE);
    // tzset makes the C time functions pick up the new zone at once.
    tzset();
}

ScopedZone::~ScopedZone()
{
    if (saved_)
        g_setenv("TZ", saved_, TRUE);
    else
        g_unsetenv("TZ");
    tzset();
    g_free(saved_);
}

// Reads HH:MM right after the first occurrence of marker and returns minutes since midnight, so
// "07:45" gives 7 × 60 + 45 = 465. Returns -1 when the marker is missing, fewer than five
// characters follow, or the third is not a colon.
int minutes_after(const std::string &text, const std::string &marker)
{
    const size_t at = text.find(marker);
    if (at == std::string::npos || at + marker.size() + 5 > text.size())
        return -1;
    const std::string clock = text.substr(at + marker.size(), 5);
    if (clock[2] != ':')
        return -1;
    return atoi(clock.substr(0, 2).c_str()) * 60 + atoi(clock.substr(3, 2).c_str());
}

bool has_display()
{
    // Gail shows the widgets to ATK, as a screen reader would see them.
    static const bool initialised =
        g_getenv("DISPLAY") && g_setenv("GTK_MODULES", "gail", FALSE) && gtk_init_check(NULL, NULL);
    return initialised;
}

// Each failing step records a test failure and returns false; TearDown cleans up whatever was
// already set.
bool MainWindowTest::open_window(const char *locale, const char *ini)
{
    if (!has_display()) {
        ADD_FAILURE() << "no display";
        return false;
    }
    g_unsetenv("LANGUAGE"); // it would outrank the locale in message lookups
    saved_dir_ = g_get_current_dir();
    dir_ = g_dir_make_tmp("gardora-ui-XXXXXX", NULL);
    if (!dir_ || chdir(dir_) != 0) {
        ADD_FAILURE() << "no temporary folder";
        return false;
    }
    // The relative name lands in the temporary folder, which is now current.
    if (ini && !g_file_set_contents("gardora.ini", ini, -1, NULL)) {
        ADD_FAILURE() << "cannot write the settings file";
        return false;
    }
    // The locale object lives until TearDown resets it.
    locale_ = std::make_unique<ScopedLocale>(locale);
    if (!locale_->ok()) {
        ADD_FAILURE() << "locale " << locale << " is not generated";
        return false;
    }
    // Messages come from the catalogs under the staged build folder, read as UTF-8.
    bindtextdomain("gardora", GARDORA_STAGE_DIR "/share/locale");
    bind_textdomain_codeset("gardora", "UTF-8");
    textdomain("gardora");
    set_russian_locale(locale_name_is_russian(locale));
    return show_new_window();
}

bool MainWindowTest::show_new_window()
{
    // Away from where the window will appear, so that no motion reaches the calendar unasked.
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), 0, 0);

    // The window's parts are copied into fixture fields so tests can reach them directly.
    shown_window = build_main_window();
    main_window = shown_window->window;
    main_menu_bar = shown_window->menu_bar;
    main_status_bar = shown_window->status_bar;
    model = shown_window->model;
    content = shown_window->content;
    calendar = content->calendar;
    month_combo = content->month_combo;
    year_spin = content->year_spin;
    work_combo = content->work_combo;
    caption_label = content->caption_label;
    calendar_area = content->calendar_area;
    legend_area = content->legend_area;
    plant_view = content->plant_panel->plant_view;
    filter_combo = content->plant_panel->filter_combo;
    gtk_widget_show(main_window);
    // A first day cell with a nonzero x1 is taken as a sign the calendar has drawn. The loop gives
    // up after 200 pump rounds.
    for (int i = 0; i < 200 && model->day_cells[0].x1 == 0; i++)
        pump();
    if (model->day_cells[0].x1 == 0) {
        ADD_FAILURE() << "the calendar was never drawn";
        return false;
    }
    return true;
}

void MainWindowTest::close_window()
{
    // Does nothing when no window is open, as after an earlier close or a failed open.
    if (!main_window)
        return;
    // The frame's destroy handler ends a main loop that the tests never started.
    g_signal_handlers_disconnect_matched(
        main_window, (GSignalMatchType)(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("destroy", GTK_TYPE_OBJECT), 0, NULL, NULL, NULL);
    gtk_widget_destroy(main_window);
    // Every pointer is cleared so nothing refers to destroyed widgets; the pump then lets the
    // destruction finish.
    shown_window = nullptr;
    model = nullptr;
    content = nullptr;
    calendar = nullptr;
    main_window = main_menu_bar = main_status_bar = nullptr;
    month_combo = year_spin = work_combo = caption_label = calendar_area = legend_area = nullptr;
    plant_view = filter_combo = nullptr;
    pump();
}

bool MainWindowTest::restart_window()
{
    close_window();
    return show_new_window();
}

// The window goes first, then the locale; then the known settings files are removed, the test
// returns to its old folder, and the now empty temporary folder is removed.
void MainWindowTest::TearDown()
{
    close_window();
    locale_.reset();
    // saved_dir_ is set only once open_window has started, so a test that never opened a window
    // skips the file work.
    if (saved_dir_) {
        g_unlink("gardora.ini");
        g_unlink("gardora.ini.bad");
        EXPECT_EQ(chdir(saved_dir_), 0);
        g_rmdir(dir_);
    }
    g_free(dir_);
    g_free(saved_dir_);
    dir_ = saved_dir_ = nullptr;
}

void MainWindowTest::pump()
{
    // Ends only after three rounds in a row find no pending events. Each round flushes requests to
    // the display and waits 5 ms before processing events without blocking, so a call takes at
    // least about 15 ms.
    for (int quiet_rounds = 0; quiet_rounds < 3;) {
        gdk_flush();
        g_usleep(5 * 1000);
        bool busy = false;
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
            busy = true;
        }
        quiet_rounds = busy ? 0 : quiet_rounds + 1;
    }
}

int MainWindowTest::column_width()
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(calendar_area, &allocation);
    // Integer division by the seven weekday columns; any leftover pixels are dropped.
    return allocation.width / 7;
}

void MainWindowTest::make_column_width_even()
{
    // Only the calendar column takes extra width, so seven more pixels make one more per column.
    for (int i = 0; i < 3 && column_width() % 2 != 0; i++) {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(main_window), &w, &h);
        gtk_window_resize(GTK_WINDOW(main_window), w + 7, h);
        pump();
    }
    // Fails when three widenings did not make the width even.
    ASSERT_EQ(column_width() % 2, 0);
}

Rgb MainWindowTest::pixel(GtkWidget *widget, int x, int y)
{
    // Copies a single pixel from the widget's window at x, y.
    GdkPixbuf *pixbuf =
        gdk_pixbuf_get_from_drawable(NULL, gtk_widget_get_window(widget), NULL, x, y, 0, 0, 1, 1);
    if (!pixbuf)
        return {-1, -1, -1};
    const guchar *p = gdk_pixbuf_get_pixels(pixbuf);
    Rgb colour = {p[0], p[1], p[2]};
    g_object_unref(pixbuf);
    return colour;
}

std::string MainWindowTest::label_text(GtkWidget *label)
{
    const char *text = gtk_label_get_text(GTK_LABEL(label));
    return text ? text : "";
}

std::string MainWindowTest::status_text()
{
    // The text is that of the first label in the status bar's message area, or empty when it has
    // none.
    GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(main_status_bar));
    GList *children = gtk_container_get_children(GTK_CONTAINER(area));
    std::string text;
    for (GList *c = children; c; c = c->next) {
        if (GTK_IS_LABEL(c->data)) {
            text = label_text(GTK_WIDGET(c->data));
            break;
        }
    }
    g_list_free(children);
    return text;
}

std::string MainWindowTest::settings_file()
{
    char *text = NULL;
    // "<absent>" stands for a missing settings file, so it compares unlike any real content.
    if (!g_file_get_contents("gardora.ini", &text, NULL, NULL))
        return "<absent>";
    std::string result = text;
    g_free(text);
    return result;
}

void MainWindowTest::press(guint key, GdkModifierType modifiers)
{
    // The key event is sent at 5, 5 inside the main window.
    ASSERT_TRUE(gdk_test_simulate_key(gtk_widget_get_window(main_window), 5, 5, key, modifiers,
                                      GDK_KEY_PRESS));
    pump();
}

void MainWindowTest::click_day(int day)
{
    // day is 1-based. Press and release land 5 pixels inside the cell's top-left corner, and the
    // release carries the button-1 mask as a real one would.
    const DayCell &cell = model->day_cells[day - 1];
    GdkWindow *window = gtk_widget_get_window(calendar_area);
    ASSERT_TRUE(gdk_test_simulate_button(window, cell.x0 + 5, cell.y0 + 5, 1, (GdkModifierType)0,
                                         GDK_BUTTON_PRESS));
    ASSERT_TRUE(gdk_test_simulate_button(window, cell.x0 + 5, cell.y0 + 5, 1, GDK_BUTTON1_MASK,
                                         GDK_BUTTON_RELEASE));
    pump();
}

void MainWindowTest::warp_pointer(GtkWidget *widget, int x, int y)
{
    int ox = 0, oy = 0;
    // The offsets are turned into screen coordinates through the widget window's origin.
    gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + x, oy + y);
    pump();
}

void MainWindowTest::save_screenshot(const char *name)
{
    GdkWindow *window = gtk_widget_get_window(main_window);
    int w = 0, h = 0;
    gdk_drawable_get_size(window, &w, &h);
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(NULL, window, NULL, 0, 0, 0, 0, w, h);
    ASSERT_NE(pixbuf, nullptr);
    // Screenshots are saved as PNG under the staged build folder.
    std::string path = std::string(GARDORA_STAGE_DIR) + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", NULL, NULL)) << path;
    g_object_unref(pixbuf);
}

long MainWindowTest::local_time_of(int year, int month, int day, int hour)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // A tm_isdst of -1 lets mktime work out whether summer time applies.
    t.tm_isdst = -1;
    return (long)mktime(&t);
}

// Timeout callback that checks each visible toplevel of the watched type and stops once check
// returns true. After 600 rounds without success it records a failure and cancels every matching
// dialog so the modal loops can end. Returning FALSE then removes the timeout.
gboolean watch_dialogs(gpointer data)
{
    DialogWatch *watch = (DialogWatch *)data;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w && !watch->done; w = w->next) {
        GtkWidget *window = GTK_WIDGET(w->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(window, watch->type) && gtk_widget_get_visible(window))
            watch->done = watch->check(window);
    }
    g_list_free(windows);
    if (!watch->done && ++watch->rounds > 600) {
        ADD_FAILURE() << "the expected dialog did not come or was not ready";
        GList *open = gtk_window_list_toplevels();
        for (GList *w = open; w; w = w->next) {
            if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, watch->type) && GTK_IS_DIALOG(w->data))
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        }
        g_list_free(open);
        watch->done = true;
    }
    if (watch->done)
        return FALSE;
    return TRUE;
}

// Depth-first search, the widget itself included, for the first visible widget of the type.
GtkWidget *find_descendant(GtkWidget *widget, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget))
        return widget;
    GtkWidget *found = NULL;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c && !found; c = c->next)
            found = find_descendant(GTK_WIDGET(c->data), type);
        g_list_free(children);
    }
    return found;
}

// On the first call it records the name proposed in the chooser's first visible entry. It then
// sets the wanted folder and puts the name back, returning false. Later calls accept the dialog
// once its filename is exactly folder/proposed. Until then the name is set again when the chooser
// already shows the folder, and the folder is set again every 40th call.
bool save_as_proposed_in(GtkWidget *dialog, const std::string &folder, std::string *proposed,
                         int *round)
{
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    // round counts every call, including this first one.
    if ((*round)++ == 0) {
        GtkWidget *entry = find_descendant(dialog, GTK_TYPE_ENTRY);
        if (entry)
            *proposed = gtk_entry_get_text(GTK_ENTRY(entry));
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        gtk_file_chooser_set_current_name(chooser, proposed->c_str());
        return false;
    }
    char *name = gtk_file_chooser_get_filename(chooser);
    const bool ready = name && folder + "/" + *proposed == name;
    char *shown_folder = name ? g_path_get_dirname(name) : NULL;
    // A folder that finishes loading late may clear the name, and a slow chooser may not have
    // taken the folder yet: ask again.
    if (!ready && shown_folder && folder == shown_folder)
        gtk_file_chooser_set_current_name(chooser, proposed->c_str());
    else if (!ready && *round % 40 == 0)
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    g_free(shown_folder);
    g_free(name);
    if (ready)
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return ready;
}
