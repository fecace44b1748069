// The plant panel: the sorted plant list and the plant-group filter below it.
#pragma once

#include <gtk/gtk.h>
#include <stdint.h>

extern GtkWidget *plant_view;   // shows plant_sort_model; usable only for plant works
extern GtkWidget *filter_combo; // entry index is current_filter

// Builds the panel, loads the plant catalogue and restores the saved filter and plant.
GtkWidget *build_plant_panel(void);

// Refills the view's list with the catalogue's plants in group_mask (0: every plant), sorted.
void fill_plant_list(GtkWidget *view, int32_t group_mask);

void filter_combo_changed(GtkComboBox *combo, gpointer data);
void plant_selection_changed(GtkTreeSelection *selection, gpointer view);
