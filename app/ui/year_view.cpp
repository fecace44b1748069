#include "app/ui/year_view.h"

#include <time.h>

#include "app/moon/intl.h"
#include "app/ui/year_print.h"

static gboolean on_area_expose_event(GtkWidget *area, GdkEventExpose *event, gpointer data);
static gboolean on_area_button_press_event(GtkWidget *area, GdkEventButton *event, gpointer data);
static void on_print_button_clicked(GtkButton *button, gpointer data);
static void on_close_button_clicked(GtkButton *button, gpointer data);
static void on_window_destroy(GtkWidget *window, gpointer data);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data);

static bool is_today(int year, int month_index, int day)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    return year == today.tm_year + 1900 && month_index == today.tm_mon && day == today.tm_mday;
}

// Reads the model's work, plant and year again and redraws.
static void refresh_year_view(YearView *view)
{
    const CalendarModel *model = view->model;
    compute_year_data(model->year, model->current_work, model->current_plant, model->week_start,
                      &view->data);
    view->data.with_marks = model->show_rating_marks;
    char *title = year_planner_title(model->caption, model->year);
    char *markup = g_markup_printf_escaped("<b>%s</b>", title);
    gtk_label_set_markup(GTK_LABEL(view->caption_label), markup);
    g_free(markup);
    g_free(title);
    gtk_widget_queue_draw(view->area);
}

YearView *open_year_view(GtkWindow *parent, CalendarModel *model, YearView **slot)
{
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
    add_model_listener(model, on_model_changed, view);

    *slot = view;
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
    show_month(view->model, month_index, view->data.year);
    GtkWindow *main = gtk_window_get_transient_for(GTK_WINDOW(view->window));
    if (main)
        gtk_window_present(main);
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
    if (*view->slot == view)
        *view->slot = NULL;
    g_free(view);
}

static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data)
{
    YearView *view = (YearView *)data;
    if ((changes & MODEL_CHOICES) || ((changes & MODEL_MONTH) && model->year != view->data.year)) {
        refresh_year_view(view);
    } else if (changes & MODEL_MARKS) {
        view->data.with_marks = model->show_rating_marks;
        gtk_widget_queue_draw(view->area);
    }
}
