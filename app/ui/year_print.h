// The printed year planner: one landscape page with a title naming the work, the plant and the
// year, the twelve months of the year view and the legend with the marks.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/year_months.h"

// "Year planner 2027: Plant/replant: carrot", from the main window's caption (may be NULL or
// empty). Newly allocated.
char *year_planner_title(const char *caption, int year);

// "gardora-year-2027-plant-replant-carrot.pdf": the name printing to a file proposes for the
// planner of data, in the user's language. Newly allocated.
char *year_planner_file_name(const YearData *data);

// The legend of the year view and the planner: the nine colours with their three words, the
// five rating marks with their classes, the new and full moon discs and the diamond of a Moon
// event, in rows as wide as width allows, its text size high (the cairo context's units); the
// colours of colour_blind_rating_colours with colour_blind.
void draw_year_legend(cairo_t *cr, PangoLayout *layout, double x, double y, double width,
                      double size, bool colour_blind);
// The height draw_year_legend takes for width and size.
double year_legend_height(PangoLayout *layout, double width, double size);

// Draws the page with title into cr, width_pt by height_pt points.
void draw_year_page(cairo_t *cr, PangoLayout *layout, const YearData *data, const char *title,
                    double width_pt, double height_pt);

// Runs the print dialog over parent, landscape by default, printing to a file proposing
// year_planner_file_name in the documents folder as a landscape PDF page; with export_pdf_path,
// writes the page to that PDF file instead, without a dialog. Returns the print operation's result;
// error is set on failure.
GtkPrintOperationResult print_year_planner(GtkWindow *parent, const YearData *data,
                                           const char *title, const char *export_pdf_path,
                                           GError **error);
