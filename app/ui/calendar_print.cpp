/*
 * Draws the shown month on one printed or exported page: the title, the caption, the calendar
 * grid, the legend and the month's report shrunk to fit. print_shown_month sets up a one-page
 * print operation whose draw-page handler hands the print context's cairo context and a fresh
 * layout to draw_month_page. That function stacks the parts from the top, adding each part's
 * height to a running y, and gives the grid a fixed share of the page. The grid reuses the
 * window's layout_month and Moon glyph drawing, offset to the page, with today's frame off. All
 * sizes are in points, because the operation's unit is set to points.
 */
#include "app/ui/calendar_print.h"

#include <algorithm>
#include <math.h>
#include <string.h>
#include <time.h>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/report/report_text.h"
#include "app/shell/app_state.h"
#include "app/ui/cairo_text.h"
#include "app/ui/date_formats.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"
#include "app/ui/text_report.h"

static void on_print_operation_draw_page(GtkPrintOperation *operation, GtkPrintContext *context,
                                         gint page, gpointer data);

// Font sizes and gaps in points, which are the print context's units here.
static const double TITLE_PT = 16.0, CAPTION_PT = 12.0, CELL_TEXT_PT = 11.0, LEGEND_TEXT_PT = 8.0;
// The report tries nine sizes, 9 down to 5 in half-point steps; halves are exact in binary, so the
// loop reaches 5 without drift.
static const double REPORT_MAX_PT = 9.0, REPORT_MIN_PT = 5.0;
static const double GAP_PT = 8.0, LEGEND_BAR_PT = 12.0;
// Share of the page's height that the calendar grid takes.
static const double CALENDAR_SHARE = 0.42;

static void set_font(PangoLayout *layout, const char *family, double size_pt, bool bold)
{
    PangoFontDescription *font = pango_font_description_from_string(family);
    // The size goes to Pango in its units: 11 points become 11 × 1024 = 11264.
    pango_font_description_set_size(font, (int)(size_pt * PANGO_SCALE));
    // Each call replaces the whole description, so a bold set for one part does not carry over to
    // the next.
    if (bold)
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
}

// Draws text with its top left at (x, y) and returns its height.
static double show_text(cairo_t *cr, PangoLayout *layout, const char *text, double x, double y)
{
    pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // The layout's logical height, converted from Pango units back to points.
    return (double)h / PANGO_SCALE;
}

// The calendar as the window draws it: weekday header, day cells painted by the rated periods
// (a day split where a period ends inside it), outlines, day numbers and the Moon glyphs.
static void draw_month_grid(CalendarModel *model, cairo_t *cr, PangoLayout *layout, double x0,
                            double y0, double W, double H)
{
    const RatedPeriod *rated_periods = model->rated_periods;
    const int rated_period_count = model->rated_period_count;
    const int week_start = model->week_start;
    set_font(layout, "Sans", CELL_TEXT_PT, false);
    pango_layout_set_text(layout, "Sunday", -1);
    int unused = 0, hdr = 0;
    pango_layout_get_size(layout, &unused, &hdr);
    // The header band is one line of the cell font plus 4 points.
    const double hdrH = (double)hdr / PANGO_SCALE + 4;
    // The day numbers' room, in points as the page's layout measures, for the Moon glyphs.
    // Today's frame stays off: the page is kept after today has passed.
    int number_w = 0, number_h = 0;
    measure_day_number(layout, &number_w, &number_h);
    MonthLayoutInput in = {&model->month_table,
                           rated_periods,
                           rated_period_count,
                           week_start,
                           W,
                           H,
                           hdrH,
                           (double)number_w,
                           (double)number_h,
                           false,
                           model->show_rating_marks,
                           0,
                           moon_seen_from_south(model),
                           &model->month_almanac,
                           day_number_ink(layout),
                           font_x_height(layout)};
    MonthLayout *month = g_new0(MonthLayout, 1);
    layout_month(in, month);
    // With no days laid out, nothing is drawn, not even the weekday header or the frame.
    if (month->days == 0) {
        g_free(month);
        return;
    }
    const double colw = month->column_w;
    const GdkColor *palette = rating_palette(model->colour_blind_colours);
    for (int k = 0; k < 7; k++) {
        // Column k shows weekday (week_start + k) % 7; with week_start 1, Sunday (0) lands in
        // column 6 and is printed red.
        int weekday = (week_start + k) % 7;
        char *name = weekday_abbreviation(weekday);
        cairo_set_source_rgb(cr, weekday == 0 ? 1 : 0, 0, 0);
        show_centred(cr, layout, name, x0 + k * colw, y0, colw, hdrH);
        g_free(name);
    }

    cairo_set_line_width(cr, 0.6);
    // p walks the rated periods in order across all days; day d covers [d - 1, d). For a period
    // from 2.5 to 4.25, day 3 paints its right half, day 4 is full, and p stays on it because its
    // end reaches day 4; day 5 paints its first quarter, then p moves on.
    int p = 0;
    for (int d = 1; d <= month->days; d++) {
        const CellBox &cell = month->cells[d - 1];
        const double cx = x0 + cell.x, cy = y0 + cell.y;
        while (p < rated_period_count && rated_periods[p].start < d) {
            const RatedPeriod &period = rated_periods[p];
            double s = std::max((double)(d - 1), period.start), e = std::min(period.end, (double)d);
            if (e > s) {
                set_colour(cr, palette[rating_colour_index(period.rating)]);
                cairo_rectangle(cr, cx + (s - (d - 1)) * colw, cy, (e - s) * colw, cell.h);
                cairo_fill(cr);
            }
            // A period reaching past this day is kept for the next day rather than skipped.
            if (period.end >= d)
                break;
            p++;
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, cx, cy, colw, cell.h);
        cairo_stroke(cr);
        // Four bytes hold "31" and its terminator.
        char number[4];
        g_snprintf(number, sizeof number, "%d", d);
        const DayGlyphLayout &glyphs = month->glyphs[d - 1];
        if (glyphs.number_in_corner)
            show_text(cr, layout, number, x0 + glyphs.number_x, y0 + glyphs.number_y);
        else
            show_centred(cr, layout, number, cx, cy, colw, cell.h);
        // The glyphs are laid out relative to the grid; save and restore keep the translation from
        // piling up over the days.
        cairo_save(cr);
        cairo_translate(cr, x0, y0);
        draw_day_glyphs(cr, *month, d, false);
        cairo_restore(cr);
    }
    cairo_rectangle(cr, x0, y0, W, H);
    cairo_stroke(cr);
    g_free(month);
}

// The three legend words above the nine-colour bar.
static double draw_legend_strip(const CalendarModel *model, cairo_t *cr, PangoLayout *layout,
                                double x0, double y0, double W)
{
    set_font(layout, "Sans", LEGEND_TEXT_PT, true);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_layout_set_text(layout, _("unsuccessful"), -1);
    int lw = 0, lh = 0;
    // The first word's height sets the row height that "neutral" is centred in.
    pango_layout_get_size(layout, &lw, &lh);
    const double text_h = (double)lh / PANGO_SCALE;
    show_text(cr, layout, _("unsuccessful"), x0, y0);
    show_centred(cr, layout, _("neutral"), x0, y0, W, text_h);
    pango_layout_set_text(layout, _("favourable"), -1);
    pango_layout_get_size(layout, &lw, &lh);
    // "favourable" ends at the right edge: its measured width is taken off x0 + W.
    show_text(cr, layout, _("favourable"), x0 + W - (double)lw / PANGO_SCALE, y0);
    const double bar_y = y0 + text_h + 2;
    // Segments are doubles, so the bar fills W exactly; with nine colours, 540 points give
    // 60-point segments.
    const double seg = W / RATING_COLOUR_COUNT;
    const GdkColor *palette = rating_palette(model->colour_blind_colours);
    for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
        set_colour(cr, palette[i]);
        cairo_rectangle(cr, x0 + i * seg, bar_y, seg, LEGEND_BAR_PT);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, x0, bar_y, W, LEGEND_BAR_PT);
    cairo_stroke(cr);
    if (model->show_rating_marks)
        draw_legend_marks(cr, x0, bar_y, seg, LEGEND_BAR_PT, true);
    // The strip's height: text, a 2-point gap, then the bar.
    return text_h + 2 + LEGEND_BAR_PT;
}

char *printed_title(const char *month_title)
{
    // "Calendar for month December 2026"; Russian names the month in its form after "на",
    // which for a month's name is the nominative in lower case: "Календарь на декабрь 2026".
    char *month = g_strdup(month_title);
    // Only the first UTF-8 character is lowered, by passing its byte length: "Декабрь 2026"
    // becomes "декабрь 2026". An empty title is left as it is.
    if (app_state().russian_locale && *month) {
        const char *rest = g_utf8_next_char(month);
        char *first = g_utf8_strdown(month, rest - month);
        char *lowered = g_strconcat(first, rest, NULL);
        g_free(first);
        g_free(month);
        month = lowered;
    }
    char *title = g_strdup_printf(_("Calendar for month %s"), month);
    g_free(month);
    return title;
}

void draw_month_page(CalendarModel *model, cairo_t *cr, PangoLayout *layout, double width_pt,
                     double height_pt)
{
    const MonthTable &month_table = model->month_table;
    double y = 0;
    set_font(layout, "Sans", TITLE_PT, true);
    // The title is drawn in dark blue.
    cairo_set_source_rgb(cr, 0, 0, 0.67);
    char *month = report_month_title(month_table.month, month_table.year);
    char *title = printed_title(month);
    y += show_text(cr, layout, title, 0, y);
    g_free(title);
    g_free(month);
    set_font(layout, "Sans", CAPTION_PT, false);
    cairo_set_source_rgb(cr, 0, 0, 0);
    y += show_text(cr, layout, model->caption, 0, y);
    y += GAP_PT;
    // On an 800-point-high page the grid takes 336 points.
    const double grid_h = height_pt * CALENDAR_SHARE;
    draw_month_grid(model, cr, layout, 0, y, width_pt, grid_h);
    y += grid_h + GAP_PT;
    y += draw_legend_strip(model, cr, layout, 0, y, width_pt) + 2 * GAP_PT;

    // The report in a fixed-width font, made smaller until it fits the rest of the page.
    char *report = shown_report_text(model);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The report wraps at the page width; the width is set back to -1 afterwards, so a layout the
    // caller reuses does not keep wrapping.
    pango_layout_set_width(layout, (int)(width_pt * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // The first size whose wrapped height fits below y is kept; when none fits, the last tried, 5
    // points, stays set and is drawn anyway.
    for (double size = REPORT_MAX_PT; size >= REPORT_MIN_PT; size -= 0.5) {
        set_font(layout, "Monospace", size, false);
        pango_layout_set_text(layout, report, -1);
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        if (y + (double)h / PANGO_SCALE <= height_pt)
            break;
    }
    cairo_move_to(cr, 0, y);
    pango_cairo_show_layout(cr, layout);
    pango_layout_set_width(layout, -1);
    g_free(report);
}

// file_name in the user's documents folder, else the home folder, as a file URI.
static char *documents_file_uri(const char *file_name)
{
    const char *folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // A missing or non-directory documents folder falls back to the home folder.
    if (!folder || !g_file_test(folder, G_FILE_TEST_IS_DIR))
        folder = g_get_home_dir();
    char *path = g_build_filename(folder, file_name, NULL);
    char *uri = g_filename_to_uri(path, NULL, NULL);
    g_free(path);
    return uri;
}

char *proposed_print_file_uri(const CalendarModel *model)
{
    const MonthTable &month_table = model->month_table;
    // Zero-padded year and month make the files sort by date; the same format is built again in
    // print_shown_month, so the two have to stay in step.
    char *name = g_strdup_printf("gardora-%04d-%02d.pdf", month_table.year, month_table.month);
    char *uri = documents_file_uri(name);
    g_free(name);
    return uri;
}

GtkPrintSettings *print_to_file_settings(const char *file_name)
{
    GtkPrintSettings *settings = gtk_print_settings_new();
    char *uri = documents_file_uri(file_name);
    // The output URI and the PDF format are what printing to a file proposes in the dialog.
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    g_free(uri);
    return settings;
}

GtkPrintOperationResult print_shown_month(CalendarModel *model, GtkWindow *parent,
                                          const char *export_pdf_path, GError **error)
{
    const MonthTable &month_table = model->month_table;
    GtkPrintOperation *operation = gtk_print_operation_new();
    // One page, measured in points, so the context's width and height reach draw_month_page in
    // points.
    gtk_print_operation_set_n_pages(operation, 1);
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    char *month = report_month_title(month_table.month, month_table.year);
    char *job = g_strdup_printf("%s (%s)", _("Gardora"), month);
    gtk_print_operation_set_job_name(operation, job);
    g_free(job);
    g_free(month);
    // The model is passed without a reference; the operation runs without async, so the handler is
    // called within gtk_print_operation_run, and the model only has to live until it returns.
    g_signal_connect(operation, "draw-page", G_CALLBACK(on_print_operation_draw_page), model);
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    // With a path, the export action writes the PDF directly and shows no dialog.
    if (export_pdf_path) {
        gtk_print_operation_set_export_filename(operation, export_pdf_path);
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    } else {
        // Printing to a file proposes the month's name in the documents folder.
        const MonthTable &table = model->month_table;
        char *name = g_strdup_printf("gardora-%04d-%02d.pdf", table.year, table.month);
        GtkPrintSettings *settings = print_to_file_settings(name);
        gtk_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        g_free(name);
    }
    // error is set only when the result reports an error; the operation is released either way.
    GtkPrintOperationResult result = gtk_print_operation_run(operation, action, parent, error);
    g_object_unref(operation);
    return result;
}

static void on_print_operation_draw_page(GtkPrintOperation *, GtkPrintContext *context, gint,
                                         gpointer model)
{
    cairo_t *cr = gtk_print_context_get_cairo_context(context);
    // A layout from the print context measures text at the printer's resolution; the cairo context
    // belongs to the print context and is not destroyed here.
    PangoLayout *layout = gtk_print_context_create_pango_layout(context);
    draw_month_page((CalendarModel *)model, cr, layout, gtk_print_context_get_width(context),
                    gtk_print_context_get_height(context));
    g_object_unref(layout);
}
