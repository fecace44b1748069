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
#include "app/ui/status_note.h"

static void on_remind_combo_changed(GtkComboBox *combo, gpointer spin);

enum { REMIND_NONE = 0, REMIND_MINUTES = 1, REMIND_HOURS = 2, MINUTES_PER_HOUR = 60 };
static const int DEFAULT_REMIND_AMOUNT = 30;
// The spins take numbers past the limits, so that a number over a limit is refused with a
// message instead of being cut without a word.
static const int COUNT_SPIN_MAX = 999, REMIND_SPIN_MAX = 999999;
// From this month on little of the year's season is left: the season runs on to the next
// December.
static const int LATE_MONTH = 7;
// The unit the reminder's number was last given in, on the unit box.
static const char *const REMIND_UNIT_KEY = "gardora-remind-unit";

int default_season_months(int first_month)
{
    const int to_december = 12 - first_month + 1;
    return first_month >= LATE_MONTH ? to_december + 12 : to_december;
}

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

    d.count_spin = gtk_spin_button_new_with_range(1, COUNT_SPIN_MAX, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d.count_spin), default_season_months(shown_month));
    labelled_row(table, 1, _("_Number of months:"), d.count_spin, NULL);

    d.remind_combo = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(d.remind_combo), _("No reminder"));
    gtk_combo_box_append_text(GTK_COMBO_BOX(d.remind_combo), _("minutes before"));
    gtk_combo_box_append_text(GTK_COMBO_BOX(d.remind_combo), _("hours before"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(d.remind_combo), REMIND_NONE);
    g_object_set_data(G_OBJECT(d.remind_combo), REMIND_UNIT_KEY, GINT_TO_POINTER(REMIND_MINUTES));
    d.remind_spin = gtk_spin_button_new_with_range(1, REMIND_SPIN_MAX, 1);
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
        c.remind_min = amount * MINUTES_PER_HOUR;
        break;
    default:
        c.remind_min = NO_REMINDER;
    }
    return c;
}

char *season_choice_problem(const SeasonChoice &c)
{
    if (c.month_count < 1 || c.month_count > EXPORT_MONTHS_MAX)
        return g_strdup_printf(_("A season has 1 to %d months."), (int)EXPORT_MONTHS_MAX);
    if (c.remind_min > REMINDER_MAX_MIN)
        return g_strdup_printf(
            _("A reminder can be at most %d minutes (%d hours, 7 days) before a stretch begins."),
            (int)REMINDER_MAX_MIN, (int)REMINDER_MAX_MIN / MINUTES_PER_HOUR);
    return NULL;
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
    const int count = std::clamp(c.month_count, 1, (int)EXPORT_MONTHS_MAX);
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

void run_season_export(GtkWindow *parent, const CalendarModel *model, GtkWidget *status_bar)
{
    SeasonDialog season = build_season_dialog(parent, model);
    SeasonChoice choice = {};
    bool chosen = false;
    while (gtk_dialog_run(GTK_DIALOG(season.dialog)) == GTK_RESPONSE_ACCEPT) {
        choice = season_choice(season);
        char *problem = season_choice_problem(choice);
        if (!problem) {
            chosen = true;
            break;
        }
        // Refused: the dialog stays with its numbers for the user to mend.
        GtkWidget *message =
            gtk_message_dialog_new(GTK_WINDOW(season.dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                   GTK_BUTTONS_CLOSE, "%s", problem);
        gtk_dialog_run(GTK_DIALOG(message));
        gtk_widget_destroy(message);
        g_free(problem);
    }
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
    if (path && !export_season(model, choice, path, &error)) {
        tell_export_failure(parent, path, error);
    } else if (path) {
        char *shown = g_filename_display_name(path);
        char *note = g_strdup_printf(_("The season is exported to %s."), shown);
        show_status_note(status_bar, note);
        g_free(note);
        g_free(shown);
    }
    g_free(path);
}

// The reminder's number follows its unit: 30 minutes become 1 hour, 2 hours 120 minutes.
static void on_remind_combo_changed(GtkComboBox *combo, gpointer spin)
{
    const int unit = gtk_combo_box_get_active(combo);
    gtk_widget_set_sensitive(GTK_WIDGET(spin), unit != REMIND_NONE);
    if (unit == REMIND_NONE)
        return;
    const int previous = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), REMIND_UNIT_KEY));
    g_object_set_data(G_OBJECT(combo), REMIND_UNIT_KEY, GINT_TO_POINTER(unit));
    const int amount = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
    if (previous == REMIND_MINUTES && unit == REMIND_HOURS)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin),
                                  std::max(1, (amount + MINUTES_PER_HOUR / 2) / MINUTES_PER_HOUR));
    else if (previous == REMIND_HOURS && unit == REMIND_MINUTES)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), (double)amount * MINUTES_PER_HOUR);
}
