#include "app/ui/season_dialog.h"

#include <time.h>

#include <algorithm>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/report/export_file.h"
#include "app/report/export_months.h"
#include "app/report/ical_export.h"
#include "app/report/season_export.h"
#include "app/ui/date_formats.h"
#include "app/ui/month_export.h"

static void on_remind_combo_changed(GtkComboBox *combo, gpointer spin);

enum { SEASON_MONTHS_MAX = 12, REMIND_NONE = 0, REMIND_MINUTES = 1, REMIND_HOURS = 2 };
static const int DEFAULT_REMIND_AMOUNT = 30;

static GtkWidget *labelled_row(GtkWidget *table, int row, const char *label, GtkWidget *first,
                               GtkWidget *second)
{
    GtkWidget *text = gtk_label_new_with_mnemonic(label);
    gtk_misc_set_alignment(GTK_MISC(text), 0.0, 0.5);
    gtk_label_set_mnemonic_widget(GTK_LABEL(text), first);
    gtk_table_attach(GTK_TABLE(table), text, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    GtkWidget *box = gtk_hbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(box), first, FALSE, FALSE, 0);
    if (second)
        gtk_box_pack_start(GTK_BOX(box), second, FALSE, FALSE, 0);
    gtk_table_attach(GTK_TABLE(table), box, 1, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    return box;
}

SeasonDialog build_season_dialog(GtkWindow *parent, const CalendarModel *model)
{
    SeasonDialog d;
    d.dialog = gtk_dialog_new_with_buttons(_("Export a season"), parent, GTK_DIALOG_MODAL,
                                           GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OK,
                                           GTK_RESPONSE_ACCEPT, NULL);
    gtk_dialog_set_default_response(GTK_DIALOG(d.dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget *table = gtk_table_new(3, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_table_set_col_spacings(GTK_TABLE(table), 12);
    gtk_container_set_border_width(GTK_CONTAINER(table), 8);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d.dialog)->vbox), table, TRUE, TRUE, 0);

    const MonthTable &month_table = model->month_table;
    const int shown_month = month_table.month >= 1 && month_table.month <= 12 ? month_table.month : 1;
    const int shown_year = month_table.year >= 1900 ? month_table.year : 2000;
    d.month_combo = gtk_combo_box_new_text();
    // The same month names as the main window's month box.
    for (int m = 0; m < 12; m++) {
        char *name = standalone_month_name(m);
        gtk_combo_box_append_text(GTK_COMBO_BOX(d.month_combo), name);
        g_free(name);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(d.month_combo), shown_month - 1);
    d.year_spin = gtk_spin_button_new_with_range(1900, 2200, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d.year_spin), shown_year);
    labelled_row(table, 0, _("_First month:"), d.month_combo, d.year_spin);

    d.count_spin = gtk_spin_button_new_with_range(1, SEASON_MONTHS_MAX, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d.count_spin), 12 - shown_month + 1);
    labelled_row(table, 1, _("_Number of months:"), d.count_spin, NULL);

    d.remind_combo = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(d.remind_combo), _("No reminder"));
    gtk_combo_box_append_text(GTK_COMBO_BOX(d.remind_combo), _("minutes before"));
    gtk_combo_box_append_text(GTK_COMBO_BOX(d.remind_combo), _("hours before"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(d.remind_combo), REMIND_NONE);
    d.remind_spin = gtk_spin_button_new_with_range(1, 999, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d.remind_spin), DEFAULT_REMIND_AMOUNT);
    gtk_widget_set_sensitive(d.remind_spin, FALSE);
    labelled_row(table, 2, _("_Reminder:"), d.remind_spin, d.remind_combo);
    g_signal_connect(d.remind_combo, "changed", G_CALLBACK(on_remind_combo_changed),
                     d.remind_spin);
    gtk_widget_show_all(table);
    return d;
}

SeasonChoice season_choice(const SeasonDialog &d)
{
    SeasonChoice c;
    c.first_month = std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(d.month_combo))) + 1;
    c.first_year = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(d.year_spin));
    c.month_count = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(d.count_spin));
    const int amount = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(d.remind_spin));
    switch (gtk_combo_box_get_active(GTK_COMBO_BOX(d.remind_combo))) {
    case REMIND_MINUTES:
        c.remind_min = amount;
        break;
    case REMIND_HOURS:
        c.remind_min = amount * 60;
        break;
    default:
        c.remind_min = NO_REMINDER;
    }
    c.remind_min = std::min(c.remind_min, (int)REMINDER_MAX_MIN);
    return c;
}

char *season_choice_file_name(const CalendarModel *model, const SeasonChoice &c)
{
    const ExportSubject subject =
        export_subject(model->current_work, model->current_plant, articles_plant);
    return season_file_name(model->current_work, subject.plant_name, c.first_month, c.first_year,
                            c.month_count);
}

bool export_season(const CalendarModel *model, const SeasonChoice &c, const char *path,
                   GError **error)
{
    const int count = std::clamp(c.month_count, 1, (int)SEASON_MONTHS_MAX);
    ExportSubject subject =
        export_subject(model->current_work, model->current_plant, articles_plant);
    ExportMonth *months =
        compute_export_months(c.first_month, c.first_year, count, &subject, articles_plant);
    char *text = build_ics_text(months, count, &subject, time(NULL), error, false, c.remind_min);
    free_export_months(months, count);
    bool written = text && write_export_file(path, text, error);
    g_free(text);
    return written;
}

void run_season_export(GtkWindow *parent, const CalendarModel *model)
{
    SeasonDialog season = build_season_dialog(parent, model);
    const bool chosen = gtk_dialog_run(GTK_DIALOG(season.dialog)) == GTK_RESPONSE_ACCEPT;
    const SeasonChoice choice = season_choice(season);
    gtk_widget_destroy(season.dialog);
    if (!chosen)
        return;
    GtkWidget *save = build_export_dialog(model, parent);
    char *name = season_choice_file_name(model, choice);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(save), name);
    g_free(name);
    char *path = NULL;
    if (gtk_dialog_run(GTK_DIALOG(save)) == GTK_RESPONSE_ACCEPT)
        path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(save));
    gtk_widget_destroy(save);
    GError *error = NULL;
    if (path && !export_season(model, choice, path, &error))
        tell_export_failure(parent, path, error);
    g_free(path);
}

static void on_remind_combo_changed(GtkComboBox *combo, gpointer spin)
{
    gtk_widget_set_sensitive(GTK_WIDGET(spin), gtk_combo_box_get_active(combo) != REMIND_NONE);
}
