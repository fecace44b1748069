#include "app/ui/calendar_view.h"

#include <algorithm>
#include <libintl.h>
#include <math.h>
#include <string.h>
#include <time.h>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/garden_sky.h"
#include "app/ui/moon_glyphs.h"

int week_start = 0;
DayCell day_cells[MAX_MONTH_DAYS] = {};

const GdkColor rating_colours[RATING_COLOUR_COUNT] = {
    {0, 0xFFFF, 0x0000, 0x0000}, {0, 0xFFFF, 0x6E6E, 0x0000}, {0, 0xFFFF, 0x9696, 0x0000},
    {0, 0xFFFF, 0xC8C8, 0x0000}, {0, 0xFFFF, 0xFFFF, 0x0000}, {0, 0xE1E1, 0xFFFF, 0x0000},
    {0, 0xB4B4, 0xFFFF, 0x0000}, {0, 0x7878, 0xFFFF, 0x0000}, {0, 0x0000, 0xFFFF, 0x0000},
};
static const GdkColor SUNDAY_RED = {0, 0xFFFF, 0x0000, 0x0000};
static const GdkColor BLACK = {0, 0x0000, 0x0000, 0x0000};

static const char WEEK_START_KEY[] = "calendar:week_start:0";
static const size_t WEEK_START_PREFIX_CHARS = 20; // "calendar:week_start:"
static const size_t WEEKDAY_NAME_MAX_CHARS = 29;
// The last column's paint also covers what the integer column width leaves at the right edge.
static const int LAST_COLUMN_SLACK_PX = 6;
static const int LEGEND_LAST_SEGMENT_SLACK_PX = 9;
static const int HEADER_TOP_PX = 2;
// Room around a day number or weekday name inside its cell.
static const int CELL_PAD_X_PX = 4;
static const int CELL_PAD_Y_PX = 2;
static const int MAX_ROWS = 6;

int rating_colour_index(int rating)
{
    return std::clamp(rating, -4, 4) + 4;
}

void determine_week_start(void)
{
    // GTK's own catalog says which weekday a locale's calendars begin with.
    textdomain("gtk20");
    char *translated = g_strdup(gettext(WEEK_START_KEY));
    textdomain("gardora");

    bool well_formed = strncmp(translated, WEEK_START_KEY, WEEK_START_PREFIX_CHARS) == 0 &&
                       translated[WEEK_START_PREFIX_CHARS] >= '0' &&
                       translated[WEEK_START_PREFIX_CHARS] <= '6';
    if (well_formed) {
        week_start = translated[WEEK_START_PREFIX_CHARS] - '0';
    } else {
        g_log(NULL, G_LOG_LEVEL_WARNING,
              "Whoever translated calendar:week_start:0 did so wrongly.\n");
        week_start = 0;
    }
    g_free(translated);
}

char *weekday_abbreviation(int weekday)
{
    struct tm tm_value;
    memset(&tm_value, 0, sizeof tm_value);
    tm_value.tm_wday = weekday;
    char buffer[WEEKDAY_NAME_MAX_CHARS + 1];
    if (strftime(buffer, sizeof buffer, "%a", &tm_value) == 0)
        buffer[0] = '\0';
    char *utf8 = g_locale_to_utf8(buffer, -1, NULL, NULL, NULL);
    return utf8 ? utf8 : g_utf8_make_valid(buffer, -1);
}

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

// Paints the stretches of day d that the rated periods from *p on cover, left to right, and
// leaves *p on the period that runs into the next day. Parts no period covers stay unpainted.
static void paint_day(GdkDrawable *window, GdkGC *gc, int d, int column, int colw, int y, int rowH,
                      int *p)
{
    while (*p < rated_period_count && rated_periods[*p].start < d) {
        const RatedPeriod &period = rated_periods[*p];
        double s = std::max((double)(d - 1), period.start);
        double e = std::min(period.end, (double)d);
        if (e > s) {
            double width = (e - s) * colw;
            if (column == 6)
                width += LAST_COLUMN_SLACK_PX;
            gdk_gc_set_rgb_fg_color(gc, &rating_colours[rating_colour_index(period.rating)]);
            gdk_draw_rectangle(window, gc, TRUE, (int)ceil((column + s - (d - 1)) * colw), y,
                               (int)ceil(width), rowH);
        }
        if (period.end >= d)
            return; // day d is finished; the period goes on into the next day
        (*p)++;
    }
}

// The day numbers' font: the widget's own, larger in large cells. Set with the layout.
static PangoFontDescription *number_font = NULL;
MonthLayout shown_layout = {};
DayGlyphLayout (&day_glyphs)[MONTH_LAYOUT_DAYS] = shown_layout.glyphs;

// What the shown layout was computed for; any difference computes it again.
struct LayoutKey {
    int width, height, month, year, week_start, today;
    bool marks;
    const RatedPeriod *periods;
    int period_count;
    double month_start;
    bool operator==(const LayoutKey &o) const
    {
        return width == o.width && height == o.height && month == o.month && year == o.year &&
               week_start == o.week_start && today == o.today && marks == o.marks &&
               periods == o.periods && period_count == o.period_count &&
               month_start == o.month_start;
    }
};
static LayoutKey shown_key = {};
static bool layout_stale = true;

void invalidate_calendar_layout(void)
{
    layout_stale = true;
}

static int today_in_month(const MonthTable &table)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    return table.year == today.tm_year + 1900 && table.month == today.tm_mon + 1 ? today.tm_mday
                                                                                 : 0;
}

const MonthLayout &calendar_layout(GtkWidget *area)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    const LayoutKey key = {allocation.width,       allocation.height, month_table.month,
                           month_table.year,       week_start,        today_in_month(month_table),
                           show_rating_marks,      rated_periods,     rated_period_count,
                           month_table.month_start};
    if (!layout_stale && key == shown_key)
        return shown_layout;
    layout_stale = false;
    shown_key = key;

    PangoContext *context = gtk_widget_create_pango_context(area);
    PangoLayout *layout = pango_layout_new(context);
    int hdrH = 0, number_w = 0, number_h = 0;
    pango_layout_set_text(layout, "Sunday", -1);
    pango_layout_get_pixel_size(layout, NULL, &hdrH);
    measure_day_number(layout, &number_w, &number_h);

    MonthLayoutInput in = {&month_table, rated_periods,     rated_period_count,
                           week_start,   (double)key.width, (double)key.height,
                           (double)hdrH, (double)number_w,  (double)number_h,
                           true,         show_rating_marks, key.today,
                           moon_seen_from_south(), &month_almanac};
    // A first pass gives the cells' size, which sets the numbers' size for the second.
    layout_month(in, &shown_layout);
    const double scale =
        day_number_scale(shown_layout.column_w, shown_layout.row_h, number_w, number_h);
    if (number_font)
        pango_font_description_free(number_font);
    number_font = pango_font_description_copy(pango_context_get_font_description(context));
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
        layout_month(in, &shown_layout);
    }
    g_object_unref(layout);
    g_object_unref(context);
    return shown_layout;
}

gboolean draw_calendar(GtkWidget *area, GdkEventExpose *, gpointer)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    const int W = allocation.width;
    GdkWindow *window = gtk_widget_get_window(area);
    const MonthLayout &month = calendar_layout(area);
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

    if (number_font)
        pango_layout_set_font_description(layout, number_font);
    cairo_t *cr = gdk_cairo_create(window);
    int p = 0;
    for (int d = 1; d <= month.days; d++) {
        const CellBox &cell = month.cells[d - 1];
        const int c = cell.column, x = (int)cell.x, y = (int)cell.y;
        // The drawing says where each day lies, for the readout and the tooltips.
        day_cells[d - 1] = {x, y, x + colw, y + rowH};
        paint_day(window, gc, d, c, colw, y, rowH, &p);

        gdk_gc_set_rgb_fg_color(gc, &BLACK);
        gdk_draw_rectangle(window, gc, FALSE, x, y, c == 6 ? W - 6 * colw : colw, rowH);
        char number[4];
        g_snprintf(number, sizeof number, "%d", d);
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

gboolean draw_legend(GtkWidget *area, GdkEventExpose *, gpointer)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    const int W = allocation.width, H = allocation.height;
    const int seg = W / RATING_COLOUR_COUNT;
    GdkWindow *window = gtk_widget_get_window(area);
    GdkGC *gc = gdk_gc_new(window);
    for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
        int width = i == RATING_COLOUR_COUNT - 1 ? seg + LEGEND_LAST_SEGMENT_SLACK_PX : seg;
        gdk_gc_set_rgb_fg_color(gc, &rating_colours[i]);
        gdk_draw_rectangle(window, gc, TRUE, i * seg, 0, width, H);
    }
    gdk_gc_set_rgb_fg_color(gc, &BLACK);
    gdk_draw_rectangle(window, gc, FALSE, 0, 0, W - 1, H - 1);
    g_object_unref(gc);
    if (show_rating_marks) {
        cairo_t *cr = gdk_cairo_create(window);
        draw_legend_marks(cr, 0, 0, seg, H);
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
    g_object_unref(layout);
    g_object_unref(context);
    *width_px = 7 * (text_w + 2 * CELL_PAD_X_PX);
    // As the drawing lays it out: the header band, its line, then the rows.
    *height_px = header_h + 2 + MAX_ROWS * (text_h + 2 * CELL_PAD_Y_PX);
}
