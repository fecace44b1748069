#include "app/ui/year_view.h"

#include <pango/pangocairo.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "app/moon/day_rating.h"
#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/report/export_months.h"
#include "app/ui/cairo_text.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_moon.h"
#include "app/ui/main_content.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/selection.h"
#include "app/ui/subtab_plant.h"
#include "app/ui/year_print.h"

YearView *year_view = NULL;

static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *event, gpointer data);
static gboolean on_area_button_press_event(GtkWidget *area, GdkEventButton *event, gpointer data);
static void on_print_button_clicked(GtkButton *button, gpointer data);
static void on_close_button_clicked(GtkButton *button, gpointer data);
static void on_window_destroy(GtkWidget *window, gpointer data);
static void on_main_choice_changed(GObject *object, gpointer data);

// Eight rows of one height make a month: its name, the weekday names and six weeks.
static const int MONTH_ROWS = 8;
static const double INK_GREY = 0.35;
// Below these cell heights the disc and the mark no longer read and are left out.
static const double MIN_DISC_ROW = 10.0, MIN_MARK_ROW = 18.0;

void compute_year_data(int year, int work, int plant, YearData *out)
{
    memset(out, 0, sizeof *out);
    out->year = year;
    ExportSubject subject = export_subject(work, plant, articles_plant);
    ExportMonth *months = compute_export_months(1, year, YEAR_MONTHS, &subject, articles_plant);
    for (int m = 0; m < YEAR_MONTHS; m++) {
        const ExportMonth &month = months[m];
        const int n = std::clamp(month.table.days_in_month, 0, (int)YEAR_MONTH_DAYS);
        out->days_in_month[m] = n;
        if (g_date_valid_dmy(1, (GDateMonth)(m + 1), (GDateYear)year)) {
            GDate *first = g_date_new_dmy(1, (GDateMonth)(m + 1), (GDateYear)year);
            const int wd = g_date_get_weekday(first) % 7; // Sunday 0
            g_date_free(first);
            out->first_column[m] = ((wd - week_start) % 7 + 7) % 7;
        }
        for (int d = 1; d <= n; d++) {
            YearDay &day = out->days[m][d - 1];
            day.rated = day_daytime_rating(month.periods, month.period_count, d, &day.rating);
            int kind = 0;
            double at_frac = 0.0;
            day.moon_event = day_phase_event(&month.table, d, &kind, &at_frac) ? kind : -1;
        }
    }
    free_export_months(months, YEAR_MONTHS);
}

static void set_font_px(PangoLayout *layout, double size, bool bold)
{
    PangoFontDescription *font = pango_font_description_from_string("Sans");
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
    char *name = date ? g_date_time_format(date, "%OB") : NULL;
    if (date)
        g_date_time_unref(date);
    return name ? name : g_strdup_printf("%d", month_index + 1);
}

// A dark disc for a new moon, a light one with a dark rim for a full moon.
static void draw_moon_disc(cairo_t *cr, int moon_event, double cx, double cy, double r)
{
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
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

static bool is_today(int year, int month_index, int day)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    return year == today.tm_year + 1900 && month_index == today.tm_mon && day == today.tm_mday;
}

static void draw_one_month(cairo_t *cr, PangoLayout *layout, const YearData *data, int m,
                           double mx, double my, double month_w, double month_h,
                           YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS])
{
    const double row_h = month_h / MONTH_ROWS, cell_w = month_w / 7.0;
    set_font_px(layout, std::min(row_h * 0.7, month_w / 9.0), true);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char *name = month_name(m, data->year);
    show_centred(cr, layout, name, mx, my, month_w, row_h);
    g_free(name);

    const double text_px = std::min(row_h * 0.55, cell_w * 0.45);
    set_font_px(layout, text_px, false);
    for (int k = 0; k < 7; k++) {
        const int weekday = (week_start + k) % 7;
        char *abbreviation = weekday_abbreviation(weekday);
        // Two letters are enough to tell the days apart in a small month.
        char *shown = g_utf8_substring(abbreviation, 0, 2);
        cairo_set_source_rgb(cr, weekday == 0 ? 1 : 0, 0, 0);
        show_centred(cr, layout, shown, mx + k * cell_w, my + row_h, cell_w, row_h);
        g_free(shown);
        g_free(abbreviation);
    }

    const double line_w = std::max(0.3, std::min(1.0, row_h / 20.0));
    for (int d = 1; d <= data->days_in_month[m]; d++) {
        const YearDay &day = data->days[m][d - 1];
        const int position = data->first_column[m] + d - 1;
        const double cx = mx + (position % 7) * cell_w;
        const double cy = my + (2 + position / 7) * row_h;
        if (day.rated) {
            set_colour(cr, rating_colours[rating_colour_index(day.rating)]);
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
        if (day.moon_event >= 0 && row_h >= MIN_DISC_ROW) {
            const double r = row_h * 0.14;
            draw_moon_disc(cr, day.moon_event, cx + cell_w - r - 2.0, cy + r + 2.0, r);
        }
        if (show_rating_marks && day.rated && row_h >= MIN_MARK_ROW && cell_w >= MIN_MARK_ROW)
            draw_rating_mark(cr, rating_class(day.rating), cx + 2.0, cy + 2.0, row_h * 0.2);
        if (cells)
            cells[m][d - 1] = {cx, cy, cx + cell_w, cy + row_h};
    }
}

void draw_year_months(cairo_t *cr, PangoLayout *layout, const YearData *data, double x, double y,
                      double w, double h, YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS])
{
    if (cells)
        memset(cells, 0, sizeof(YearCell) * YEAR_MONTHS * YEAR_MONTH_DAYS);
    const bool wide = w >= h;
    const int columns = wide ? 4 : 3, rows = wide ? 3 : 4;
    const double gap = std::max(2.0, std::min(w, h) * 0.02);
    const double month_w = (w - gap * (columns - 1)) / columns;
    const double month_h = (h - gap * (rows - 1)) / rows;
    if (month_w < 7.0 || month_h < MONTH_ROWS)
        return;
    cairo_save(cr);
    for (int m = 0; m < YEAR_MONTHS; m++)
        draw_one_month(cr, layout, data, m, x + (m % columns) * (month_w + gap),
                       y + (m / columns) * (month_h + gap), month_w, month_h, cells);
    cairo_restore(cr);
}

bool year_cell_at(const YearCell cells[YEAR_MONTHS][YEAR_MONTH_DAYS], double x, double y,
                  int *month_index, int *day)
{
    for (int m = 0; m < YEAR_MONTHS; m++) {
        for (int d = 0; d < YEAR_MONTH_DAYS; d++) {
            const YearCell &c = cells[m][d];
            if (c.x1 > c.x0 && x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) {
                *month_index = m;
                *day = d + 1;
                return true;
            }
        }
    }
    return false;
}

// Reads the main window's work, plant and year again and redraws.
static void refresh_year_view(YearView *view)
{
    const int year = year_spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin))
                               : view->data.year;
    compute_year_data(year, current_work, current_plant, &view->data);
    char *title = year_planner_title(year);
    char *markup = g_markup_printf_escaped("<b>%s</b>", title);
    gtk_label_set_markup(GTK_LABEL(view->caption_label), markup);
    g_free(markup);
    g_free(title);
    gtk_widget_queue_draw(view->area);
}

static GtkTreeSelection *plant_selection(void)
{
    return plant_view ? gtk_tree_view_get_selection(GTK_TREE_VIEW(plant_view)) : NULL;
}

YearView *open_year_view(GtkWindow *parent)
{
    if (year_view) {
        gtk_window_present(GTK_WINDOW(year_view->window));
        return year_view;
    }
    YearView *view = g_new0(YearView, 1);
    view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(view->window), _("Year view"));
    gtk_window_set_default_size(GTK_WINDOW(view->window), 960, 640);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(view->window), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(view->window), TRUE);
    }
    GtkWidget *box = gtk_vbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    gtk_container_add(GTK_CONTAINER(view->window), box);
    view->caption_label = gtk_label_new(NULL);
    gtk_box_pack_start(GTK_BOX(box), view->caption_label, FALSE, FALSE, 0);
    view->area = gtk_drawing_area_new();
    gtk_widget_set_size_request(view->area, 480, 320);
    gtk_widget_add_events(view->area, GDK_BUTTON_PRESS_MASK);
    gtk_box_pack_start(GTK_BOX(box), view->area, TRUE, TRUE, 0);
    GtkWidget *buttons = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    view->print_button = gtk_button_new_with_label(_("Print…"));
    view->close_button = gtk_button_new_from_stock(GTK_STOCK_CLOSE);
    gtk_container_add(GTK_CONTAINER(buttons), view->print_button);
    gtk_container_add(GTK_CONTAINER(buttons), view->close_button);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);

    g_signal_connect(view->area, "expose-event", G_CALLBACK(on_area_expose_event), view);
    g_signal_connect(view->area, "button-press-event", G_CALLBACK(on_area_button_press_event),
                     view);
    g_signal_connect(view->print_button, "clicked", G_CALLBACK(on_print_button_clicked), view);
    g_signal_connect(view->close_button, "clicked", G_CALLBACK(on_close_button_clicked), view);
    g_signal_connect(view->window, "destroy", G_CALLBACK(on_window_destroy), view);
    // After the main window's own handlers, which recompute the work and plant first; undone
    // when the year view's window goes.
    const GConnectFlags after = G_CONNECT_AFTER;
    if (work_combo)
        g_signal_connect_object(work_combo, "changed", G_CALLBACK(on_main_choice_changed),
                                view->window, after);
    if (year_spin)
        g_signal_connect_object(year_spin, "value-changed", G_CALLBACK(on_main_choice_changed),
                                view->window, after);
    if (GtkTreeSelection *selection = plant_selection())
        g_signal_connect_object(selection, "changed", G_CALLBACK(on_main_choice_changed),
                                view->window, after);

    year_view = view;
    refresh_year_view(view);
    gtk_widget_show_all(view->window);
    return view;
}

static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *, gpointer data)
{
    YearView *view = (YearView *)data;
    cairo_t *cr = gdk_cairo_create(area->window);
    PangoLayout *layout = pango_cairo_create_layout(cr);
    const double w = area->allocation.width, h = area->allocation.height;
    draw_year_months(cr, layout, &view->data, 0, 0, w, h, view->cells);
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    const int m = today.tm_mon, d = today.tm_mday;
    if (is_today(view->data.year, m, d) && view->cells[m][d - 1].x1 > 0) {
        const YearCell &c = view->cells[m][d - 1];
        cairo_set_source_rgb(cr, 0, 0, 0.8);
        cairo_set_line_width(cr, 2.0);
        cairo_rectangle(cr, c.x0 + 1, c.y0 + 1, c.x1 - c.x0 - 2, c.y1 - c.y0 - 2);
        cairo_stroke(cr);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    return TRUE;
}

static gboolean on_area_button_press_event(GtkWidget *, GdkEventButton *event, gpointer data)
{
    YearView *view = (YearView *)data;
    int month_index = 0, day = 0;
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 ||
        !year_cell_at(view->cells, event->x, event->y, &month_index, &day))
        return FALSE;
    show_month(month_index, view->data.year);
    GtkWidget *main = calendar_area ? gtk_widget_get_toplevel(calendar_area) : NULL;
    if (main && gtk_widget_is_toplevel(main))
        gtk_window_present(GTK_WINDOW(main));
    return TRUE;
}

static void on_print_button_clicked(GtkButton *, gpointer data)
{
    YearView *view = (YearView *)data;
    GError *error = NULL;
    if (print_year_planner(GTK_WINDOW(view->window), &view->data, NULL, &error) ==
            GTK_PRINT_OPERATION_RESULT_ERROR &&
        error) {
        GtkWidget *dialog = gtk_message_dialog_new(GTK_WINDOW(view->window), GTK_DIALOG_MODAL,
                                                   GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                                   _("Could not print: %s"), error->message);
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
    }
    g_clear_error(&error);
}

static void on_close_button_clicked(GtkButton *, gpointer data)
{
    gtk_widget_destroy(((YearView *)data)->window);
}

static void on_window_destroy(GtkWidget *, gpointer data)
{
    YearView *view = (YearView *)data;
    if (year_view == view)
        year_view = NULL;
    g_free(view);
}

static void on_main_choice_changed(GObject *, gpointer)
{
    if (year_view)
        refresh_year_view(year_view);
}
