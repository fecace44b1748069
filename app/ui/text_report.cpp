#include "app/ui/text_report.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>
#include <unistd.h>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/shell/app_state.h"
#include "app/ui/selection.h"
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

void show_text_report(GtkLinkButton *, const gchar *, gpointer)
{
    const char *plant_name = NULL;
    if (articles_plant && current_plant >= 0 && current_plant < (int)articles_plant->len)
        plant_name = g_array_index(articles_plant, PlantRecord, current_plant).name;
    char *text = build_report_text(month_table.month, month_table.year, current_work, plant_name,
                                   rated_periods, rated_period_count);
    char *path = report_file_path(g_get_tmp_dir(), month_table.month, month_table.year);
    char *written = write_report_file(path, text);
    // Only a file we wrote ourselves is handed to the viewer.
    if (written)
        launch_default_application(written);
    g_free(written);
    g_free(path);
    g_free(text);
}
