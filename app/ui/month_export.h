// The shown month as an iCalendar file: its name, the save dialog, the export and the message
// when it fails.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

// Writes the model's month for its work and plant as an iCalendar file at path, whole or not
// at all; false with error set when that fails.
bool export_shown_month(const CalendarModel *model, const char *path, GError **error);

// Tells in a modal message that the export to path failed, and frees error.
void tell_export_failure(GtkWindow *parent, const char *path, GError *error);

// Exports as export_shown_month does; a failure is told in a modal message dialog over parent
// that names the file and the reason. Returns whether the file was written.
bool export_shown_month_or_tell(const CalendarModel *model, GtkWindow *parent, const char *path);

// The name proposed for a file of the model's month, as export_file_stem makes it:
// gardora-<year>-<month>, then the work and, for plant works, the plant. Newly allocated.
char *shown_file_stem(const CalendarModel *model);

// The save dialog of "Export to calendar file…", proposing the shown file stem with ".ics"
// in the home folder.
GtkWidget *build_export_dialog(const CalendarModel *model, GtkWindow *parent);
