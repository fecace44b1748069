#include "app/ui/year_print.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/report/export_months.h"
#include "app/report/season_export.h"
#include "app/ui/calendar_print.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"

static void on_print_operation_draw_page(GtkPrintOperation *operation, GtkPrintContext *context,
                                         gint page, gpointer data);
static void on_print_operation_request_page_setup(GtkPrintOperation *operation,
                                                  GtkPrintContext *context, gint page,
                                                  GtkPageSetup *setup, gpointer data);

static const double TITLE_PT = 16.0, LEGEND_TEXT_PT = 8.0, GAP_PT = 8.0;

// The class headings of the text report name the marks in the legend.
static const char *const CLASS_NAMES[RATING_CLASS_COUNT] = {
    N_("The Most Favourable periods"), N_("Favourable periods"), N_("Neutral periods"),
    N_("Unsuccessful periods"), N_("The most unsuccessful periods")};

// A paper of paper's size turned on its side: its width the paper's height.
static GtkPaperSize *turned_paper(GtkPaperSize *paper)
{
    return gtk_paper_size_new_custom("gardora-landscape", gtk_paper_size_get_display_name(paper),
                                     gtk_paper_size_get_height(paper, GTK_UNIT_POINTS),
                                     gtk_paper_size_get_width(paper, GTK_UNIT_POINTS),
                                     GTK_UNIT_POINTS);
}

char *year_planner_file_name(const YearData *data)
{
    const ExportSubject subject = export_subject(data->work, data->plant, articles_plant);
    char *span = year_span_text(data->year);
    char *stem = export_file_stem(span, data->work, subject.plant_name);
    char *name = g_strconcat(stem, ".pdf", NULL);
    g_free(stem);
    g_free(span);
    return name;
}

char *year_planner_title(const char *caption, int year)
{
    if (!caption || !*caption)
        return g_strdup_printf("%s %d", _("Year planner"), year);
    return g_strdup_printf("%s %d: %s", _("Year planner"), year, caption);
}

static void set_font(PangoLayout *layout, double size_pt, bool bold)
{
    PangoFontDescription *font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, size_pt * PANGO_SCALE);
    if (bold)
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
}

// Draws text with its top left at (x, y); returns its width and sets its height.
static double show_text(cairo_t *cr, PangoLayout *layout, const char *text, double x, double y,
                        double *height)
{
    pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    if (height)
        *height = (double)h / PANGO_SCALE;
    return (double)w / PANGO_SCALE;
}

static double text_width(PangoLayout *layout, const char *text)
{
    pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return (double)w / PANGO_SCALE;
}

static double text_height(PangoLayout *layout)
{
    pango_layout_set_text(layout, "Ag", -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return (double)h / PANGO_SCALE;
}

// The legend at (x0, y0), W wide, its text size_pt high: the three words over the nine-colour
// bar, then the five marks with their class names, the new and full moon discs and the diamond
// of a Moon event, in rows as wide as W allows. Drawn into cr, or only measured when cr is
// NULL. Returns the legend's height.
static double lay_out_legend(cairo_t *cr, PangoLayout *layout, double x0, double y0, double W,
                             double size_pt, bool colour_blind)
{
    const double mark = size_pt * 0.9, bar = size_pt * 1.25, gap = size_pt * 1.5;
    set_font(layout, size_pt, true);
    const double text_h = text_height(layout);
    const double bar_y = y0 + text_h + 2;
    if (cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        show_text(cr, layout, _("unsuccessful"), x0, y0, NULL);
        const double neutral_w = text_width(layout, _("neutral"));
        show_text(cr, layout, _("neutral"), x0 + (W - neutral_w) / 2, y0, NULL);
        const double favourable_w = text_width(layout, _("favourable"));
        show_text(cr, layout, _("favourable"), x0 + W - favourable_w, y0, NULL);
        const double seg = W / RATING_COLOUR_COUNT;
        const GdkColor *palette = rating_palette(colour_blind);
        for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
            const GdkColor &c = palette[i];
            cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
            cairo_rectangle(cr, x0 + i * seg, bar_y, seg, bar);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.6);
        cairo_rectangle(cr, x0, bar_y, W, bar);
        cairo_stroke(cr);
    }

    set_font(layout, size_pt, false);
    const double row_h = text_height(layout) + 2;
    double x = x0, row_y = bar_y + bar + 4;
    // Each entry is a sign of mark_w and its text; an entry that does not fit opens a row.
    auto entry = [&](double mark_w, const char *text, auto draw_sign) {
        const double entry_w = mark_w + 3 + text_width(layout, text);
        if (x > x0 && x + entry_w > x0 + W) {
            x = x0;
            row_y += row_h;
        }
        if (cr) {
            draw_sign(x, row_y + (row_h - mark) / 2 - 1);
            cairo_set_source_rgb(cr, 0, 0, 0);
            show_text(cr, layout, text, x + mark_w + 3, row_y, NULL);
        }
        x += entry_w + gap;
    };
    for (int k = 0; k < RATING_CLASS_COUNT; k++) {
        const bool doubled = k == RATING_MOST_FAVOURABLE || k == RATING_MOST_UNSUCCESSFUL;
        entry(doubled ? 2 * mark + 1 : mark, _(CLASS_NAMES[k]),
              [&](double mx, double my) { draw_rating_mark(cr, k, mx, my, mark); });
    }
    entry(mark, _("New moon"), [&](double mx, double my) {
        draw_year_moon_disc(cr, PHASE_NEW_MOON, mx + mark / 2, my + mark / 2, mark / 2);
    });
    entry(mark, _("Full moon"), [&](double mx, double my) {
        draw_year_moon_disc(cr, PHASE_FULL_MOON, mx + mark / 2, my + mark / 2, mark / 2);
    });
    entry(mark, _("Perigee, apogee, node or eclipse"),
          [&](double mx, double my) { draw_event_mark(cr, mx, my, mark); });
    return row_y + row_h - y0;
}

double year_legend_height(PangoLayout *layout, double width, double size)
{
    return lay_out_legend(NULL, layout, 0, 0, width, size, false);
}

void draw_year_legend(cairo_t *cr, PangoLayout *layout, double x, double y, double width,
                      double size, bool colour_blind)
{
    lay_out_legend(cr, layout, x, y, width, size, colour_blind);
}

void draw_year_page(cairo_t *cr, PangoLayout *layout, const YearData *data, const char *title,
                    double width_pt, double height_pt)
{
    set_font(layout, TITLE_PT, true);
    cairo_set_source_rgb(cr, 0, 0, 0.67);
    double title_h = 0;
    show_text(cr, layout, title, 0, 0, &title_h);
    const double legend_h = year_legend_height(layout, width_pt, LEGEND_TEXT_PT);
    const double grid_y = title_h + GAP_PT;
    const double grid_h = std::max(0.0, height_pt - grid_y - GAP_PT - legend_h);
    draw_year_months(cr, layout, data, 0, grid_y, width_pt, grid_h, NULL, true);
    draw_year_legend(cr, layout, 0, grid_y + grid_h + GAP_PT, width_pt, LEGEND_TEXT_PT,
                     data->colour_blind);
}

// What the page's drawing needs while the print operation runs.
struct YearPage {
    const YearData *data;
    const char *title;
};

GtkPrintOperationResult print_year_planner(GtkWindow *parent, const YearData *data,
                                           const char *title, const char *export_pdf_path,
                                           GError **error)
{
    YearPage page = {data, title};
    GtkPrintOperation *operation = gtk_print_operation_new();
    gtk_print_operation_set_n_pages(operation, 1);
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    GtkPageSetup *setup = gtk_page_setup_new();
    if (export_pdf_path) {
        // The PDF's pages have the paper's shape and would carry a landscape page turned on
        // an upright sheet; a sheet of the turned paper's size makes it a landscape page.
        GtkPaperSize *paper = gtk_paper_size_new(NULL);
        GtkPaperSize *turned = turned_paper(paper);
        gtk_page_setup_set_paper_size_and_default_margins(setup, turned);
        gtk_paper_size_free(turned);
        gtk_paper_size_free(paper);
    } else {
        gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
        // Printing to a file proposes the planner's name in the documents folder.
        char *name = year_planner_file_name(data);
        GtkPrintSettings *settings = print_to_file_settings(name);
        gtk_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        g_free(name);
        g_signal_connect(operation, "request-page-setup",
                         G_CALLBACK(on_print_operation_request_page_setup), NULL);
    }
    gtk_print_operation_set_default_page_setup(operation, setup);
    g_object_unref(setup);
    char *job = g_strdup_printf("%s (%s %d)", _("Gardora"), _("Year planner"), data->year);
    gtk_print_operation_set_job_name(operation, job);
    g_free(job);
    g_signal_connect(operation, "draw-page", G_CALLBACK(on_print_operation_draw_page), &page);
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    if (export_pdf_path) {
        gtk_print_operation_set_export_filename(operation, export_pdf_path);
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    }
    GtkPrintOperationResult result = gtk_print_operation_run(operation, action, parent, error);
    g_object_unref(operation);
    return result;
}

// A PDF (printing to a file) takes the page's shape from its paper: the turned paper upright
// makes the page itself landscape instead of an upright page with the planner turned inside.
static void on_print_operation_request_page_setup(GtkPrintOperation *, GtkPrintContext *context,
                                                  gint, GtkPageSetup *setup, gpointer)
{
    cairo_surface_t *target = cairo_get_target(gtk_print_context_get_cairo_context(context));
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_PDF ||
        gtk_page_setup_get_orientation(setup) != GTK_PAGE_ORIENTATION_LANDSCAPE)
        return;
    GtkPaperSize *turned = turned_paper(gtk_page_setup_get_paper_size(setup));
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup, turned);
    gtk_paper_size_free(turned);
}

static void on_print_operation_draw_page(GtkPrintOperation *, GtkPrintContext *context, gint,
                                         gpointer data)
{
    cairo_t *cr = gtk_print_context_get_cairo_context(context);
    PangoLayout *layout = gtk_print_context_create_pango_layout(context);
    const YearPage *page = (const YearPage *)data;
    draw_year_page(cr, layout, page->data, page->title, gtk_print_context_get_width(context),
                   gtk_print_context_get_height(context));
    g_object_unref(layout);
}
