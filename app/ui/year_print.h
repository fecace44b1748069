// The printed year planner: one landscape page with a title naming the work, the plant and the
// year, the twelve months of the year view and the legend with the marks.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/year_months.h"

// "Year planner 2027: Plant/replant: carrot", from the main window's caption (may be NULL or
// empty). Newly allocated.
char *year_planner_title(const char *caption, int year);

// Draws the page with title into cr, width_pt by height_pt points.
void draw_year_page(cairo_t *cr, PangoLayout *layout, const YearData *data, const char *title,
                    double width_pt, double height_pt);

// Runs the print dialog over parent, landscape by default; with export_pdf_path, writes the page
// to that PDF file instead, without a dialog. Returns the print operation's result; error is
// set on failure.
GtkPrintOperationResult print_year_planner(GtkWindow *parent, const YearData *data,
                                           const char *title, const char *export_pdf_path,
                                           GError **error);
