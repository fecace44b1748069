#include "app/ui/calendar_view.h"

#include <algorithm>
#include <libintl.h>
#include <math.h>
#include <string.h>
#include <time.h>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/calendar_accessible.h"
#include "app/ui/date_formats.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"

static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *event, gpointer view);
static gboolean on_legend_area_expose_event(GtkWidget *area, GdkEventExpose *event, gpointer view);
static void on_area_style_set(GtkWidget *area, GtkStyle *previous, gpointer view);
static void on_area_destroy(GtkWidget *area, gpointer view);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer view);
static const GdkColor SUNDAY_RED = {0, 0xFFFF, 0x0000, 0x0000};
static const GdkColor BLACK = {0, 0x0000, 0x0000, 0x0000};

// The last column's paint also covers what the integer column width leaves at the right edge.
static const int LAST_COLUMN_SLACK_PX = 6;
static const int LEGEND_LAST_SEGMENT_SLACK_PX = 9;
static const int HEADER_TOP_PX = 2;
// Room around a day number or weekday name inside its cell.
static const int CELL_PAD_X_PX = 4;
static const int CELL_PAD_Y_PX = 2;
static const int MAX_ROWS = 6;

// Draws text centred across the cell; with cell_h negative its top stands at y, else it is
// centred vertically in the cell too (a row squeezed to no height still centres on its top).
// Divisions truncate, so text wider than its cell starts left of it.
static void draw_text(GdkDrawable *window, GdkGC *gc, PangoLayout *layout, const char *text,
                      const GdkColor *colour, int cell_x, int cell_w, int y, int cell_h)
{
    int tw = 0, th = 0;
    pango_layout_set_text(layout, text, -1);
    pango_layout_get_pixel_size(layout, &tw, &th);
    if (cell_h >= 0)
        y += (cell_h - th) / 2;
    gdk_gc_set_rgb_fg_color(gc, colour);
    gdk_draw_layout(window, gc, cell_x + (cell_w - tw) / 2, y, layout);
}

// Draws text in black with its box's top left at (x, y).
static void draw_text_at(cairo_t *cr, PangoLayout *layout, const char *text, double x, double y)
{
    pango_layout_set_text(layout, text, -1);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// Paints the stretches of day d that the rated periods from *p on cover, left to right, and
// leaves *p on the period that runs into the next day. Parts no period covers stay unpainted.
static void paint_day(GdkDrawable *window, GdkGC *gc, const CalendarModel *model, int d, int column,
                      int colw, int y, int rowH, int *p)
{
    const RatedPeriod *rated_periods = model->rated_periods;
    const GdkColor *palette = rating_palette(model->colour_blind_colours);
    while (*p < model->rated_period_count && rated_periods[*p].start < d) {
        const RatedPeriod &period = rated_periods[*p];
        double s = std::max((double)(d - 1), period.start);
        double e = std::min(period.end, (double)d);
        if (e > s) {
            double width = (e - s) * colw;
            if (column == 6)
                width += LAST_COLUMN_SLACK_PX;
            gdk_gc_set_rgb_fg_color(gc, &palette[rating_colour_index(period.rating)]);
            gdk_draw_rectangle(window, gc, TRUE, (int)ceil((column + s - (d - 1)) * colw), y,
                               (int)ceil(width), rowH);
        }
        if (period.end >= d)
            return; // day d is finished; the period goes on into the next day
        (*p)++;
    }
}

// The selected day's frame: black dashes on white inside today's blue frame, so that it shows
// on every rating colour and never looks like today's; solid while the calendar has the focus.
static void draw_selection_frame(cairo_t *cr, const CellBox &cell, bool focused)
{
    const double inset = 5.5;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, cell.x + inset, cell.y + inset, cell.w - 2 * inset, cell.h - 2 * inset);
    cairo_set_line_width(cr, 3.0);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_stroke_preserve(cr);
    const double dash[] = {4.0, 2.0};
    cairo_set_dash(cr, dash, focused ? 0 : 2, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

CalendarView *build_calendar_view(CalendarModel *model)
{
    CalendarView *view = g_new0(CalendarView, 1);
    view->model = model;
    view->layout_stale = true;
    view->area = calendar_area_new(model);
    g_signal_connect(view->area, "expose_event", G_CALLBACK(on_area_expose_event), view);
    // Another font measures the day numbers afresh.
    g_signal_connect(view->area, "style-set", G_CALLBACK(on_area_style_set), view);
    g_signal_connect(view->area, "destroy", G_CALLBACK(on_area_destroy), view);
    view->legend_area = gtk_drawing_area_new();
    g_signal_connect(view->legend_area, "expose_event", G_CALLBACK(on_legend_area_expose_event),
                     view);
    add_model_listener(model, on_model_changed, view);
    return view;
}

static void on_model_changed(CalendarModel *, unsigned changes, gpointer data)
{
    CalendarView *view = (CalendarView *)data;
    if (changes & (MODEL_MONTH | MODEL_CHOICES | MODEL_MARKS | MODEL_LOCATION)) {
        view->layout_stale = true;
        gtk_widget_queue_draw(view->area);
    }
    // The palette changes no cell's place: the layout stays.
    if (changes & (MODEL_SELECTION | MODEL_COLOURS))
        gtk_widget_queue_draw(view->area);
    if (changes & (MODEL_MARKS | MODEL_COLOURS))
        gtk_widget_queue_draw(view->legend_area);
}

static void on_area_style_set(GtkWidget *, GtkStyle *, gpointer view)
{
    ((CalendarView *)view)->layout_stale = true;
}

static void on_area_destroy(GtkWidget *, gpointer data)
{
    CalendarView *view = (CalendarView *)data;
    remove_model_listener(view->model, on_model_changed, view);
    if (view->number_font)
        pango_font_description_free(view->number_font);
    g_free(view);
}

const MonthLayout &calendar_layout(CalendarView *view)
{
    CalendarModel *model = view->model;
    GtkWidget *area = view->area;
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    const int today = today_in_month(model->month_table);
    const CalendarLayoutKey key = {
        allocation.width,         allocation.height,         model->month_table.month,
        model->month_table.year,  model->week_start,         today,
        model->show_rating_marks, model->rated_period_count, model->month_table.month_start};
    if (!view->layout_stale && key == view->layout_key)
        return view->layout;
    view->layout_stale = false;
    view->layout_key = key;
    MonthLayout &shown_layout = view->layout;

    PangoContext *context = gtk_widget_create_pango_context(area);
    PangoLayout *layout = pango_layout_new(context);
    int hdrH = 0, number_w = 0, number_h = 0;
    pango_layout_set_text(layout, "Sunday", -1);
    pango_layout_get_pixel_size(layout, NULL, &hdrH);
    measure_day_number(layout, &number_w, &number_h);
    // The glyphs' least size follows the user's font, not the numbers' larger one.
    const double x_height = font_x_height(layout);

    MonthLayoutInput in = {&model->month_table,
                           model->rated_periods,
                           model->rated_period_count,
                           model->week_start,
                           (double)allocation.width,
                           (double)allocation.height,
                           (double)hdrH,
                           (double)number_w,
                           (double)number_h,
                           true,
                           model->show_rating_marks,
                           today,
                           moon_seen_from_south(model),
                           &model->month_almanac,
                           day_number_ink(layout),
                           x_height};
    // A first pass gives the cells' size, which sets the numbers' size for the second.
    layout_month(in, &shown_layout);
    const double scale =
        day_number_scale(shown_layout.column_w, shown_layout.row_h, number_w, number_h);
    if (view->number_font)
        pango_font_description_free(view->number_font);
    PangoFontDescription *number_font =
        pango_font_description_copy(pango_context_get_font_description(context));
    view->number_font = number_font;
    if (scale > 1.0) {
        const int size = pango_font_description_get_size(number_font);
        if (pango_font_description_get_size_is_absolute(number_font))
            pango_font_description_set_absolute_size(number_font, size * scale);
        else
            pango_font_description_set_size(number_font, (gint)(size * scale));
        pango_layout_set_font_description(layout, number_font);
        measure_day_number(layout, &number_w, &number_h);
        in.number_w = number_w;
        in.number_h = number_h;
        in.number_ink = day_number_ink(layout);
        layout_month(in, &shown_layout);
    }
    g_object_unref(layout);
    g_object_unref(context);
    return shown_layout;
}

static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *, gpointer data)
{
    CalendarView *view = (CalendarView *)data;
    CalendarModel *model = view->model;
    const int week_start = model->week_start;
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    const int W = allocation.width;
    GdkWindow *window = gtk_widget_get_window(area);
    const MonthLayout &month = calendar_layout(view);
    const int colw = (int)month.column_w, rowH = (int)month.row_h;

    GdkGC *gc = gdk_gc_new(window);
    gdk_gc_set_line_attributes(gc, 1, GDK_LINE_SOLID, GDK_CAP_ROUND, GDK_JOIN_ROUND);
    PangoContext *context = gtk_widget_create_pango_context(area);
    PangoLayout *layout = pango_layout_new(context);

    for (int k = 0; k < 7; k++) {
        int weekday = (week_start + k) % 7;
        char *name = weekday_abbreviation(weekday);
        draw_text(window, gc, layout, name, weekday == 0 ? &SUNDAY_RED : &BLACK, k * colw, colw,
                  HEADER_TOP_PX, -1);
        g_free(name);
    }

    // The grid ends exactly at the bottom edge; the header band takes what is left above it.
    gdk_gc_set_rgb_fg_color(gc, &BLACK);
    gdk_draw_line(window, gc, 0, (int)month.grid_top, W - 1, (int)month.grid_top);

    if (view->number_font)
        pango_layout_set_font_description(layout, view->number_font);
    cairo_t *cr = gdk_cairo_create(window);
    int p = 0;
    for (int d = 1; d <= month.days; d++) {
        const CellBox &cell = month.cells[d - 1];
        const int c = cell.column, x = (int)cell.x, y = (int)cell.y;
        // The drawing says where each day lies, for the readout and the tooltips.
        model->day_cells[d - 1] = {x, y, x + colw, y + rowH};
        paint_day(window, gc, model, d, c, colw, y, rowH, &p);

        gdk_gc_set_rgb_fg_color(gc, &BLACK);
        gdk_draw_rectangle(window, gc, FALSE, x, y, c == 6 ? W - 6 * colw : colw, rowH);
        // The frames first: in a small cell the number and the glyphs come close to the outline.
        if (d == model->selected_day)
            draw_selection_frame(cr, cell, gtk_widget_has_focus(area));
        draw_today_frame(cr, month, d);
        char number[4];
        g_snprintf(number, sizeof number, "%d", d);
        const DayGlyphLayout &glyphs = month.glyphs[d - 1];
        if (glyphs.number_in_corner)
            draw_text_at(cr, layout, number, glyphs.number_x, glyphs.number_y);
        else
            draw_text(window, gc, layout, number, &BLACK, x, colw, y, rowH);
        draw_day_glyphs(cr, month, d, true);
    }
    cairo_destroy(cr);

    gdk_gc_set_rgb_fg_color(gc, &BLACK);
    gdk_draw_rectangle(window, gc, FALSE, 0, 0, W - 1, allocation.height - 1);

    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(gc);
    return TRUE;
}

static gboolean on_legend_area_expose_event(GtkWidget *area, GdkEventExpose *, gpointer data)
{
    const CalendarView *view = (const CalendarView *)data;
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    const int W = allocation.width, H = allocation.height;
    const int seg = W / RATING_COLOUR_COUNT;
    GdkWindow *window = gtk_widget_get_window(area);
    GdkGC *gc = gdk_gc_new(window);
    const GdkColor *palette = rating_palette(view->model->colour_blind_colours);
    for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
        int width = i == RATING_COLOUR_COUNT - 1 ? seg + LEGEND_LAST_SEGMENT_SLACK_PX : seg;
        gdk_gc_set_rgb_fg_color(gc, &palette[i]);
        gdk_draw_rectangle(window, gc, TRUE, i * seg, 0, width, H);
    }
    gdk_gc_set_rgb_fg_color(gc, &BLACK);
    gdk_draw_rectangle(window, gc, FALSE, 0, 0, W - 1, H - 1);
    g_object_unref(gc);
    if (view->model->show_rating_marks) {
        cairo_t *cr = gdk_cairo_create(window);
        draw_legend_marks(cr, 0, 0, seg, H, false);
        cairo_destroy(cr);
    }
    return TRUE;
}

void calendar_minimum_size(GtkWidget *area, int *width_px, int *height_px)
{
    PangoContext *context = gtk_widget_create_pango_context(area);
    PangoLayout *layout = pango_layout_new(context);
    int text_w = 0, text_h = 0, w = 0, h = 0;
    for (int weekday = 0; weekday < 7; weekday++) {
        char *name = weekday_abbreviation(weekday);
        pango_layout_set_text(layout, name, -1);
        pango_layout_get_pixel_size(layout, &w, &h);
        text_w = std::max(text_w, w);
        g_free(name);
    }
    int header_h = 0;
    pango_layout_set_text(layout, "Sunday", -1);
    pango_layout_get_pixel_size(layout, NULL, &header_h);
    for (const char *number : {"28", "30", "31"}) {
        pango_layout_set_text(layout, number, -1);
        pango_layout_get_pixel_size(layout, &w, &h);
        text_w = std::max(text_w, w);
        text_h = std::max(text_h, h);
    }
    // Room for every glyph of a day beside its number, at their least sizes.
    double full_w = 0.0, full_h = 0.0;
    smallest_full_cell(day_number_ink(layout), font_x_height(layout), &full_w, &full_h);
    g_object_unref(layout);
    g_object_unref(context);
    const int cell_w = std::max(text_w + 2 * CELL_PAD_X_PX, (int)ceil(full_w));
    const int cell_h = std::max(text_h + 2 * CELL_PAD_Y_PX, (int)ceil(full_h));
    *width_px = 7 * cell_w;
    // As the drawing lays it out: the header band, its line, then the rows.
    *height_px = header_h + 2 + MAX_ROWS * cell_h;
}
