// Printing the shown month on one page: its title and caption, the calendar with its colours and
// Moon glyphs, the legend and the month's text report.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

// Prints the model's month: runs the print dialog over parent; with export_pdf_path, writes the
// page to that PDF file instead, without a dialog. Returns the print operation's result; error
// is set on failure.
GtkPrintOperationResult print_shown_month(CalendarModel *model, GtkWindow *parent,
                                          const char *export_pdf_path, GError **error);

// Where printing to a file proposes to write: gardora-<year>-<month>.pdf in the user's
// documents folder (else the home folder), as a file URI. Newly allocated (g_free).
char *proposed_print_file_uri(const CalendarModel *model);

// Print settings under which printing to a file proposes file_name, a PDF, in the user's
// documents folder (else the home folder). A new object (g_object_unref).
GtkPrintSettings *print_to_file_settings(const char *file_name);

// The page's title for the month's title (as "December 2026"); newly allocated (g_free).
char *printed_title(const char *month_title);

// Draws the model's month page into cr, width_pt by height_pt points.
void draw_month_page(CalendarModel *model, cairo_t *cr, PangoLayout *layout, double width_pt,
                     double height_pt);
