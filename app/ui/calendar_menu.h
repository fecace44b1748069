// The calendar's right-click menu: export the shown month to an iCalendar file, print it, copy
// its text report, set the garden's location, open the year view, export a season and switch
// to the colour-blind friendly colours.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"
#include "app/ui/year_view.h"

struct CalendarMenu {
    CalendarModel *model;
    GtkWidget *status_bar; // where the items tell what they did; may be NULL
    GtkWidget *menu;
    GtkWidget *export_item;
    GtkWidget *print_item;
    GtkWidget *copy_item;
    GtkWidget *location_item;
    GtkWidget *year_item;   // opens the year view (also Ctrl+Y)
    GtkWidget *season_item; // exports several months with reminders
    YearView *year_view;    // the open year view of this calendar, NULL when none is open
    // The switch of the colour-blind friendly colours, following the model; its item here and
    // the menu bar's both show it.
    GtkToggleAction *colours_action;
    GtkWidget *colours_item;
};

// Builds the menu for area, the calendar of model, and opens it on a right click (or the menu
// key) over area; the menu lives as long as area.
CalendarMenu *attach_calendar_menu(GtkWidget *area, CalendarModel *model, GtkWidget *status_bar);

// Puts the model's text report on the clipboard.
void copy_shown_report(const CalendarModel *model);
