/*
 * Builds the calendar area's right-click menu and connects each item to an action on the shared
 * CalendarModel. attach_calendar_menu allocates one CalendarMenu, passes it as user data to every
 * item handler, and frees it only when the area emits "destroy". One accel group gives four items
 * Ctrl shortcuts and moves from window to window with the area through "hierarchy-changed". The
 * colours toggle and the model are kept in step both ways: a toggle writes the model, and a model
 * listener pushes colour changes back to the action. Each side first checks for a difference, so
 * the two never call each other in a loop.
 */
#include "app/ui/calendar_menu.h"

#include <gdk/gdkkeysyms.h>
#include <time.h>

#include "app/moon/intl.h"
#include "app/shell/garden_location.h"
#include "app/ui/calendar_print.h"
#include "app/ui/location_dialog.h"
#include "app/ui/month_export.h"
#include "app/ui/season_dialog.h"
#include "app/ui/status_note.h"
#include "app/ui/text_report.h"

// GDK numbers mouse buttons from 1, and button 3 is the secondary (usually right) button.
enum { RIGHT_BUTTON = 3 };

static gboolean on_calendar_area_button_press_event(GtkWidget *area, GdkEventButton *event,
                                                    gpointer menu);
static gboolean on_calendar_area_popup_menu(GtkWidget *area, gpointer menu);
static void on_export_item_activate(GtkMenuItem *item, gpointer data);
static void on_print_item_activate(GtkMenuItem *item, gpointer data);
static void on_copy_item_activate(GtkMenuItem *item, gpointer data);
static void on_location_item_activate(GtkMenuItem *item, gpointer data);
static void on_calendar_area_hierarchy_changed(GtkWidget *area, GtkWidget *previous_toplevel,
                                               gpointer accel_group);
static void on_year_item_activate(GtkMenuItem *item, gpointer data);
static void on_season_item_activate(GtkMenuItem *item, gpointer data);
static void on_colours_action_toggled(GtkToggleAction *action, gpointer data);
static void on_calendar_area_destroy(GtkWidget *area, gpointer data);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data);

// Returns NULL when widget is NULL or not yet inside a window, so the dialogs then open without a
// parent. gtk_widget_get_toplevel returns the topmost ancestor even when it is not a window, which
// is why the second check is needed.
static GtkWindow *toplevel_of(GtkWidget *widget)
{
    GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : NULL;
    return top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : NULL;
}

CalendarMenu *attach_calendar_menu(GtkWidget *area, CalendarModel *model, GtkWidget *status_bar)
{
    // Zeroed, so year_view starts as NULL, meaning no year view is open.
    CalendarMenu *built = g_new0(CalendarMenu, 1);
    CalendarMenu &menu = *built;
    menu.model = model;
    menu.status_bar = status_bar;
    menu.menu = gtk_menu_new();
    menu.export_item = gtk_menu_item_new_with_label(_("Export to calendar file…"));
    menu.print_item = gtk_menu_item_new_with_label(_("Print…"));
    menu.copy_item = gtk_menu_item_new_with_label(_("Copy report"));
    menu.location_item = gtk_menu_item_new_with_label(_("Garden location…"));
    GtkWidget *items[] = {menu.export_item, menu.print_item, menu.copy_item};
    for (GtkWidget *item : items)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), menu.location_item);
    menu.year_item = gtk_menu_item_new_with_label(_("Year view"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), menu.year_item);
    menu.season_item = gtk_menu_item_new_with_label(_("Export a season…"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), menu.season_item);
    menu.colours_action = gtk_toggle_action_new("colour-blind-colours",
                                                _("Colour-blind friendly colours"), NULL, NULL);
    // The action is set to the model's state before "toggled" is connected below, so this first
    // setting runs no handler and writes nothing back to the model or the settings.
    gtk_toggle_action_set_active(menu.colours_action, model->colour_blind_colours);
    menu.colours_item = gtk_action_create_menu_item(GTK_ACTION(menu.colours_action));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.menu), menu.colours_item);
    gtk_widget_show_all(menu.menu);
    // Attaching lets each handler get the area back through gtk_menu_get_attach_widget, and the
    // area's window becomes the parent of the handler's dialog.
    gtk_menu_attach_to_widget(GTK_MENU(menu.menu), area, NULL);

    // The month's tools also on the keyboard, wherever the focus is in the window.
    GtkAccelGroup *accel_group = gtk_accel_group_new();
    gtk_menu_set_accel_group(GTK_MENU(menu.menu), accel_group);
    gtk_widget_add_accelerator(menu.print_item, "activate", accel_group, GDK_p, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    gtk_widget_add_accelerator(menu.export_item, "activate", accel_group, GDK_e, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    // Copy needs Ctrl+Shift+C; plain Ctrl+C is not taken by this group.
    gtk_widget_add_accelerator(menu.copy_item, "activate", accel_group, GDK_c,
                               (GdkModifierType)(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
                               GTK_ACCEL_VISIBLE);
    gtk_widget_add_accelerator(menu.year_item, "activate", accel_group, GDK_y, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    // The area's data holds the group's own reference and drops it when the area goes away; each
    // window the group is added to keeps its own.
    g_object_set_data_full(G_OBJECT(area), "calendar-accel-group", accel_group, g_object_unref);
    g_signal_connect(area, "hierarchy-changed", G_CALLBACK(on_calendar_area_hierarchy_changed),
                     accel_group);
    // Called once by hand because the area may already sit in a window, and "hierarchy-changed"
    // only reports later moves; a NULL previous toplevel means there is nothing to remove.
    on_calendar_area_hierarchy_changed(area, NULL, accel_group);

    g_signal_connect(menu.export_item, "activate", G_CALLBACK(on_export_item_activate), built);
    g_signal_connect(menu.print_item, "activate", G_CALLBACK(on_print_item_activate), built);
    g_signal_connect(menu.copy_item, "activate", G_CALLBACK(on_copy_item_activate), built);
    g_signal_connect(menu.location_item, "activate", G_CALLBACK(on_location_item_activate), built);
    g_signal_connect(menu.year_item, "activate", G_CALLBACK(on_year_item_activate), built);
    g_signal_connect(menu.season_item, "activate", G_CALLBACK(on_season_item_activate), built);
    g_signal_connect(menu.colours_action, "toggled", G_CALLBACK(on_colours_action_toggled), built);
    // Registered with built as its data; the destroy handler removes the same pair before built is
    // freed.
    add_model_listener(model, on_model_changed, built);
    // Every handler that receives built relies on this: built stays valid exactly as long as the
    // area lives.
    g_signal_connect(area, "destroy", G_CALLBACK(on_calendar_area_destroy), built);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_calendar_area_button_press_event),
                     menu.menu);
    g_signal_connect(area, "popup-menu", G_CALLBACK(on_calendar_area_popup_menu), menu.menu);
    return built;
}

// The clipboard keeps its own copy of the text (-1 means the string ends at its NUL), so the
// report can be freed right away.
void copy_shown_report(const CalendarModel *model)
{
    char *text = shown_report_text(model);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
    g_free(text);
}

static gboolean on_calendar_area_button_press_event(GtkWidget *, GdkEventButton *event,
                                                    gpointer menu)
{
    // Double and triple clicks arrive as other event types and are passed on, as are other
    // buttons, so the area's own handlers still get them.
    if (event->type != GDK_BUTTON_PRESS || event->button != RIGHT_BUTTON)
        return FALSE;
    // Passing the pressing button and the event time lets the held button pick an item when it is
    // released.
    gtk_menu_popup(GTK_MENU(menu), NULL, NULL, NULL, NULL, event->button, event->time);
    return TRUE;
}

static gboolean on_calendar_area_popup_menu(GtkWidget *, gpointer menu)
{
    // "popup-menu" comes from the keyboard, so there is no button (0) and the time is the current
    // event's; returning TRUE tells GTK a menu was shown.
    gtk_menu_popup(GTK_MENU(menu), NULL, NULL, NULL, NULL, 0, gtk_get_current_event_time());
    return TRUE;
}

static void on_export_item_activate(GtkMenuItem *item, gpointer data)
{
    const CalendarMenu *menu = (const CalendarMenu *)data;
    // The item's parent is the popup menu, and the menu's attach widget is the calendar area.
    GtkWindow *parent =
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item)))));
    GtkWidget *dialog = build_export_dialog(menu->model, parent);
    // path stays NULL when the chooser is cancelled; the chooser is destroyed before exporting,
    // and g_free(NULL) at the end does nothing.
    char *path = NULL;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
        path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    gtk_widget_destroy(dialog);
    if (path && export_shown_month_or_tell(menu->model, parent, path)) {
        // Converts the file name from the file system's encoding to UTF-8 for the note.
        char *shown = g_filename_display_name(path);
        char *note = g_strdup_printf(_("The month is exported to %s."), shown);
        show_status_note(menu->status_bar, note);
        g_free(note);
        g_free(shown);
    }
    g_free(path);
}

static void on_print_item_activate(GtkMenuItem *item, gpointer data)
{
    const CalendarMenu *menu = (const CalendarMenu *)data;
    GtkWindow *parent =
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item)))));
    GError *error = NULL;
    // Only a failed print that set an error shows a dialog; cancels and other results stay silent,
    // and g_clear_error frees the error either way.
    if (print_shown_month(menu->model, parent, NULL, &error) == GTK_PRINT_OPERATION_RESULT_ERROR &&
        error) {
        GtkWidget *dialog =
            gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                   _("Could not print: %s"), error->message);
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
    }
    g_clear_error(&error);
}

static void on_copy_item_activate(GtkMenuItem *, gpointer data)
{
    const CalendarMenu *menu = (const CalendarMenu *)data;
    copy_shown_report(menu->model);
    show_status_note(menu->status_bar, _("The month's report is copied to the clipboard."));
}

// The window the calendar ends up in answers the shortcuts.
static void on_calendar_area_hierarchy_changed(GtkWidget *area, GtkWidget *previous_toplevel,
                                               gpointer accel_group)
{
    GtkAccelGroup *group = GTK_ACCEL_GROUP(accel_group);
    // The previous toplevel may be a plain widget rather than a window, and only windows were
    // given the group.
    if (previous_toplevel && GTK_IS_WINDOW(previous_toplevel))
        gtk_window_remove_accel_group(GTK_WINDOW(previous_toplevel), group);
    GtkWidget *toplevel = gtk_widget_get_toplevel(area);
    // When the area is taken out of every window, its toplevel is a widget that is not a window,
    // so the group is then in no window until the area is placed in one again.
    if (GTK_IS_WINDOW(toplevel))
        gtk_window_add_accel_group(GTK_WINDOW(toplevel), group);
}

static void on_location_item_activate(GtkMenuItem *, gpointer data)
{
    CalendarMenu *menu = (CalendarMenu *)data;
    // A false result means the dialog changed nothing, so nothing is reloaded and no note is
    // shown.
    if (!run_location_dialog(toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(menu->menu)))))
        return;
    // The discs and the days' tooltips follow the new location.
    reload_location(menu->model);
    // model_location reads the location again here, because reload_location cleared the cache; the
    // label is allocated and freed below.
    char *place = garden_location_label(model_location(menu->model));
    char *note = g_strdup_printf(_("Garden location: %s"), place);
    show_status_note(menu->status_bar, note);
    g_free(note);
    g_free(place);
}

static void on_year_item_activate(GtkMenuItem *item, gpointer data)
{
    CalendarMenu *menu = (CalendarMenu *)data;
    // The address of year_view is passed so open_year_view can record or reuse the open view; the
    // destroy handler closes it.
    open_year_view(
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item))))),
        menu->model, &menu->year_view);
}

static void on_season_item_activate(GtkMenuItem *item, gpointer data)
{
    const CalendarMenu *menu = (const CalendarMenu *)data;
    run_season_export(
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item))))),
        menu->model, menu->status_bar);
}

static void on_colours_action_toggled(GtkToggleAction *action, gpointer data)
{
    CalendarMenu *menu = (CalendarMenu *)data;
    const bool on = gtk_toggle_action_get_active(action);
    // When on_model_changed sets the action to match the model, this handler runs but finds no
    // difference, so the model is not written and notified a second time.
    if (on != menu->model->colour_blind_colours)
        set_colour_blind_colours(menu->model, on);
}

// The switch shows the model's colours however they were chosen.
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data)
{
    CalendarMenu *menu = (CalendarMenu *)data;
    // Only colour changes matter here, and only when the action differs, so a change made from
    // this same action is not set again.
    if ((changes & MODEL_COLOURS) &&
        (bool)gtk_toggle_action_get_active(menu->colours_action) != model->colour_blind_colours)
        gtk_toggle_action_set_active(menu->colours_action, model->colour_blind_colours);
}

// The year view of this calendar goes with it.
static void on_calendar_area_destroy(GtkWidget *, gpointer data)
{
    CalendarMenu *menu = (CalendarMenu *)data;
    // Removed first, so no later notify reaches a menu that has been freed.
    remove_model_listener(menu->model, on_model_changed, menu);
    if (menu->year_view)
        gtk_widget_destroy(menu->year_view->window);
    // Drops the reference taken by gtk_toggle_action_new.
    g_object_unref(menu->colours_action);
    g_free(menu);
}
