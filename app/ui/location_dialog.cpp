#include "app/ui/location_dialog.h"

#include <string.h>

#include "app/moon/intl.h"
#include "app/shell/garden_location.h"
#include "platform/zone_places.h"

static void on_search_entry_changed(GtkEditable *entry, gpointer data);
static void on_place_selection_changed(GtkTreeSelection *selection, gpointer data);
static void on_place_view_row_activated(GtkTreeView *view, GtkTreePath *path,
                                        GtkTreeViewColumn *column, gpointer data);
static void on_coordinate_entry_changed(GtkEditable *entry, gpointer data);

// What the handlers share: the widgets, the place whose coordinates the entries hold (NULL once
// the user types over them) and whether the entries are being filled from the list.
struct LocationChoice {
    LocationDialog widgets;
    char *place;
    bool filling;
};

static void location_choice_free(gpointer data)
{
    LocationChoice *choice = (LocationChoice *)data;
    g_free(choice->place);
    g_free(choice);
}

static LocationChoice *choice_of(GtkWidget *dialog)
{
    return (LocationChoice *)g_object_get_data(G_OBJECT(dialog), "location-choice");
}

LocationDialog *location_dialog_of(GtkWidget *dialog)
{
    LocationChoice *choice = choice_of(dialog);
    return choice ? &choice->widgets : NULL;
}

static void set_degrees(GtkWidget *entry, double value_deg)
{
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(text, sizeof text, "%.4f", value_deg);
    gtk_entry_set_text(GTK_ENTRY(entry), text);
}

// The coordinates of a place, filled in without counting as typed by hand.
static void fill_coordinates(LocationChoice *choice, double lat_deg, double lon_deg,
                             const char *place)
{
    choice->filling = true;
    set_degrees(choice->widgets.lat_entry, lat_deg);
    set_degrees(choice->widgets.lon_entry, lon_deg);
    choice->filling = false;
    g_free(choice->place);
    choice->place = g_strdup(place);
    gtk_label_set_text(GTK_LABEL(choice->widgets.message_label), "");
}

static bool contains_folded(const char *text, const char *folded_needle)
{
    if (!text)
        return false;
    char *folded = g_utf8_casefold(text, -1);
    const bool found = strstr(folded, folded_needle) != NULL;
    g_free(folded);
    return found;
}

static gboolean place_matches_search(GtkTreeModel *model, GtkTreeIter *iter, gpointer data)
{
    GtkWidget *search_entry = GTK_WIDGET(data);
    const char *needle = gtk_entry_get_text(GTK_ENTRY(search_entry));
    if (!needle || !*needle)
        return TRUE;
    char *folded_needle = g_utf8_casefold(needle, -1);
    g_strstrip(folded_needle);
    char *name = NULL, *zone = NULL, *comment = NULL;
    gtk_tree_model_get(model, iter, PLACE_COL_NAME, &name, PLACE_COL_ZONE, &zone,
                       PLACE_COL_COMMENT, &comment, -1);
    // The table writes places with underscores ("New_York"); a search may use blanks.
    if (zone)
        g_strdelimit(zone, "_", ' ');
    const bool matches = !*folded_needle || contains_folded(name, folded_needle) ||
                         contains_folded(zone, folded_needle) ||
                         contains_folded(comment, folded_needle);
    g_free(name);
    g_free(zone);
    g_free(comment);
    g_free(folded_needle);
    return matches;
}

static GtkListStore *build_place_store(void)
{
    GtkListStore *store = gtk_list_store_new(PLACE_COL_COUNT, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_STRING, G_TYPE_DOUBLE, G_TYPE_DOUBLE);
    GArray *places = system_zone_places();
    for (guint i = 0; i < places->len; i++) {
        const ZonePlace &place = g_array_index(places, ZonePlace, i);
        char *name = zone_place_name(place.zone);
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, PLACE_COL_NAME, name, PLACE_COL_ZONE, place.zone,
                           PLACE_COL_COMMENT, place.comment, PLACE_COL_LAT, place.lat_deg,
                           PLACE_COL_LON, place.lon_deg, -1);
        g_free(name);
    }
    zone_places_free(places);
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store), PLACE_COL_NAME,
                                         GTK_SORT_ASCENDING);
    return store;
}

static void add_text_column(GtkWidget *view, const char *title, int column)
{
    GtkCellRenderer *renderer = gtk_cell_renderer_text_new();
    GtkTreeViewColumn *view_column =
        gtk_tree_view_column_new_with_attributes(title, renderer, "text", column, NULL);
    gtk_tree_view_column_set_resizable(view_column, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), view_column);
}

static GtkWidget *attach_labelled(GtkWidget *table, int row, const char *text, GtkWidget *widget)
{
    GtkWidget *label = gtk_label_new_with_mnemonic(text);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, (GtkAttachOptions)0, 0,
                     0);
    gtk_table_attach(GTK_TABLE(table), widget, 1, 2, row, row + 1,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), (GtkAttachOptions)0, 0, 0);
    return label;
}

LocationDialog build_location_dialog(GtkWindow *parent)
{
    LocationDialog d;
    d.dialog = gtk_dialog_new_with_buttons(_("Garden location"), parent,
                                           (GtkDialogFlags)(GTK_DIALOG_MODAL |
                                                            GTK_DIALOG_DESTROY_WITH_PARENT),
                                           GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, NULL);
    d.ok_button = gtk_dialog_add_button(GTK_DIALOG(d.dialog), GTK_STOCK_OK, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d.dialog), GTK_RESPONSE_OK);
    gtk_window_set_default_size(GTK_WINDOW(d.dialog), 520, 480);
    GtkWidget *content = gtk_vbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d.dialog)->vbox), content, TRUE, TRUE, 0);

    GtkWidget *intro = gtk_label_new(_("Moonrise, moonset and the lunar day are worked out for "
                                       "this place. Choose the place nearest your garden, or "
                                       "type its coordinates in decimal degrees."));
    gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
    gtk_misc_set_alignment(GTK_MISC(intro), 0.0, 0.5);
    gtk_box_pack_start(GTK_BOX(content), intro, FALSE, FALSE, 0);

    GtkWidget *search_row = gtk_hbox_new(FALSE, 6);
    d.search_entry = gtk_entry_new();
    GtkWidget *search_label = gtk_label_new_with_mnemonic(_("_Find a place:"));
    gtk_label_set_mnemonic_widget(GTK_LABEL(search_label), d.search_entry);
    gtk_box_pack_start(GTK_BOX(search_row), search_label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(search_row), d.search_entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), search_row, FALSE, FALSE, 0);

    d.places = build_place_store();
    d.shown = gtk_tree_model_filter_new(GTK_TREE_MODEL(d.places), NULL);
    gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(d.shown), place_matches_search,
                                           d.search_entry, NULL);
    d.place_view = gtk_tree_view_new_with_model(d.shown);
    add_text_column(d.place_view, _("Place"), PLACE_COL_NAME);
    add_text_column(d.place_view, _("Time zone"), PLACE_COL_ZONE);
    add_text_column(d.place_view, _("Region"), PLACE_COL_COMMENT);
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), d.place_view);
    gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);

    GtkWidget *table = gtk_table_new(2, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    d.lat_entry = gtk_entry_new();
    d.lon_entry = gtk_entry_new();
    gtk_entry_set_activates_default(GTK_ENTRY(d.lat_entry), TRUE);
    gtk_entry_set_activates_default(GTK_ENTRY(d.lon_entry), TRUE);
    attach_labelled(table, 0, _("_Latitude (degrees, north positive):"), d.lat_entry);
    attach_labelled(table, 1, _("L_ongitude (degrees, east positive):"), d.lon_entry);
    gtk_box_pack_start(GTK_BOX(content), table, FALSE, FALSE, 0);

    d.message_label = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(d.message_label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(d.message_label), 0.0, 0.5);
    GdkColor red = {0, 0xC000, 0x0000, 0x0000};
    gtk_widget_modify_fg(d.message_label, GTK_STATE_NORMAL, &red);
    gtk_box_pack_start(GTK_BOX(content), d.message_label, FALSE, FALSE, 0);
    gtk_widget_show_all(content);

    LocationChoice *choice = g_new0(LocationChoice, 1);
    choice->widgets = d;
    g_object_set_data_full(G_OBJECT(d.dialog), "location-choice", choice, location_choice_free);
    // The dialog owns the models through the view; drop the builder's references.
    g_object_unref(d.shown);
    g_object_unref(d.places);

    GardenLocation location = garden_location();
    if (location.source != LOCATION_UNKNOWN)
        fill_coordinates(choice, location.lat_deg, location.lon_deg,
                         *location.place ? location.place : NULL);
    else
        gtk_label_set_text(GTK_LABEL(d.message_label),
                           _("No location is set yet: the time zone names no place."));
    garden_location_clear(&location);

    g_signal_connect(d.search_entry, "changed", G_CALLBACK(on_search_entry_changed), d.shown);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(d.place_view)), "changed",
                     G_CALLBACK(on_place_selection_changed), choice);
    g_signal_connect(d.place_view, "row-activated", G_CALLBACK(on_place_view_row_activated),
                     d.dialog);
    g_signal_connect(d.lat_entry, "changed", G_CALLBACK(on_coordinate_entry_changed), choice);
    g_signal_connect(d.lon_entry, "changed", G_CALLBACK(on_coordinate_entry_changed), choice);
    gtk_widget_grab_focus(d.search_entry);
    return d;
}

bool apply_location_dialog(LocationDialog *d)
{
    LocationChoice *choice = choice_of(d->dialog);
    double lat_deg = 0.0, lon_deg = 0.0;
    const bool lat_ok =
        parse_degrees(gtk_entry_get_text(GTK_ENTRY(d->lat_entry)), -90.0, 90.0, &lat_deg);
    const bool lon_ok =
        parse_degrees(gtk_entry_get_text(GTK_ENTRY(d->lon_entry)), -180.0, 180.0, &lon_deg);
    GString *message = g_string_new(NULL);
    if (!lat_ok)
        g_string_append(message, _("The latitude must be a number of degrees from -90 to 90, "
                                    "north positive, for example 52.52."));
    if (!lon_ok) {
        if (message->len)
            g_string_append_c(message, '\n');
        g_string_append(message, _("The longitude must be a number of degrees from -180 to 180, "
                                   "east positive, for example 13.40."));
    }
    if (lat_ok && lon_ok &&
        !save_garden_location(lat_deg, lon_deg, choice ? choice->place : NULL))
        g_string_append(message, _("The location could not be saved in the settings file."));
    gtk_label_set_text(GTK_LABEL(d->message_label), message->str);
    const bool kept = message->len == 0;
    g_string_free(message, TRUE);
    if (!kept)
        gtk_widget_grab_focus(lat_ok ? d->lon_entry : d->lat_entry);
    return kept;
}

bool run_location_dialog(GtkWindow *parent)
{
    LocationDialog dialog = build_location_dialog(parent);
    bool kept = false;
    while (!kept && gtk_dialog_run(GTK_DIALOG(dialog.dialog)) == GTK_RESPONSE_OK)
        kept = apply_location_dialog(&dialog);
    gtk_widget_destroy(dialog.dialog);
    return kept;
}

static void on_search_entry_changed(GtkEditable *, gpointer data)
{
    gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(data));
}

static void on_place_selection_changed(GtkTreeSelection *selection, gpointer data)
{
    LocationChoice *choice = (LocationChoice *)data;
    GtkTreeModel *model = NULL;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return;
    char *name = NULL;
    double lat_deg = 0.0, lon_deg = 0.0;
    gtk_tree_model_get(model, &iter, PLACE_COL_NAME, &name, PLACE_COL_LAT, &lat_deg,
                       PLACE_COL_LON, &lon_deg, -1);
    fill_coordinates(choice, lat_deg, lon_deg, name);
    g_free(name);
}

static void on_place_view_row_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *,
                                        gpointer dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

static void on_coordinate_entry_changed(GtkEditable *, gpointer data)
{
    LocationChoice *choice = (LocationChoice *)data;
    if (choice->filling)
        return;
    // Typed by hand: no longer the chosen place.
    g_free(choice->place);
    choice->place = NULL;
    gtk_label_set_text(GTK_LABEL(choice->widgets.message_label), "");
}
