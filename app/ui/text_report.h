// The month's text report written to the temporary folder and opened in the desktop's text
// viewer; the text itself comes from the report builder.
#pragma once

#include <gtk/gtk.h>

#include "app/moon/ratings.h"
#include "app/report/report_text.h"
#include "app/ui/calendar_model.h"

// "plant%02d%04d.txt" for month and year in folder; an empty folder means "/tmp". Newly
// allocated.
char *report_file_path(const char *folder, int month, int year);

// Puts text into a fresh file and renames it over path, so that a link or another user's file
// planted under that name is replaced, never followed or written through. When path cannot be
// replaced the fresh file keeps its own unique name beside it. Returns the name that holds the
// text (g_free), or NULL when nothing could be written.
char *write_report_file(const char *path, const char *text);

// The text report of the model's month, work and plant, as the report link writes it. Newly
// allocated (g_free).
char *shown_report_text(const CalendarModel *model);

// Writes the report of the model's month for its work and plant into the temporary folder and
// opens the file; when the desktop cannot open it, shows it in a window over parent (may be
// NULL).
void show_text_report(const CalendarModel *model, GtkWindow *parent);
