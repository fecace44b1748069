#include "app/ui/month_keys.h"

#include <gdk/gdkkeysyms.h>
#include <time.h>

#include "app/ui/main_content.h"

static void on_content_hierarchy_changed(GtkWidget *content, GtkWidget *previous_toplevel,
                                         gpointer data);
static gboolean on_main_window_key_press_event(GtkWidget *window, GdkEventKey *event,
                                               gpointer data);
static gboolean on_calendar_button_press_event(GtkWidget *calendar, GdkEventButton *event,
                                               gpointer data);

void connect_month_keys(GtkWidget *content, GtkWidget *calendar)
{
    gtk_widget_set_can_focus(calendar, TRUE);
    gtk_widget_add_events(calendar, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(calendar, "button-press-event", G_CALLBACK(on_calendar_button_press_event),
                     NULL);
    g_signal_connect(content, "hierarchy-changed", G_CALLBACK(on_content_hierarchy_changed),
                     calendar);
    on_content_hierarchy_changed(content, NULL, calendar);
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

// data: the calendar, which takes the focus first; otherwise the window would give it to its
// first control, the month box.
static void on_content_hierarchy_changed(GtkWidget *content, GtkWidget *previous_toplevel,
                                         gpointer data)
{
    if (previous_toplevel)
        g_signal_handlers_disconnect_by_func(previous_toplevel,
                                             (gpointer)on_main_window_key_press_event, NULL);
    GtkWidget *toplevel = gtk_widget_get_toplevel(content);
    if (!GTK_IS_WINDOW(toplevel))
        return;
    g_signal_handlers_disconnect_by_func(toplevel, (gpointer)on_main_window_key_press_event, NULL);
    g_signal_connect(toplevel, "key-press-event", G_CALLBACK(on_main_window_key_press_event), NULL);
    GtkWidget *calendar = GTK_WIDGET(data);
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
static gboolean on_main_window_key_press_event(GtkWidget *window, GdkEventKey *event, gpointer)
{
    if (!month_combo || !year_spin)
        return FALSE;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(window));
    const bool page_key = event->keyval == GDK_Page_Up || event->keyval == GDK_Page_Down ||
                          event->keyval == GDK_KP_Page_Up || event->keyval == GDK_KP_Page_Down;
    if (modifiers == GDK_CONTROL_MASK && page_key) {
        step_shown_month(event->keyval == GDK_Page_Up || event->keyval == GDK_KP_Page_Up ? -1 : 1);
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
    if (!month_after_key(event->keyval, gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)),
                         gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)), &month_index,
                         &year))
        return FALSE;
    show_month(month_index, year);
    return TRUE;
}

void step_shown_month(int step)
{
    if (!month_combo || !year_spin)
        return;
    int month_index = 0, year = 0;
    if (month_after_key(step < 0 ? GDK_Page_Up : GDK_Page_Down,
                        gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)),
                        gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)), &month_index,
                        &year))
        show_month(month_index, year);
}
