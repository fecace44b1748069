#include "app/ui/year_print.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"

static void on_print_operation_draw_page(GtkPrintOperation *operation, GtkPrintContext *context,
                                         gint page, gpointer data);

static const double TITLE_PT = 16.0, LEGEND_TEXT_PT = 8.0, GAP_PT = 8.0, LEGEND_BAR_PT = 10.0;
static const double MARK_PT = 7.0;

// The class headings of the text report name the marks in the legend.
static const char *const CLASS_NAMES[RATING_CLASS_COUNT] = {
    N_("The Most Favourable periods"), N_("Favourable periods"), N_("Neutral periods"),
    N_("Unsuccessful periods"), N_("The most unsuccessful periods")};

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

static double text_height(PangoLayout *layout)
{
    pango_layout_set_text(layout, "Ag", -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return (double)h / PANGO_SCALE;
}

// The legend's height for a page width_pt wide.
static double legend_height(PangoLayout *layout)
{
    set_font(layout, LEGEND_TEXT_PT, false);
    return 2 * text_height(layout) + LEGEND_BAR_PT + 6;
}

// The three words over the nine-colour bar, then the five marks with their class names and the
// new and full moon discs.
static void draw_legend(cairo_t *cr, PangoLayout *layout, double x0, double y0, double W)
{
    set_font(layout, LEGEND_TEXT_PT, true);
    cairo_set_source_rgb(cr, 0, 0, 0);
    double text_h = 0;
    show_text(cr, layout, _("unsuccessful"), x0, y0, &text_h);
    pango_layout_set_text(layout, _("neutral"), -1);
    int tw = 0, th = 0;
    pango_layout_get_size(layout, &tw, &th);
    show_text(cr, layout, _("neutral"), x0 + (W - (double)tw / PANGO_SCALE) / 2, y0, NULL);
    pango_layout_set_text(layout, _("favourable"), -1);
    pango_layout_get_size(layout, &tw, &th);
    show_text(cr, layout, _("favourable"), x0 + W - (double)tw / PANGO_SCALE, y0, NULL);
    const double bar_y = y0 + text_h + 2;
    const double seg = W / RATING_COLOUR_COUNT;
    for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
        const GdkColor &c = rating_colours[i];
        cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
        cairo_rectangle(cr, x0 + i * seg, bar_y, seg, LEGEND_BAR_PT);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.6);
    cairo_rectangle(cr, x0, bar_y, W, LEGEND_BAR_PT);
    cairo_stroke(cr);

    set_font(layout, LEGEND_TEXT_PT, false);
    const double row_y = bar_y + LEGEND_BAR_PT + 4;
    double x = x0;
    for (int k = 0; k < RATING_CLASS_COUNT; k++) {
        const double mark_w = k == RATING_MOST_FAVOURABLE || k == RATING_MOST_UNSUCCESSFUL
                                  ? 2 * MARK_PT + 1
                                  : MARK_PT;
        draw_rating_mark(cr, k, x, row_y + 1, MARK_PT);
        cairo_set_source_rgb(cr, 0, 0, 0);
        x += mark_w + 3;
        x += show_text(cr, layout, _(CLASS_NAMES[k]), x, row_y, NULL) + 12;
    }
    const char *moons[2] = {_("New moon"), _("Full moon")};
    for (int k = 0; k < 2; k++) {
        const double r = MARK_PT / 2;
        cairo_new_path(cr);
        cairo_arc(cr, x + r, row_y + 1 + r, r, 0, 2 * G_PI);
        cairo_set_source_rgb(cr, k == 0 ? 0 : 1, k == 0 ? 0 : 1, k == 0 ? 0 : 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
        x += 2 * r + 3;
        x += show_text(cr, layout, moons[k], x, row_y, NULL) + 12;
    }
}

void draw_year_page(cairo_t *cr, PangoLayout *layout, const YearData *data, const char *title,
                    double width_pt, double height_pt)
{
    set_font(layout, TITLE_PT, true);
    cairo_set_source_rgb(cr, 0, 0, 0.67);
    double title_h = 0;
    show_text(cr, layout, title, 0, 0, &title_h);
    const double legend_h = legend_height(layout);
    const double grid_y = title_h + GAP_PT;
    const double grid_h = std::max(0.0, height_pt - grid_y - GAP_PT - legend_h);
    draw_year_months(cr, layout, data, 0, grid_y, width_pt, grid_h, NULL);
    draw_legend(cr, layout, 0, grid_y + grid_h + GAP_PT, width_pt);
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
        GtkPaperSize *turned = gtk_paper_size_new_custom(
            "gardora-landscape", gtk_paper_size_get_display_name(paper),
            gtk_paper_size_get_height(paper, GTK_UNIT_POINTS),
            gtk_paper_size_get_width(paper, GTK_UNIT_POINTS), GTK_UNIT_POINTS);
        gtk_page_setup_set_paper_size_and_default_margins(setup, turned);
        gtk_paper_size_free(turned);
        gtk_paper_size_free(paper);
    } else {
        gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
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
