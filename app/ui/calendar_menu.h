// The calendar's right-click menu: export the shown month to an iCalendar file, print it, copy
// its text report, set the garden's location, open the year view and export a season.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

struct CalendarMenu {
    GtkWidget *menu;
    GtkWidget *export_item;
    GtkWidget *print_item;
    GtkWidget *copy_item;
    GtkWidget *location_item;
    GtkWidget *year_item;   // opens the year view (also Ctrl+Y)
    GtkWidget *season_item; // exports several months with reminders
};

// Builds the menu and opens it on a right click (or the menu key) over area; the menu lives as
// long as area.
CalendarMenu attach_calendar_menu(GtkWidget *area);

// The text report of the shown month, work and plant, as the report link writes it. Newly
// allocated (g_free).
char *shown_report_text(void);

// Writes the shown month for the shown work and plant as an iCalendar file at path, whole or
// not at all; false with error set when that fails.
bool export_shown_month(const char *path, GError **error);

// Exports as export_shown_month does; a failure is told in a modal message dialog over parent
// that names the file and the reason. Returns whether the file was written.
// Tells in a modal message that the export to path failed, and frees error.
void tell_export_failure(GtkWindow *parent, const char *path, GError *error);
bool export_shown_month_or_tell(GtkWindow *parent, const char *path);

// The name proposed for a file of the shown month: gardora-<year>-<month>, then the work and,
// for plant works, the plant, in lower case with hyphens. Newly allocated (g_free).
char *shown_file_stem(void);

// The save dialog of "Export to calendar file…", proposing the shown file stem with ".ics"
// in the home folder.
GtkWidget *build_export_dialog(GtkWindow *parent);

// Puts the shown month's text report on the clipboard.
void copy_shown_report(void);
