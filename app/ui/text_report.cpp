#include "app/ui/text_report.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/ui/report_window.h"
#include "platform/launcher.h"

char *report_file_path(const char *folder, int month, int year)
{
    if (!folder || !*folder)
        folder = "/tmp";
    size_t length = strlen(folder);
    const char *separator = folder[length - 1] == '/' ? "" : "/";
    return g_strdup_printf("%s%splant%02d%04d.txt", folder, separator, month, year);
}

char *write_report_file(const char *path, const char *text)
{
    // The fresh file is created exclusively under an unpredictable name, so nothing planted in
    // a shared folder can be opened through it; rename then replaces whatever stood at path.
    char *stem = g_strndup(path, strlen(path) - (g_str_has_suffix(path, ".txt") ? 4 : 0));
    char *fresh = g_strdup_printf("%s-XXXXXX.txt", stem);
    g_free(stem);
    int fd = g_mkstemp(fresh);
    if (fd < 0) {
        g_free(fresh);
        return NULL;
    }
    size_t length = strlen(text);
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(fd, text + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t)n;
    }
    bool closed = close(fd) == 0;
    if (written != length || !closed) {
        g_unlink(fresh);
        g_free(fresh);
        return NULL;
    }
    if (g_rename(fresh, path) == 0) {
        g_free(fresh);
        return g_strdup(path);
    }
    // Another user's entry under that name in a sticky folder: keep our own unique file.
    return fresh;
}

// The file of our own that the last report fell back to when its name was held by someone
// else. The next report of the same month takes its name again; any other report removes it,
// so such files never pile up in the temporary folder.
struct FallbackReport {
    char *report_path = NULL; // the name the report wanted
    char *path = NULL;        // the name it got
    dev_t device = 0;
    ino_t inode = 0;
};
static FallbackReport last_fallback;

// Whether the last fallback file still stands under its name, as the file we made.
static bool last_fallback_is_ours(void)
{
    struct stat st;
    return last_fallback.path && lstat(last_fallback.path, &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == last_fallback.device && st.st_ino == last_fallback.inode &&
           st.st_uid == getuid();
}

static void forget_last_fallback(bool remove_file)
{
    if (remove_file && last_fallback_is_ours())
        g_unlink(last_fallback.path);
    g_free(last_fallback.report_path);
    g_free(last_fallback.path);
    last_fallback = FallbackReport{};
}

// Settles where a report written for report_path ended up; returns the name to open (g_free).
static char *settle_fallback(const char *report_path, char *written)
{
    if (strcmp(written, report_path) == 0) {
        forget_last_fallback(true);
        return written;
    }
    if (last_fallback.report_path && strcmp(last_fallback.report_path, report_path) == 0 &&
        last_fallback_is_ours() && g_rename(written, last_fallback.path) == 0) {
        g_free(written);
        written = g_strdup(last_fallback.path);
    } else {
        forget_last_fallback(true);
        last_fallback.report_path = g_strdup(report_path);
        last_fallback.path = g_strdup(written);
    }
    struct stat st;
    if (lstat(written, &st) == 0) {
        last_fallback.device = st.st_dev;
        last_fallback.inode = st.st_ino;
    }
    return written;
}

// The report handed to the opener, kept until it has answered.
struct ShownReport {
    char *path;
    char *text;
    GtkWidget *parent; // the window to show it over; NULL once that has gone
};

static void on_report_opener_finished(bool succeeded, void *data)
{
    ShownReport *shown = (ShownReport *)data;
    if (!succeeded && gdk_display_get_default())
        show_report_window(shown->parent ? GTK_WINDOW(shown->parent) : NULL, shown->path,
                           shown->text);
    if (shown->parent)
        g_object_remove_weak_pointer(G_OBJECT(shown->parent), (gpointer *)&shown->parent);
    g_free(shown->path);
    g_free(shown->text);
    g_free(shown);
}

char *shown_report_text(const CalendarModel *model)
{
    const PlantRecord *plant = chosen_plant(model);
    const MonthTable &table = model->month_table;
    return build_report_text(table.month, table.year, model->current_work,
                             plant ? plant->name : NULL, model->rated_periods,
                             model->rated_period_count, &table);
}

void show_text_report(const CalendarModel *model, GtkWindow *parent)
{
    char *text = shown_report_text(model);
    char *path =
        report_file_path(g_get_tmp_dir(), model->month_table.month, model->month_table.year);
    char *written = write_report_file(path, text);
    if (written)
        written = settle_fallback(path, written);
    // Only a file we wrote ourselves is handed to the viewer; when the desktop's opener fails,
    // the calendar shows the report itself.
    if (written) {
        ShownReport *shown = g_new0(ShownReport, 1);
        shown->path = g_strdup(written);
        shown->text = g_strdup(text);
        shown->parent = parent ? GTK_WIDGET(parent) : NULL;
        if (shown->parent)
            g_object_add_weak_pointer(G_OBJECT(shown->parent), (gpointer *)&shown->parent);
        if (!launch_default_application_watched(written, on_report_opener_finished, shown))
            on_report_opener_finished(false, shown);
    }
    g_free(written);
    g_free(path);
    g_free(text);
}
