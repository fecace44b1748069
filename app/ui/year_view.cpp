/*
 * Shows one work and plant's year in its own window, one window per slot, which a second open only
 * raises. open_year_view builds the widgets and fills the view's YearData with compute_year_data;
 * each expose of the drawing area redraws the months and records every day's cell in the view's
 * cells. Clicks and tooltips look days up in those cells, so they find no day until the area has
 * been drawn once. A model listener recomputes or repaints the view, and the window's destroy
 * handler removes that listener, clears the slot and frees the view.
 */
#include "app/ui/year_view.h"

#include <time.h>

#include "app/moon/intl.h"
#include "app/ui/day_almanac.h"
#include "app/ui/day_tooltip.h"
#include "app/ui/year_print.h"

static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *event, gpointer data);
static gboolean on_area_button_press_event(GtkWidget *area, GdkEventButton *event, gpointer data);
static gboolean on_area_query_tooltip(GtkWidget *area, gint x, gint y, gboolean keyboard_mode,
                                      GtkTooltip *tooltip, gpointer data);
static gboolean on_legend_area_expose_event(GtkWidget *area, GdkEventExpose *event, gpointer data);
static void on_print_button_clicked(GtkButton *button, gpointer data);
static void on_close_button_clicked(GtkButton *button, gpointer data);
static void on_window_destroy(GtkWidget *window, gpointer data);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data);

// Checks against the local calendar at the moment of the call; month_index counts from 0, like
// tm_mon.
static bool is_today(int year, int month_index, int day)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    return year == today.tm_year + 1900 && month_index == today.tm_mon && day == today.tm_mday;
}

// The legend's text size on screen, in pixels.
static const double LEGEND_TEXT_PX = 11.0, LEGEND_MIN_WIDTH_PX = 600.0;

// "Most favourable" from "most favourable": the first letter in upper case.
static char *capitalised(const char *text)
{
    // Works on the first character rather than the first byte, so a first letter that takes
    // several UTF-8 bytes is upper-cased whole and the rest is appended unchanged.
    char *first = g_utf8_substring(text, 0, 1);
    char *upper = g_utf8_strup(first, -1);
    char *result = g_strconcat(upper, g_utf8_next_char(text), NULL);
    g_free(upper);
    g_free(first);
    return result;
}

// Builds the tooltip as newline-joined lines: the long date, then the rating line for a rated day,
// the Moon's phase or event line when there is one, then the almanac lines. The caller frees the
// result with g_free.
char *year_day_tooltip_text(const YearData *data, int month_index, int day)
{
    // Days past the month's end give NULL, for example month_index 1 and day 30 in a 28-day
    // February.
    if (month_index < 0 || month_index >= YEAR_MONTHS || day < 1 ||
        day > data->days_in_month[month_index])
        return NULL;
    const YearDay &year_day = data->days[month_index][day - 1];
    const MonthTable *table = &data->tables[month_index];
    GPtrArray *lines = g_ptr_array_new_with_free_func(g_free);
    g_ptr_array_add(lines, day_long_date(data->year, month_index + 1, day));
    if (year_day.rated) {
        const DaySummary &summary = year_day.summary;
        // The day's rating is first reduced to its rating class, and the class's words name the
        // day's colour group.
        char *rating = capitalised(rating_class_words(rating_class(summary.rating)));
        // The class and why: the stretch that decides the day's colour.
        g_ptr_array_add(lines, g_strdup_printf(summary.phase_excluded
                                                   ? _("%s: %s %s, a time this work is never done")
                                                   : _("%s: %s %s covers most of the daytime"),
                                               rating, phase_words(summary.phase_kind),
                                               sign_words(summary.sign_index)));
        g_free(rating);
    }
    char *moon = day_phase_event_line(table, day);
    if (moon)
        g_ptr_array_add(lines, moon);
    day_almanac_lines(table, day, lines);
    // g_strjoinv reads a NULL-terminated array, so the pointer array is terminated before pdata is
    // passed as char **.
    g_ptr_array_add(lines, NULL);
    char *text = g_strjoinv("\n", (char **)lines->pdata);
    // Freeing with TRUE releases every line through the array's g_free function; the joined text
    // is a separate allocation and survives this.
    g_ptr_array_free(lines, TRUE);
    return text;
}

// Reads the model's work, plant and year again and redraws.
static void refresh_year_view(YearView *view)
{
    const CalendarModel *model = view->model;
    // compute_year_data leaves marks on and the usual colours, so the model's two display settings
    // are copied in afterwards.
    compute_year_data(model->year, model->current_work, model->current_plant, model->week_start,
                      &view->data);
    view->data.with_marks = model->show_rating_marks;
    view->data.colour_blind = model->colour_blind_colours;
    char *title = year_planner_title(model->caption, model->year);
    char *markup = g_markup_printf_escaped("<b>%s</b>", title);
    gtk_label_set_markup(GTK_LABEL(view->caption_label), markup);
    g_free(markup);
    g_free(title);
    gtk_widget_queue_draw(view->area);
    gtk_widget_queue_draw(view->legend_area);
}

YearView *open_year_view(GtkWindow *parent, CalendarModel *model, YearView **slot)
{
    // The slot holds at most one view; a second open raises the existing window and returns it
    // unchanged.
    if (*slot) {
        gtk_window_present(GTK_WINDOW((*slot)->window));
        return *slot;
    }
    YearView *view = g_new0(YearView, 1);
    view->model = model;
    view->slot = slot;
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
    gtk_widget_set_has_tooltip(view->area, TRUE);
    view->legend_area = gtk_drawing_area_new();
    // Room for the legend's entries in two rows.
    PangoLayout *measure = gtk_widget_create_pango_layout(view->legend_area, NULL);
    // The legend's height is measured at the minimum width of 600 px, so a wider window leaves it
    // room to spare. The extra 4 px covers the 2 px margin that the legend's expose handler keeps
    // on each side.
    gtk_widget_set_size_request(
        view->legend_area, -1,
        (int)(year_legend_height(measure, LEGEND_MIN_WIDTH_PX, LEGEND_TEXT_PX) + 4));
    g_object_unref(measure);
    gtk_box_pack_start(GTK_BOX(box), view->legend_area, FALSE, FALSE, 0);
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
    g_signal_connect(view->area, "query-tooltip", G_CALLBACK(on_area_query_tooltip), view);
    g_signal_connect(view->legend_area, "expose-event", G_CALLBACK(on_legend_area_expose_event),
                     view);
    g_signal_connect(view->print_button, "clicked", G_CALLBACK(on_print_button_clicked), view);
    g_signal_connect(view->close_button, "clicked", G_CALLBACK(on_close_button_clicked), view);
    g_signal_connect(view->window, "destroy", G_CALLBACK(on_window_destroy), view);
    // The listener must be removed before the view is freed, which on_window_destroy does.
    add_model_listener(model, on_model_changed, view);

    *slot = view;
    refresh_year_view(view);
    gtk_widget_show_all(view->window);
    return view;
}

// Draws into the whole allocation and fills view->cells as it goes; the click and tooltip handlers
// depend on that table.
static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *, gpointer data)
{
    YearView *view = (YearView *)data;
    cairo_t *cr = gdk_cairo_create(area->window);
    PangoLayout *layout = pango_cairo_create_layout(cr);
    const double w = area->allocation.width, h = area->allocation.height;
    draw_year_months(cr, layout, &view->data, 0, 0, w, h, view->cells, false);
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    // Month and day come from today's date, so is_today here only decides whether the shown year
    // is the current one.
    const int m = today.tm_mon, d = today.tm_mday;
    // A zero x1 means today's cell was not recorded, so no outline is drawn.
    if (is_today(view->data.year, m, d) && view->cells[m][d - 1].x1 > 0) {
        const YearCell &c = view->cells[m][d - 1];
        cairo_set_source_rgb(cr, 0, 0, 0.8);
        cairo_set_line_width(cr, 2.0);
        // Insetting the rectangle by 1 px keeps the 2 px stroke inside the cell, clear of its
        // neighbours.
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
    // Only a single left press counts; a double-click's second event has a different type and
    // falls through with FALSE.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 ||
        !year_cell_at(view->cells, event->x, event->y, &month_index, &day))
        return FALSE;
    // Switches the main model to the clicked day's month, then raises the main window if the view
    // is transient for one.
    show_month(view->model, month_index, view->data.year);
    GtkWindow *main = gtk_window_get_transient_for(GTK_WINDOW(view->window));
    if (main)
        gtk_window_present(main);
    return TRUE;
}

static gboolean on_area_query_tooltip(GtkWidget *, gint x, gint y, gboolean, GtkTooltip *tooltip,
                                      gpointer data)
{
    YearView *view = (YearView *)data;
    int month_index = 0, day = 0;
    if (!year_cell_at(view->cells, x, y, &month_index, &day))
        return FALSE;
    char *text = year_day_tooltip_text(&view->data, month_index, day);
    if (!text)
        return FALSE;
    gtk_tooltip_set_text(tooltip, text);
    g_free(text);
    // A move into another day asks again.
    const YearCell &c = view->cells[month_index][day - 1];
    // The cell's bounds are truncated to whole pixels for the tip area.
    GdkRectangle cell = {(int)c.x0, (int)c.y0, (int)(c.x1 - c.x0), (int)(c.y1 - c.y0)};
    gtk_tooltip_set_tip_area(tooltip, &cell);
    return TRUE;
}

static gboolean on_legend_area_expose_event(GtkWidget *area, GdkEventExpose *, gpointer data)
{
    const YearView *view = (const YearView *)data;
    cairo_t *cr = gdk_cairo_create(area->window);
    PangoLayout *layout = pango_cairo_create_layout(cr);
    // Keeps a 2 px margin on every side, matching the 4 px added to the legend area's size
    // request.
    draw_year_legend(cr, layout, 2, 2, area->allocation.width - 4, LEGEND_TEXT_PX,
                     view->data.colour_blind);
    g_object_unref(layout);
    cairo_destroy(cr);
    return TRUE;
}

static void on_print_button_clicked(GtkButton *, gpointer data)
{
    YearView *view = (YearView *)data;
    GError *error = NULL;
    char *title = year_planner_title(view->model->caption, view->data.year);
    const GtkPrintOperationResult result =
        print_year_planner(GTK_WINDOW(view->window), &view->data, title, NULL, &error);
    g_free(title);
    // A cancelled dialog returns a different result and shows no message. g_clear_error handles
    // both an unset and a set error.
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR && error) {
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
    remove_model_listener(view->model, on_model_changed, view);
    // The slot is cleared only while it still points at this view, so it never loses a newer view.
    if (*view->slot == view)
        *view->slot = NULL;
    g_free(view);
}

static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data)
{
    YearView *view = (YearView *)data;
    // Day ratings depend on the work, plant and year, so a choice change, or a month change that
    // crosses into another year, recomputes everything. Going from December 2026 to January 2027
    // recomputes; going from March to April of the same year does nothing.
    if ((changes & MODEL_CHOICES) || ((changes & MODEL_MONTH) && model->year != view->data.year)) {
        refresh_year_view(view);
    } else if (changes & (MODEL_MARKS | MODEL_COLOURS)) {
        view->data.with_marks = model->show_rating_marks;
        view->data.colour_blind = model->colour_blind_colours;
        gtk_widget_queue_draw(view->area);
        gtk_widget_queue_draw(view->legend_area);
    }
}
