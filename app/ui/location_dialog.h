// The garden's location dialog: a town found by its name as the user types (Debian's offline
// town database, in English or the user's language; the time zones' principal places when it
// knows no such town), or latitude and longitude typed in; checked, then kept with the
// settings.
#pragma once

#include <gtk/gtk.h>

// Columns of the dialog's list of places.
enum { PLACE_COL_NAME, PLACE_COL_REGION, PLACE_COL_COUNTRY, PLACE_COL_ZONE, PLACE_COL_LAT,
       PLACE_COL_LON, PLACE_COL_TOWN, PLACE_COL_TOOLTIP, PLACE_COL_COUNT };

struct LocationDialog {
    GtkWidget *dialog;
    GtkWidget *search_entry;  // the town's name, or the start of it
    GtkListStore *places;     // the time zones' principal places, the fallback of the search
    GtkTreeModel *shown;      // the towns found, else the places that match, in the list
    GtkWidget *place_view;    // tree view over shown
    GtkWidget *note_label;    // what the search found nothing for, or the chosen town's zone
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

// Whether the list still waits for the towns of the text last typed.
bool location_dialog_searching(LocationDialog *dialog);

// Checks the typed coordinates; when they are good, keeps them (with the chosen town's name,
// region, country and time zone, or none when typed by hand) in the settings and returns true,
// else shows the reason in message_label and returns false.
bool apply_location_dialog(LocationDialog *dialog);

// Shows the dialog modally until the user cancels or a good location is kept; returns whether
// one was kept.
bool run_location_dialog(GtkWindow *parent);
