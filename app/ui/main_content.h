// The main window's content between the menu bar and the status bar: the month and year
// boxes, the work box, the caption, the calendar with its legend, the report link, the plant
// panel and the day panel, all following the window's model.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_menu.h"
#include "app/ui/calendar_model.h"
#include "app/ui/calendar_view.h"
#include "app/ui/day_panel.h"
#include "app/ui/subtab_plant.h"

// The content's widgets; they live as long as table, the top widget.
struct MainContent {
    CalendarModel *model;
    GtkWidget *status_bar; // the window's, where the readout and the notes go
    GtkWidget *table;
    GtkWidget *month_combo; // active entry + 1 is the displayed month
    GtkWidget *year_spin;   // the displayed year, YEAR_MIN..YEAR_MAX
    GtkWidget *work_combo;  // entry index is current_work
    GtkWidget *marks_check;
    GtkWidget *caption_label; // work and plant above the calendar
    GtkWidget *calendar_area;
    GtkWidget *legend_area;
    GtkWidget *report_link;
    CalendarView *calendar;
    CalendarMenu *menu;
    DayPanel *day_panel; // its toggle under the work box; its box for the frame to pack below
    PlantPanel *plant_panel;
    char *pending_year_note; // about the year typed, shown again after the new month's readout
};

// Builds the content for model, which holds the saved choices, with its readout in status_bar.
// The caller packs table, and below it, across the window's width, day_panel->box.
MainContent *build_main_content(CalendarModel *model, GtkWidget *status_bar);
