// The garden's location dialog: a place chosen by name from the time zones' principal places
// (searchable), or latitude and longitude typed in; checked, then kept with the settings.
#pragma once

#include <gtk/gtk.h>

// Columns of the dialog's list of places.
enum { PLACE_COL_NAME, PLACE_COL_ZONE, PLACE_COL_COMMENT, PLACE_COL_LAT, PLACE_COL_LON,
       PLACE_COL_COUNT };

struct LocationDialog {
    GtkWidget *dialog;
    GtkWidget *search_entry;  // narrows the list to places whose name, zone or comment match
    GtkListStore *places;     // every place of the system's tables
    GtkTreeModel *shown;      // the places that match the search
    GtkWidget *place_view;    // tree view over shown
    GtkWidget *lat_entry;     // latitude in decimal degrees, north positive
    GtkWidget *lon_entry;     // longitude in decimal degrees, east positive
    GtkWidget *message_label; // why the typed coordinates cannot be taken; empty when they can
    GtkWidget *ok_button;
};

// Builds the dialog (not shown) with the location in force filled in. Its widgets live as long
// as dialog.dialog.
LocationDialog build_location_dialog(GtkWindow *parent);

// The widgets of a dialog that build_location_dialog made.
LocationDialog *location_dialog_of(GtkWidget *dialog);

// Checks the typed coordinates; when they are good, keeps them (with the chosen place's name,
// or none when typed by hand) in the settings and returns true, else shows the reason in
// message_label and returns false.
bool apply_location_dialog(LocationDialog *dialog);

// Shows the dialog modally until the user cancels or a good location is kept; returns whether
// one was kept.
bool run_location_dialog(GtkWindow *parent);
