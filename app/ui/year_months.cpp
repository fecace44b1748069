/*
 * Computes a whole year of day ratings, moon phase events and almanac marks into a YearData, then
 * draws the twelve months as small calendars in a grid with cairo and Pango. compute_year_data
 * must fill the data before draw_year_months reads it. The grid is four by three when the area is
 * at least as wide as it is high, otherwise three by four, and draw_one_month lays each month out
 * in eight equal rows. While drawing, each day's rectangle can be stored in a cells array, which
 * year_cell_at then searches to map a pointer position back to a month and day.
 */
#include "app/ui/year_months.h"

#include <pango/pangocairo.h>
#include <string.h>

#include <algorithm>

#include "app/moon/day_rating.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/report/export_months.h"
#include "app/ui/cairo_text.h"
#include "app/ui/date_formats.h"
#include "app/ui/day_moon.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"

// Eight rows of one height make a month: its name, the weekday names and six weeks.
static const int MONTH_ROWS = 8;
// The grey level of the cell borders, used for all three channels.
static const double INK_GREY = 0.35;
// Below these cell heights the disc and the mark no longer read and are left out.
static const double MIN_DISC_ROW = 10.0, MIN_MARK_ROW = 18.0;

void compute_year_data(int year, int work, int plant, int week_start, YearData *out)
{
    // Zeroing first leaves unused days, and first_column of a month whose date is invalid, at 0;
    // colour_blind stays false here.
    memset(out, 0, sizeof *out);
    out->year = year;
    out->work = work;
    out->plant = plant;
    out->week_start = week_start;
    out->with_marks = true;
    ExportSubject subject = export_subject(work, plant, articles_plant);
    // Twelve months from January of year; the array is freed at the end of this function.
    ExportMonth *months = compute_export_months(1, year, YEAR_MONTHS, &subject, articles_plant);
    // A negative subject.plant means no plant, so day_summary gets a NULL record.
    const PlantRecord *plant_record =
        subject.plant >= 0 ? &g_array_index(articles_plant, PlantRecord, subject.plant) : NULL;
    for (int m = 0; m < YEAR_MONTHS; m++) {
        const ExportMonth &month = months[m];
        // Clamping keeps the day loop inside the days array even for a bad days_in_month.
        const int n = std::clamp(month.table.days_in_month, 0, (int)YEAR_MONTH_DAYS);
        out->days_in_month[m] = n;
        out->tables[m] = month.table;
        if (g_date_valid_dmy(1, (GDateMonth)(m + 1), (GDateYear)year)) {
            GDate *first = g_date_new_dmy(1, (GDateMonth)(m + 1), (GDateYear)year);
            // GLib numbers Monday 1 to Sunday 7, so % 7 turns Sunday into 0.
            const int wd = g_date_get_weekday(first) % 7; // Sunday 0
            g_date_free(first);
            // The double modulo keeps the column in 0..6 when wd is below week_start: Sunday (0)
            // with a Monday start (1) gives (-1 + 7) % 7 = 6, the last column.
            out->first_column[m] = ((wd - week_start) % 7 + 7) % 7;
        }
        for (int d = 1; d <= n; d++) {
            YearDay &day = out->days[m][d - 1];
            day.rated = day_summary(&month.table, work, plant_record, month.periods,
                                    month.period_count, d, &day.summary);
            int kind = 0;
            double at_frac = 0.0;
            // -1 means no phase event on that day; the event's time of day is not used.
            day.moon_event = day_phase_event(&month.table, d, &kind, &at_frac) ? kind : -1;
            day.event_mark = almanac_day_has_mark(&month.almanac, d);
        }
    }
    free_export_months(months, YEAR_MONTHS);
}

static void set_font_px(PangoLayout *layout, double size, bool bold)
{
    PangoFontDescription *font = pango_font_description_from_string("Sans");
    // The size is in absolute pixels, scaled to Pango units, and never below 1.
    pango_font_description_set_absolute_size(font, std::max(1.0, size) * PANGO_SCALE);
    if (bold)
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
}

// The month's name on its own (nominative), in UTF-8.
static char *month_name(int month_index, int year)
{
    GDateTime *date = g_date_time_new_local(year, month_index + 1, 1, 12, 0, 0);
    // "%OB" gives the stand-alone month name; if the date or the formatting fails, the month's
    // number is shown instead.
    char *name = date ? g_date_time_format(date, "%OB") : NULL;
    if (date)
        g_date_time_unref(date);
    return name ? name : g_strdup_printf("%d", month_index + 1);
}

void draw_year_moon_disc(cairo_t *cr, int moon_event, double cx, double cy, double r)
{
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
    // A new moon is a solid black disc; any other phase is white with a black outline a quarter of
    // the radius wide, at least 0.5.
    if (moon_event == PHASE_NEW_MOON) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, std::max(0.5, r / 4.0));
        cairo_stroke(cr);
    }
}

static void draw_one_month(cairo_t *cr, PangoLayout *layout, const YearData *data, int m, double mx,
                           double my, double month_w, double month_h,
                           YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS], bool on_paper)
{
    // For example a month 160 high and 140 wide gives rows of 20 and cells of 20.
    const double row_h = month_h / MONTH_ROWS, cell_w = month_w / 7.0;
    // The bold name is 70% of a row high but no larger than a ninth of the month's width.
    set_font_px(layout, std::min(row_h * 0.7, month_w / 9.0), true);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char *name = month_name(m, data->year);
    show_centred(cr, layout, name, mx, my, month_w, row_h);
    g_free(name);

    const double text_px = std::min(row_h * 0.55, cell_w * 0.45);
    set_font_px(layout, text_px, false);
    for (int k = 0; k < 7; k++) {
        // Column k shows weekday (week_start + k) % 7; Sunday is drawn in red.
        const int weekday = (data->week_start + k) % 7;
        char *abbreviation = weekday_abbreviation(weekday);
        // Two letters are enough to tell the days apart in a small month.
        char *shown = g_utf8_substring(abbreviation, 0, 2);
        cairo_set_source_rgb(cr, weekday == 0 ? 1 : 0, 0, 0);
        show_centred(cr, layout, shown, mx + k * cell_w, my + row_h, cell_w, row_h);
        g_free(shown);
        g_free(abbreviation);
    }

    // Border width is a twentieth of the row height, kept within 0.3..1.
    const double line_w = std::max(0.3, std::min(1.0, row_h / 20.0));
    const GdkColor *palette = rating_palette(data->colour_blind);
    for (int d = 1; d <= data->days_in_month[m]; d++) {
        const YearDay &day = data->days[m][d - 1];
        // The first two rows hold the name and weekdays, so weeks start at row 2: with
        // first_column 6, day 2 lands at position 7, column 0 of row 3.
        const int position = data->first_column[m] + d - 1;
        const double cx = mx + (position % 7) * cell_w;
        const double cy = my + (2 + position / 7) * row_h;
        if (day.rated) {
            set_colour(cr, palette[rating_colour_index(day.summary.rating)]);
            cairo_rectangle(cr, cx, cy, cell_w, row_h);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, INK_GREY, INK_GREY, INK_GREY);
        cairo_set_line_width(cr, line_w);
        cairo_rectangle(cr, cx, cy, cell_w, row_h);
        cairo_stroke(cr);
        char number[4];
        g_snprintf(number, sizeof number, "%d", d);
        cairo_set_source_rgb(cr, 0, 0, 0);
        show_centred(cr, layout, number, cx, cy, cell_w, row_h);
        // The disc sits in the cell's top-right corner, 2 in from the edges.
        if (day.moon_event >= 0 && row_h >= MIN_DISC_ROW) {
            const double r = row_h * 0.14;
            draw_year_moon_disc(cr, day.moon_event, cx + cell_w - r - 2.0, cy + r + 2.0, r);
        }
        // The event mark goes bottom-right and uses the disc's height limit.
        if (day.event_mark && row_h >= MIN_DISC_ROW) {
            const double size = row_h * 0.22;
            draw_event_mark(cr, cx + cell_w - size - 2.0, cy + row_h - size - 2.0, size);
        }
        // The rating mark goes top-left and needs both the row height and the cell width to reach
        // MIN_MARK_ROW; on paper it is drawn on a halo.
        if (data->with_marks && day.rated && row_h >= MIN_MARK_ROW && cell_w >= MIN_MARK_ROW) {
            const int cls = rating_class(day.summary.rating);
            if (on_paper)
                draw_rating_mark_on_halo(cr, cls, cx + 2.0, cy + 2.0, row_h * 0.2);
            else
                draw_rating_mark(cr, cls, cx + 2.0, cy + 2.0, row_h * 0.2);
        }
        if (cells)
            cells[m][d - 1] = {cx, cy, cx + cell_w, cy + row_h};
    }
}

void draw_year_months(cairo_t *cr, PangoLayout *layout, const YearData *data, double x, double y,
                      double w, double h, YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS],
                      bool on_paper)
{
    // Zeroed entries have x1 equal to x0, so year_cell_at never matches a day that was not drawn.
    if (cells)
        memset(cells, 0, sizeof(YearCell) * YEAR_MONTHS * YEAR_MONTH_DAYS);
    // For example 800 by 600 is wide: 4 columns and 3 rows, gap 12, months 191 wide and 192 high.
    const bool wide = w >= h;
    const int columns = wide ? 4 : 3, rows = wide ? 3 : 4;
    const double gap = std::max(2.0, std::min(w, h) * 0.02);
    const double month_w = (w - gap * (columns - 1)) / columns;
    const double month_h = (h - gap * (rows - 1)) / rows;
    // A month too small for seven columns or eight rows draws nothing, leaving cells all zero.
    if (month_w < 7.0 || month_h < MONTH_ROWS)
        return;
    // Saving and restoring keeps the caller's source colour and line width.
    cairo_save(cr);
    for (int m = 0; m < YEAR_MONTHS; m++)
        draw_one_month(cr, layout, data, m, x + (m % columns) * (month_w + gap),
                       y + (m / columns) * (month_h + gap), month_w, month_h, cells, on_paper);
    cairo_restore(cr);
}

bool year_cell_at(const YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS], double x, double y,
                  int *month_index, int *day)
{
    for (int m = 0; m < YEAR_MONTHS; m++) {
        for (int d = 0; d < YEAR_MONTH_DAYS; d++) {
            const YearCell &c = cells[m][d];
            // Cells are half-open, so a point on a shared edge belongs to the cell to its right or
            // below.
            if (c.x1 > c.x0 && x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) {
                *month_index = m;
                *day = d + 1;
                return true;
            }
        }
    }
    return false;
}
