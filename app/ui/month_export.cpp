/*
 * Builds the iCalendar export of the month the model shows, using its table, ratings and almanac
 * as they stand. The proposed file name comes from the month, the work and the shown plant.
 * build_export_dialog offers that name in a save dialog; the caller runs it and passes the chosen
 * path to export_shown_month_or_tell. That call writes the file, or shows the failure in a modal
 * message and frees the error.
 */
#include "app/ui/month_export.h"

#include <time.h>

#include "app/moon/intl.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/report/export_file.h"
#include "app/report/export_months.h"
#include "app/report/ical_export.h"
#include "app/report/season_export.h"

char *shown_file_stem(const CalendarModel *model)
{
    const PlantRecord *plant = shown_plant(model);
    // The span covers one month (count 1); it is freed once the stem is built from it.
    char *span = months_span_text(model->month_table.month, model->month_table.year, 1);
    char *stem = export_file_stem(span, model->current_work, plant ? plant->name : NULL);
    g_free(span);
    return stem;
}

bool export_shown_month(const CalendarModel *model, const char *path, GError **error)
{
    // The month as shown: the model's table and ratings, nothing recomputed.
    ExportMonth shown = {model->month_table, model->rated_periods, model->rated_period_count,
                         model->month_almanac};
    ExportSubject subject =
        export_subject(model->current_work, model->current_plant, articles_plant);
    // A NULL text skips the write on the next line, so the builder's error becomes the result.
    char *text = build_ics_text(&shown, 1, &subject, time(NULL), error);
    bool written = text && write_export_file(path, text, error);
    g_free(text);
    return written;
}

GtkWidget *build_export_dialog(const CalendarModel *model, GtkWindow *parent)
{
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        _("Export to calendar file"), parent, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
        GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, NULL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Choosing an existing file asks before replacing it.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    char *stem = shown_file_stem(model);
    char *name = g_strconcat(stem, ".ics", NULL);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
    g_free(name);
    g_free(stem);
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, _("Calendar files (*.ics)"));
    gtk_file_filter_add_pattern(filter, "*.ics");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    return dialog;
}

void tell_export_failure(GtkWindow *parent, const char *path, GError *error)
{
    // The path is shown in display form, since file name encoding may differ from UTF-8.
    char *shown = g_filename_display_name(path);
    GtkWidget *dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                               _("Could not export to “%s”: %s"), shown, error->message);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    g_free(shown);
    // Ownership of error ends here; callers must not use or free it afterwards.
    g_error_free(error);
}

bool export_shown_month_or_tell(const CalendarModel *model, GtkWindow *parent, const char *path)
{
    // A GError must start NULL; on failure it passes to tell_export_failure, which frees it.
    GError *error = NULL;
    if (export_shown_month(model, path, &error))
        return true;
    tell_export_failure(parent, path, error);
    return false;
}
