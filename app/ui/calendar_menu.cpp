#include "app/ui/calendar_menu.h"

#include <gdk/gdkkeysyms.h>
#include <time.h>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/report/export_file.h"
#include "app/report/export_months.h"
#include "app/report/ical_export.h"
#include "app/report/report_text.h"
#include "app/ui/calendar_print.h"
#include "app/ui/calendar_view.h"
#include "app/ui/garden_sky.h"
#include "app/ui/location_dialog.h"
#include "app/ui/selection.h"
#include "app/ui/status_note.h"
#include "app/ui/season_dialog.h"
#include "app/ui/year_view.h"

enum { RIGHT_BUTTON = 3 };

static gboolean on_calendar_area_button_press_event(GtkWidget *area, GdkEventButton *event,
                                                    gpointer menu);
static gboolean on_calendar_area_popup_menu(GtkWidget *area, gpointer menu);
static void on_export_item_activate(GtkMenuItem *item, gpointer data);
static void on_print_item_activate(GtkMenuItem *item, gpointer data);
static void on_copy_item_activate(GtkMenuItem *item, gpointer data);
static void on_location_item_activate(GtkMenuItem *item, gpointer area);
static void on_calendar_area_hierarchy_changed(GtkWidget *area, GtkWidget *previous_toplevel,
                                               gpointer accel_group);
static void on_year_item_activate(GtkMenuItem *item, gpointer data);
static void on_season_item_activate(GtkMenuItem *item, gpointer data);

static GtkWindow *toplevel_of(GtkWidget *widget)
{
    GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : NULL;
    return top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : NULL;
}

CalendarMenu attach_calendar_menu(GtkWidget *area)
{
    CalendarMenu menu;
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
    gtk_widget_show_all(menu.menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu.menu), area, NULL);

    // The month's tools also on the keyboard, wherever the focus is in the window.
    GtkAccelGroup *accel_group = gtk_accel_group_new();
    gtk_menu_set_accel_group(GTK_MENU(menu.menu), accel_group);
    gtk_widget_add_accelerator(menu.print_item, "activate", accel_group, GDK_p, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    gtk_widget_add_accelerator(menu.export_item, "activate", accel_group, GDK_e, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    gtk_widget_add_accelerator(menu.copy_item, "activate", accel_group, GDK_c,
                               (GdkModifierType)(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
                               GTK_ACCEL_VISIBLE);
    gtk_widget_add_accelerator(menu.year_item, "activate", accel_group, GDK_y, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    g_object_set_data_full(G_OBJECT(area), "calendar-accel-group", accel_group, g_object_unref);
    g_signal_connect(area, "hierarchy-changed", G_CALLBACK(on_calendar_area_hierarchy_changed),
                     accel_group);
    on_calendar_area_hierarchy_changed(area, NULL, accel_group);

    g_signal_connect(menu.export_item, "activate", G_CALLBACK(on_export_item_activate), NULL);
    g_signal_connect(menu.print_item, "activate", G_CALLBACK(on_print_item_activate), NULL);
    g_signal_connect(menu.copy_item, "activate", G_CALLBACK(on_copy_item_activate), NULL);
    g_signal_connect(menu.location_item, "activate", G_CALLBACK(on_location_item_activate), area);
    g_signal_connect(menu.year_item, "activate", G_CALLBACK(on_year_item_activate), NULL);
    g_signal_connect(menu.season_item, "activate", G_CALLBACK(on_season_item_activate), NULL);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_calendar_area_button_press_event),
                     menu.menu);
    g_signal_connect(area, "popup-menu", G_CALLBACK(on_calendar_area_popup_menu), menu.menu);
    return menu;
}

// Letters and digits of text in lower case, every other run of characters one hyphen.
static void append_name_part(GString *name, const char *text)
{
    char *lower = g_utf8_strdown(text, -1);
    bool hyphen = true;
    for (const char *p = lower; *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_isalnum(c)) {
            if (hyphen)
                g_string_append_c(name, '-');
            g_string_append_unichar(name, c);
            hyphen = false;
        } else {
            hyphen = true;
        }
    }
    g_free(lower);
}

char *shown_file_stem(void)
{
    GString *name = g_string_new(NULL);
    g_string_printf(name, "gardora-%04d-%02d", month_table.year, month_table.month);
    if (current_work >= 0 && current_work < GARDEN_WORK_COUNT)
        append_name_part(name, _(GARDEN_WORK_NAMES[current_work]));
    if (current_work < WORK_WEEDING && articles_plant && current_plant >= 0 &&
        current_plant < (int)articles_plant->len)
        append_name_part(name, g_array_index(articles_plant, PlantRecord, current_plant).name);
    return g_string_free(name, FALSE);
}

char *shown_report_text(void)
{
    const char *plant_name = NULL;
    if (articles_plant && current_plant >= 0 && current_plant < (int)articles_plant->len)
        plant_name = g_array_index(articles_plant, PlantRecord, current_plant).name;
    return build_report_text(month_table.month, month_table.year, current_work, plant_name,
                             rated_periods, rated_period_count, &month_table);
}

bool export_shown_month(const char *path, GError **error)
{
    // The month as shown: the engine's current table and ratings, nothing recomputed.
    ExportMonth shown = {month_table, rated_periods, rated_period_count, month_almanac};
    ExportSubject subject = export_subject(current_work, current_plant, articles_plant);
    char *text = build_ics_text(&shown, 1, &subject, time(NULL), error);
    bool written = text && write_export_file(path, text, error);
    g_free(text);
    return written;
}

GtkWidget *build_export_dialog(GtkWindow *parent)
{
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        _("Export to calendar file"), parent, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
        GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, NULL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    char *stem = shown_file_stem();
    char *name = g_strconcat(stem, ".ics", NULL);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
    g_free(name);
    g_free(stem);
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, _("Calendar files (*.ics)"));
    gtk_file_filter_add_pattern(filter, "*.ics");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    return dialog;
}

void copy_shown_report(void)
{
    char *text = shown_report_text();
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
    g_free(text);
}

void tell_export_failure(GtkWindow *parent, const char *path, GError *error)
{
    char *shown = g_filename_display_name(path);
    GtkWidget *dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                               _("Could not export to “%s”: %s"), shown, error->message);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    g_free(shown);
    g_error_free(error);
}

bool export_shown_month_or_tell(GtkWindow *parent, const char *path)
{
    GError *error = NULL;
    if (export_shown_month(path, &error))
        return true;
    tell_export_failure(parent, path, error);
    return false;
}

static gboolean on_calendar_area_button_press_event(GtkWidget *, GdkEventButton *event,
                                                    gpointer menu)
{
    if (event->type != GDK_BUTTON_PRESS || event->button != RIGHT_BUTTON)
        return FALSE;
    gtk_menu_popup(GTK_MENU(menu), NULL, NULL, NULL, NULL, event->button, event->time);
    return TRUE;
}

static gboolean on_calendar_area_popup_menu(GtkWidget *, gpointer menu)
{
    gtk_menu_popup(GTK_MENU(menu), NULL, NULL, NULL, NULL, 0, gtk_get_current_event_time());
    return TRUE;
}

static void on_export_item_activate(GtkMenuItem *item, gpointer)
{
    GtkWindow *parent =
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item)))));
    GtkWidget *dialog = build_export_dialog(parent);
    char *path = NULL;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
        path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    gtk_widget_destroy(dialog);
    if (path && export_shown_month_or_tell(parent, path)) {
        char *shown = g_filename_display_name(path);
        char *note = g_strdup_printf(_("The month is exported to %s."), shown);
        show_status_note(note);
        g_free(note);
        g_free(shown);
    }
    g_free(path);
}

static void on_print_item_activate(GtkMenuItem *item, gpointer)
{
    GtkWindow *parent =
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item)))));
    GError *error = NULL;
    if (print_shown_month(parent, NULL, &error) == GTK_PRINT_OPERATION_RESULT_ERROR && error) {
        GtkWidget *dialog =
            gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                   _("Could not print: %s"), error->message);
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
    }
    g_clear_error(&error);
}

static void on_copy_item_activate(GtkMenuItem *, gpointer)
{
    copy_shown_report();
    show_status_note(_("The month's report is copied to the clipboard."));
}

// The window the calendar ends up in answers the shortcuts.
static void on_calendar_area_hierarchy_changed(GtkWidget *area, GtkWidget *previous_toplevel,
                                               gpointer accel_group)
{
    GtkAccelGroup *group = GTK_ACCEL_GROUP(accel_group);
    if (previous_toplevel && GTK_IS_WINDOW(previous_toplevel))
        gtk_window_remove_accel_group(GTK_WINDOW(previous_toplevel), group);
    GtkWidget *toplevel = gtk_widget_get_toplevel(area);
    if (GTK_IS_WINDOW(toplevel))
        gtk_window_add_accel_group(GTK_WINDOW(toplevel), group);
}

static void on_location_item_activate(GtkMenuItem *, gpointer area)
{
    if (!run_location_dialog(toplevel_of(GTK_WIDGET(area))))
        return;
    // The discs and the days' tooltips follow the new location.
    reload_window_location();
    invalidate_calendar_layout();
    gtk_widget_queue_draw(GTK_WIDGET(area));
}

static void on_year_item_activate(GtkMenuItem *item, gpointer)
{
    open_year_view(
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item))))));
}

static void on_season_item_activate(GtkMenuItem *item, gpointer)
{
    run_season_export(
        toplevel_of(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(GTK_WIDGET(item))))));
}
