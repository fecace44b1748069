#include "app/ui/month_keys.h"

#include <gdk/gdkkeysyms.h>
#include <time.h>

static void on_content_hierarchy_changed(GtkWidget *content, GtkWidget *previous_toplevel,
                                         gpointer data);
static gboolean on_main_window_key_press_event(GtkWidget *window, GdkEventKey *event,
                                               gpointer data);
static gboolean on_calendar_button_press_event(GtkWidget *calendar, GdkEventButton *event,
                                               gpointer data);

// The calendar that takes the focus first, and the model whose month the keys change.
struct MonthKeys {
    GtkWidget *calendar;
    CalendarModel *model;
};

void connect_month_keys(GtkWidget *content, GtkWidget *calendar, CalendarModel *model)
{
    MonthKeys *keys = g_new0(MonthKeys, 1);
    keys->calendar = calendar;
    keys->model = model;
    g_object_set_data_full(G_OBJECT(content), "month-keys", keys, g_free);
    gtk_widget_set_can_focus(calendar, TRUE);
    gtk_widget_add_events(calendar, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(calendar, "button-press-event", G_CALLBACK(on_calendar_button_press_event),
                     NULL);
    g_signal_connect(content, "hierarchy-changed", G_CALLBACK(on_content_hierarchy_changed), keys);
    on_content_hierarchy_changed(content, NULL, keys);
}

bool month_after_key(guint key, int month_index, int year, int *new_month_index, int *new_year)
{
    int step = 0;
    switch (key) {
    case GDK_Page_Up:
    case GDK_KP_Page_Up:
        step = -1;
        break;
    case GDK_Page_Down:
    case GDK_KP_Page_Down:
        step = 1;
        break;
    case GDK_Home:
    case GDK_KP_Home: {
        const time_t now = time(NULL);
        struct tm today;
        localtime_r(&now, &today);
        *new_month_index = today.tm_mon;
        *new_year = today.tm_year + 1900;
        return true;
    }
    default:
        return false;
    }
    const int months = year * 12 + month_index + step;
    *new_month_index = months % 12;
    *new_year = months / 12;
    return true;
}

// data: the keys, whose calendar takes the focus first; otherwise the window would give it to
// its first control, the month box.
static void on_content_hierarchy_changed(GtkWidget *content, GtkWidget *previous_toplevel,
                                         gpointer data)
{
    MonthKeys *keys = (MonthKeys *)data;
    if (previous_toplevel)
        g_signal_handlers_disconnect_by_func(previous_toplevel,
                                             (gpointer)on_main_window_key_press_event, keys);
    GtkWidget *toplevel = gtk_widget_get_toplevel(content);
    if (!GTK_IS_WINDOW(toplevel))
        return;
    g_signal_handlers_disconnect_by_func(toplevel, (gpointer)on_main_window_key_press_event, keys);
    g_signal_connect(toplevel, "key-press-event", G_CALLBACK(on_main_window_key_press_event), keys);
    GtkWidget *calendar = keys->calendar;
    if (gtk_widget_is_ancestor(calendar, toplevel) && !gtk_window_get_focus(GTK_WINDOW(toplevel)))
        gtk_window_set_focus(GTK_WINDOW(toplevel), calendar);
}

static gboolean on_calendar_button_press_event(GtkWidget *calendar, GdkEventButton *, gpointer)
{
    gtk_widget_grab_focus(calendar);
    return FALSE;
}

// Runs before the focused control sees the key. Ctrl+Page Up and Ctrl+Page Down change the
// month wherever the focus is; a focused text field gets its own editing keys (Ctrl+A selects
// its text) before the window's shortcuts; the plain month keys are left to text fields and
// the plant list, which move their cursor with them.
static gboolean on_main_window_key_press_event(GtkWidget *window, GdkEventKey *event, gpointer data)
{
    CalendarModel *model = ((MonthKeys *)data)->model;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(window));
    const bool page_key = event->keyval == GDK_Page_Up || event->keyval == GDK_Page_Down ||
                          event->keyval == GDK_KP_Page_Up || event->keyval == GDK_KP_Page_Down;
    if (modifiers == GDK_CONTROL_MASK && page_key) {
        step_shown_month(model,
                         event->keyval == GDK_Page_Up || event->keyval == GDK_KP_Page_Up ? -1 : 1);
        return TRUE;
    }
    if (focus && GTK_IS_EDITABLE(focus)) {
        if (modifiers != 0)
            return gtk_window_propagate_key_event(GTK_WINDOW(window), event);
        return FALSE;
    }
    if (modifiers != 0 || (focus && GTK_IS_TREE_VIEW(focus)))
        return FALSE;
    int month_index = 0, year = 0;
    if (!month_after_key(event->keyval, model->month_index, model->year, &month_index, &year))
        return FALSE;
    show_month(model, month_index, year);
    return TRUE;
}
