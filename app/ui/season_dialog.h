// Exporting a season from the window: the first month, the number of months and a reminder
// before each favourable run, then the file.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

struct SeasonDialog {
    GtkWidget *dialog;
    GtkWidget *month_combo;  // the first month, entry 0 = January
    GtkWidget *year_spin;    // its year
    GtkWidget *count_spin;   // months, 1..EXPORT_MONTHS_MAX
    GtkWidget *remind_combo; // entry 0 no reminder, 1 minutes before, 2 hours before
    GtkWidget *remind_spin;  // how many minutes or hours
};

struct SeasonChoice {
    int first_month; // 1..12
    int first_year;
    int month_count;
    int remind_min; // NO_REMINDER or minutes before
};

// The number of months a season from first_month (1..12) proposes: up to December, and from
// July on up to December of the next year.
int default_season_months(int first_month);

// The dialog over parent, set to the model's month and default_season_months, without
// reminder.
SeasonDialog build_season_dialog(GtkWindow *parent, const CalendarModel *model);

// What the dialog holds; remind_min as given, also when over the limit.
SeasonChoice season_choice(const SeasonDialog &dialog);

// Why choice cannot be exported (a season of more than EXPORT_MONTHS_MAX months, a reminder
// more than REMINDER_MAX_MIN minutes before), in the user's language; NULL when it can. Newly
// allocated.
char *season_choice_problem(const SeasonChoice &choice);

// The file name proposed for choice with the model's work and plant.
char *season_choice_file_name(const CalendarModel *model, const SeasonChoice &choice);

// Writes the season for the model's work and plant as an iCalendar file at path, whole or not
// at all; false with error set when that fails.
bool export_season(const CalendarModel *model, const SeasonChoice &choice, const char *path,
                   GError **error);

// Runs the dialog until it holds a choice that can be exported (a refused one is told in a
// message), then the save dialog with the proposed name, and exports; a failure is told in a
// message dialog, success in status_bar with the file's name.
void run_season_export(GtkWindow *parent, const CalendarModel *model, GtkWidget *status_bar);
