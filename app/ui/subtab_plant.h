// The plant panel: the sorted plant list and the plant-group filter below it, following the
// window's model.
#pragma once

#include <gtk/gtk.h>
#include <stdint.h>

#include "app/ui/calendar_model.h"

struct PlantPanel {
    CalendarModel *model;
    GtkWidget *panel;
    GtkWidget *plant_view;   // shows plant_sort_model; usable only for plant works
    GtkWidget *filter_combo; // entry index is current_filter
    GtkListStore *plant_store;
    GtkTreeModel *plant_sort_model;
    guint snap_source; // the idle source that snaps the centred list to a row, 0 for none
};

// Builds the panel for model, restoring its filter and plant. The panel lives as long as its
// top widget, panel.
PlantPanel *build_plant_panel(CalendarModel *model);

// Refills the view's list with the catalogue's plants in group_mask (0: every plant), sorted.
void fill_plant_list(GtkWidget *view, int32_t group_mask);
