// Helpers shared by the interface tests: locale switching, and the real main window built in a
// fresh folder (the settings file lives in the current folder) under the test's display.
#pragma once

#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <locale.h>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/startup.h"
#include "tests/display_check.h"

// Switches every locale category for the scope and restores the previous ones after it.
class ScopedLocale
{
  public:
    explicit ScopedLocale(const char *name)
    {
        const char *previous = setlocale(LC_ALL, NULL);
        previous_ = previous ? previous : "C";
        ok_ = setlocale(LC_ALL, name) != NULL;
    }
    ~ScopedLocale() { setlocale(LC_ALL, previous_.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;
    bool ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};

// Sets TZ to zone for the scope and restores the previous value after it.
class ScopedZone
{
  public:
    explicit ScopedZone(const char *zone);
    ~ScopedZone();
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

  private:
    char *saved_;
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};
std::ostream &operator<<(std::ostream &out, const Rgb &c);

// Runs check on each visible top-level window of type, from inside the nested main loop of a
// modal dialog, until check returns true; gives up after about 30 seconds. Start it with
// g_timeout_add(50, watch_dialogs, &watch) before the dialog runs.
struct DialogWatch {
    GType type;
    std::function<bool(GtkWidget *)> check;
    int rounds = 0;
    bool done = false;
};
gboolean watch_dialogs(gpointer data);

// The first visible widget of type within widget (widget itself included), NULL when none.
GtkWidget *find_descendant(GtkWidget *widget, GType type);

// One round of a DialogWatch over a save dialog: the first reads the proposed name into
// *proposed and moves the dialog to folder; the dialog is accepted (and true returned) once it
// names that file there. round counts the rounds, from 0.
bool save_as_proposed_in(GtkWidget *dialog, const std::string &folder, std::string *proposed,
                         int *round);

// Minutes after midnight of the clock time ("HH:MM") that follows marker in text; -1 without
// one.
int minutes_after(const std::string &text, const std::string &marker);

// Initialises GTK once; false without a display.
bool has_display();

#define OPEN_WINDOW_OR_SKIP(...)                                                                   \
    do {                                                                                           \
        SKIP_OR_FAIL_WITHOUT_DISPLAY(has_display());                                               \
        ASSERT_TRUE(open_window(__VA_ARGS__));                                                     \
    } while (0)

// The open window and, under their old names, its parts; all NULL while none is open.
inline MainFrame *shown_window = nullptr;
inline GtkWidget *main_window = nullptr;
inline GtkWidget *main_menu_bar = nullptr;
inline GtkWidget *main_status_bar = nullptr;
inline CalendarModel *model = nullptr;
inline MainContent *content = nullptr;
inline CalendarView *calendar = nullptr;
inline GtkWidget *month_combo = nullptr;
inline GtkWidget *year_spin = nullptr;
inline GtkWidget *work_combo = nullptr;
inline GtkWidget *caption_label = nullptr;
inline GtkWidget *calendar_area = nullptr;
inline GtkWidget *legend_area = nullptr;
inline GtkWidget *plant_view = nullptr;
inline GtkWidget *filter_combo = nullptr;

// The main window frame with its content, built as start-up builds it, in a temporary folder
// that is the current folder while the test runs.
class MainWindowTest : public ::testing::Test
{
  protected:
    void TearDown() override;

    // Builds and shows the window in locale; ini, when given, is written as the settings file
    // first. Returns false (after adding a failure) when the display or locale is missing.
    bool open_window(const char *locale, const char *ini = nullptr);

    // Closes the window and builds it again, as a new start would, in the same folder (with the
    // settings file the first one left) and locale. Returns false (after adding a failure)
    // when the new window is never drawn.
    bool restart_window();

    // Runs the main loop until nothing is pending and the X server has answered.
    static void pump();

    // Resizes the window until the calendar's column width is even, so that a cell's
    // horizontal middle is exactly noon.
    void make_column_width_even();
    static int column_width();

    static Rgb pixel(GtkWidget *widget, int x, int y);
    static std::string status_text();
    static std::string label_text(GtkWidget *label);
    static std::string settings_file();
    // Presses key with modifiers in the window, as the keyboard would, and lets it work.
    static void press(guint key, GdkModifierType modifiers = (GdkModifierType)0);
    // Clicks day (1-based) of the shown month with the first button.
    static void click_day(int day);
    // Moves the pointer to (x, y) of widget's window and lets the motion arrive.
    static void warp_pointer(GtkWidget *widget, int x, int y);
    // Saves a picture of the whole window into the build folder.
    static void save_screenshot(const char *name);

    // Local calendar time of a local civil date and time, as the settings file stores it.
    static long local_time_of(int year, int month, int day, int hour = 12);

  private:
    bool show_new_window();
    void close_window();

    std::unique_ptr<ScopedLocale> locale_;
    char *saved_dir_ = nullptr;
    char *dir_ = nullptr;
};
