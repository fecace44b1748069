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
                     keys);
    g_signal_connect(content, "hierarchy-changed", G_CALLBACK(on_content_hierarchy_changed), keys);
    on_content_hierarchy_changed(content, NULL, keys);
}

bool selection_after_key(guint key, CalendarDate from, CalendarDate *to)
{
    int step = 0;
    switch (key) {
    case GDK_Left:
    case GDK_KP_Left:
        step = -1;
        break;
    case GDK_Right:
    case GDK_KP_Right:
        step = 1;
        break;
    case GDK_Up:
    case GDK_KP_Up:
        step = -7;
        break;
    case GDK_Down:
    case GDK_KP_Down:
        step = 7;
        break;
    case GDK_Home:
    case GDK_KP_Home:
        *to = {1, from.month_index, from.year};
        return true;
    case GDK_End:
    case GDK_KP_End:
        *to = {g_date_get_days_in_month((GDateMonth)(from.month_index + 1), (GDateYear)from.year),
               from.month_index, from.year};
        return true;
    default:
        return false;
    }
    GDate *date = g_date_new_dmy((GDateDay)from.day, (GDateMonth)(from.month_index + 1),
                                 (GDateYear)from.year);
    if (step > 0)
        g_date_add_days(date, step);
    else
        g_date_subtract_days(date, -step);
    *to = {g_date_get_day(date), g_date_get_month(date) - 1, g_date_get_year(date)};
    g_date_free(date);
    return true;
}

// Shows today's month with today selected.
static void select_today(CalendarModel *model)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    select_date(model, today.tm_mon, today.tm_year + 1900, today.tm_mday);
}

// The arrow keys, Home and End in the focused calendar. Without a selected day the first arrow
// selects today in today's month, else the month's first day.
static bool move_selected_day(CalendarModel *model, guint key)
{
    if (model->selected_day < 1) {
        CalendarDate first;
        if (!selection_after_key(key, {1, model->month_index, model->year}, &first))
            return false;
        const bool home_or_end =
            key == GDK_Home || key == GDK_KP_Home || key == GDK_End || key == GDK_KP_End;
        const int today = today_in_month(model->month_table);
        select_day(model, home_or_end ? first.day : today > 0 ? today : 1);
        return true;
    }
    CalendarDate to;
    if (!selection_after_key(key, {model->selected_day, model->month_index, model->year}, &to))
        return false;
    select_date(model, to.month_index, to.year, to.day);
    return true;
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

// A left click also selects the day under the pointer.
static gboolean on_calendar_button_press_event(GtkWidget *calendar, GdkEventButton *event,
                                               gpointer data)
{
    gtk_widget_grab_focus(calendar);
    CalendarModel *model = ((MonthKeys *)data)->model;
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
        const int day = day_at(model, (int)event->x, (int)event->y);
        if (day > 0)
            select_day(model, day);
    }
    return FALSE;
}

// Shows the month before (step -1) or after (step 1); a selected day stays selected, on the
// new month's last day when the month is shorter.
static void step_keeping_day(CalendarModel *model, int step)
{
    const int day = model->selected_day;
    const int months = model->year * 12 + model->month_index + step;
    const int month_index = months % 12, year = months / 12;
    if (day < 1 || year < YEAR_MIN || year > YEAR_MAX) {
        show_month(model, month_index, year);
        return;
    }
    select_date(
        model, month_index, year,
        MIN(day, (int)g_date_get_days_in_month((GDateMonth)(month_index + 1), (GDateYear)year)));
}

// Runs before the focused control sees the key. Ctrl+Page Up and Ctrl+Page Down change the
// month and Ctrl+Home shows today wherever the focus is; a focused text field or text (the day
// panel) gets its own editing keys (Ctrl+A selects its text) before the window's shortcuts; the
// plain month keys are left to text fields, texts and the plant list, which move their cursor
// with them.
static gboolean on_main_window_key_press_event(GtkWidget *window, GdkEventKey *event, gpointer data)
{
    CalendarModel *model = ((MonthKeys *)data)->model;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(window));
    const int page_step = event->keyval == GDK_Page_Up || event->keyval == GDK_KP_Page_Up       ? -1
                          : event->keyval == GDK_Page_Down || event->keyval == GDK_KP_Page_Down ? 1
                                                                                                : 0;
    if (modifiers == GDK_CONTROL_MASK && page_step != 0) {
        step_keeping_day(model, page_step);
        return TRUE;
    }
    if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus))) {
        if (modifiers != 0)
            return gtk_window_propagate_key_event(GTK_WINDOW(window), event);
        return FALSE;
    }
    if (focus && GTK_IS_TREE_VIEW(focus))
        return FALSE;
    if (modifiers == GDK_CONTROL_MASK &&
        (event->keyval == GDK_Home || event->keyval == GDK_KP_Home)) {
        select_today(model);
        return TRUE;
    }
    if (modifiers != 0)
        return FALSE;
    if (focus == ((MonthKeys *)data)->calendar && move_selected_day(model, event->keyval))
        return TRUE;
    if (page_step != 0) {
        step_keeping_day(model, page_step);
        return TRUE;
    }
    int month_index = 0, year = 0;
    if (!month_after_key(event->keyval, model->month_index, model->year, &month_index, &year))
        return FALSE;
    show_month(model, month_index, year);
    return TRUE;
}
