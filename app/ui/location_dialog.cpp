#include "app/ui/location_dialog.h"

#include <string.h>

#include <initializer_list>

#include "app/moon/intl.h"
#include "app/shell/garden_location.h"
#include "app/shell/town_search.h"
#include "platform/zone_places.h"

static void on_search_entry_changed(GtkEditable *entry, gpointer data);
static void on_towns_found(GObject *source, GAsyncResult *result, gpointer data);
static void on_place_selection_changed(GtkTreeSelection *selection, gpointer data);
static void on_place_view_row_activated(GtkTreeView *view, GtkTreePath *path,
                                        GtkTreeViewColumn *column, gpointer data);
static void on_coordinate_entry_changed(GtkEditable *entry, gpointer data);
static void on_dialog_destroy(GtkWidget *dialog, gpointer data);

// The list shows the most fitting towns first; further ones would only bury them.
static const guint MAX_TOWNS_SHOWN = 200;
// The note and the messages wrap at this width and keep the room of their longest text, so
// that the fields below or beside them stay where they are whatever is shown.
static const int MESSAGE_WIDTH_PX = 560;
// A typed text is quoted in the note up to this many characters.
static const glong QUOTED_TEXT_CHARS = 40;

// The chosen place: the coordinates the entries hold and what is kept with them.
struct ChosenPlace {
    char *name;    // NULL when the user typed coordinates
    char *region;  // the town's region, NULL for a zone's place
    char *country; // the town's country, NULL for a zone's place
    char *zone;    // the place's time zone, NULL when typed
};

// What the handlers share: the widgets, the chosen place, whether the entries are being filled
// from the list, the search under way and the text the last search found nothing for.
struct LocationChoice {
    LocationDialog widgets;
    ChosenPlace chosen;
    bool filling;
    GCancellable *search; // NULL when no search is under way
    char *unfound;        // NULL when the list shows what was searched for
};

static void chosen_place_clear(ChosenPlace *chosen)
{
    g_free(chosen->name);
    g_free(chosen->region);
    g_free(chosen->country);
    g_free(chosen->zone);
    *chosen = ChosenPlace();
}

static void cancel_search(LocationChoice *choice)
{
    if (!choice->search)
        return;
    g_cancellable_cancel(choice->search);
    g_clear_object(&choice->search);
}

static void location_choice_free(gpointer data)
{
    LocationChoice *choice = (LocationChoice *)data;
    cancel_search(choice);
    chosen_place_clear(&choice->chosen);
    g_free(choice->unfound);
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

bool location_dialog_searching(LocationDialog *dialog)
{
    LocationChoice *choice = choice_of(dialog->dialog);
    return choice && choice->search;
}

// The note on a town that keeps another clock than the calendar. Newly allocated.
static char *other_clock_note(const char *town, const char *town_zone, const char *calendar_zone)
{
    return g_strdup_printf(_("%s keeps the time of %s, but the calendar shows every time on the "
                             "clock of %s (TZ, else the system's time zone): the moonrises and "
                             "moonsets are worked out for the town and shown on that clock."),
                           town, town_zone, calendar_zone);
}

// The chosen town's clock against the calendar's: a note when they differ, else NULL.
static char *zone_note(const ChosenPlace *chosen)
{
    if (!chosen->zone || !*chosen->zone)
        return NULL;
    char *calendar_zone = current_zone_name();
    if (!calendar_zone)
        calendar_zone = g_strdup("UTC");
    char *note = zones_keep_same_clock(chosen->zone, calendar_zone)
                     ? NULL
                     : other_clock_note(chosen->name ? chosen->name : "", chosen->zone,
                                        calendar_zone);
    g_free(calendar_zone);
    return note;
}

static char *unfound_note(const char *text)
{
    // g_utf8_substring reads past the end of a text shorter than the cut, so cut only a long one.
    char *quoted;
    if (g_utf8_strlen(text, -1) > QUOTED_TEXT_CHARS) {
        char *cut = g_utf8_substring(text, 0, QUOTED_TEXT_CHARS);
        quoted = g_strconcat(cut, "…", NULL);
        g_free(cut);
    } else {
        quoted = g_strdup(text);
    }
    char *note = g_strdup_printf(_("No town or place is named “%s”. Type the town's name in "
                                   "English or in the language of the interface, or its "
                                   "coordinates below."),
                                 quoted);
    g_free(quoted);
    return note;
}

// The note under the list: what the search found nothing for, else the chosen town's clock.
static void update_note(LocationChoice *choice)
{
    char *note = choice->unfound ? unfound_note(choice->unfound) : zone_note(&choice->chosen);
    gtk_label_set_text(GTK_LABEL(choice->widgets.note_label), note ? note : "");
    g_free(note);
}

static void set_degrees(GtkWidget *entry, double value_deg)
{
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(text, sizeof text, "%.4f", value_deg);
    gtk_entry_set_text(GTK_ENTRY(entry), text);
}

// The coordinates of a place, filled in without counting as typed by hand; chosen is taken
// over.
static void fill_coordinates(LocationChoice *choice, double lat_deg, double lon_deg,
                             ChosenPlace chosen)
{
    choice->filling = true;
    set_degrees(choice->widgets.lat_entry, lat_deg);
    set_degrees(choice->widgets.lon_entry, lon_deg);
    choice->filling = false;
    chosen_place_clear(&choice->chosen);
    choice->chosen = chosen;
    gtk_label_set_text(GTK_LABEL(choice->widgets.message_label), "");
    update_note(choice);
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

// Whether the zone's place in row iter of the places matches folded_needle by its name, zone
// (blanks for underscores, as "New_York" is written) or comment.
static bool place_matches(GtkTreeModel *places, GtkTreeIter *iter, const char *folded_needle)
{
    if (!*folded_needle)
        return true;
    char *name = NULL, *zone = NULL, *comment = NULL;
    gtk_tree_model_get(places, iter, PLACE_COL_NAME, &name, PLACE_COL_ZONE, &zone,
                       PLACE_COL_REGION, &comment, -1);
    if (zone)
        g_strdelimit(zone, "_", ' ');
    const bool matches = contains_folded(name, folded_needle) ||
                         contains_folded(zone, folded_needle) ||
                         contains_folded(comment, folded_needle);
    g_free(name);
    g_free(zone);
    g_free(comment);
    return matches;
}

// "Tver', Tver' Oblast, Russia (Europe/Moscow)" as markup, for the row's tooltip.
static char *row_tooltip(const char *name, const char *region, const char *country,
                         const char *zone)
{
    GString *text = g_string_new(name);
    for (const char *part : {region, country})
        if (part && *part)
            g_string_append_printf(text, ", %s", part);
    g_string_append_printf(text, " (%s)", zone);
    char *markup = g_markup_escape_text(text->str, -1);
    g_string_free(text, TRUE);
    return markup;
}

static void append_row(GtkListStore *store, const char *name, const char *region,
                       const char *country, const char *zone, double lat_deg, double lon_deg,
                       bool town)
{
    char *tooltip = row_tooltip(name, region, country, zone);
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, PLACE_COL_NAME, name, PLACE_COL_REGION, region,
                       PLACE_COL_COUNTRY, country, PLACE_COL_ZONE, zone, PLACE_COL_LAT, lat_deg,
                       PLACE_COL_LON, lon_deg, PLACE_COL_TOWN, town, PLACE_COL_TOOLTIP, tooltip,
                       -1);
    g_free(tooltip);
}

static GtkListStore *new_place_store(void)
{
    return gtk_list_store_new(PLACE_COL_COUNT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_DOUBLE, G_TYPE_DOUBLE, G_TYPE_BOOLEAN,
                              G_TYPE_STRING);
}

// The principal places of the time zones, by name: the table's comment stands as the region
// and its countries' codes as the country.
static GtkListStore *build_place_store(void)
{
    GtkListStore *store = new_place_store();
    GArray *places = system_zone_places();
    for (guint i = 0; i < places->len; i++) {
        const ZonePlace &place = g_array_index(places, ZonePlace, i);
        char *name = zone_place_name(place.zone);
        append_row(store, name, place.comment, place.countries, place.zone, place.lat_deg,
                   place.lon_deg, false);
        g_free(name);
    }
    zone_places_free(places);
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store), PLACE_COL_NAME,
                                         GTK_SORT_ASCENDING);
    return store;
}

// Lists the zones' places that match text; when none does, the note says so.
static void show_places(LocationChoice *choice, const char *text)
{
    GtkListStore *shown = GTK_LIST_STORE(choice->widgets.shown);
    GtkTreeModel *places = GTK_TREE_MODEL(choice->widgets.places);
    gtk_list_store_clear(shown);
    char *folded_needle = g_utf8_casefold(text, -1);
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(places, &iter); more;
         more = gtk_tree_model_iter_next(places, &iter)) {
        if (!place_matches(places, &iter, folded_needle))
            continue;
        char *name = NULL, *region = NULL, *country = NULL, *zone = NULL;
        double lat_deg = 0.0, lon_deg = 0.0;
        gtk_tree_model_get(places, &iter, PLACE_COL_NAME, &name, PLACE_COL_REGION, &region,
                           PLACE_COL_COUNTRY, &country, PLACE_COL_ZONE, &zone, PLACE_COL_LAT,
                           &lat_deg, PLACE_COL_LON, &lon_deg, -1);
        append_row(shown, name, region, country, zone, lat_deg, lon_deg, false);
        g_free(name);
        g_free(region);
        g_free(country);
        g_free(zone);
    }
    g_free(folded_needle);
    g_free(choice->unfound);
    choice->unfound = *text && gtk_tree_model_iter_n_children(choice->widgets.shown, NULL) == 0
                          ? g_strdup(text)
                          : NULL;
    update_note(choice);
}

static void show_towns(LocationChoice *choice, GArray *towns)
{
    GtkListStore *shown = GTK_LIST_STORE(choice->widgets.shown);
    gtk_list_store_clear(shown);
    for (guint i = 0; i < towns->len; i++) {
        const Town &town = g_array_index(towns, Town, i);
        append_row(shown, town.name, town.region, town.country, town.zone, town.lat_deg,
                   town.lon_deg, true);
    }
    g_clear_pointer(&choice->unfound, g_free);
    update_note(choice);
}

// The typed text without blanks around it. Newly allocated.
static char *search_text(LocationChoice *choice)
{
    return g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(choice->widgets.search_entry))));
}

// Starts looking up what the search field holds; an empty field lists every zone's place.
static void start_search(LocationChoice *choice)
{
    cancel_search(choice);
    char *text = search_text(choice);
    if (*text) {
        choice->search = g_cancellable_new();
        town_search_async(text, MAX_TOWNS_SHOWN, choice->search, on_towns_found, choice);
    } else {
        show_places(choice, text);
    }
    g_free(text);
}

static void add_text_column(GtkWidget *view, const char *title, int column, int width_chars,
                            bool expand)
{
    GtkCellRenderer *renderer = gtk_cell_renderer_text_new();
    // Long names end in an ellipsis (the row's tooltip shows them whole), so that every
    // column fits the list's width.
    g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", width_chars, NULL);
    GtkTreeViewColumn *view_column =
        gtk_tree_view_column_new_with_attributes(title, renderer, "text", column, NULL);
    gtk_tree_view_column_set_resizable(view_column, TRUE);
    gtk_tree_view_column_set_expand(view_column, expand);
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

// A wrapping label that keeps the room of the longest of texts whatever it shows.
static GtkWidget *new_reserved_label(GtkWidget *box, const char *const *texts, int count)
{
    GtkWidget *label = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    // Measured in the font the label is drawn in, which its place in the dialog decides.
    gtk_widget_ensure_style(label);
    int height_px = 0;
    for (int i = 0; i < count; i++) {
        PangoLayout *layout = gtk_widget_create_pango_layout(label, texts[i]);
        pango_layout_set_width(layout, MESSAGE_WIDTH_PX * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        int width_px = 0, text_height_px = 0;
        pango_layout_get_pixel_size(layout, &width_px, &text_height_px);
        height_px = MAX(height_px, text_height_px);
        g_object_unref(layout);
    }
    gtk_widget_set_size_request(label, MESSAGE_WIDTH_PX, height_px);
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
    gtk_window_set_default_size(GTK_WINDOW(d.dialog), 640, 540);
    GtkWidget *content = gtk_vbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d.dialog)->vbox), content, TRUE, TRUE, 0);

    GtkWidget *intro = gtk_label_new(_("Moonrise, moonset and the lunar day are worked out for "
                                       "this place. Find your town by its name, or type its "
                                       "coordinates in decimal degrees."));
    gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
    gtk_widget_set_size_request(intro, MESSAGE_WIDTH_PX, -1);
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
    d.shown = GTK_TREE_MODEL(new_place_store());
    d.place_view = gtk_tree_view_new_with_model(d.shown);
    add_text_column(d.place_view, _("Place"), PLACE_COL_NAME, 16, false);
    add_text_column(d.place_view, _("Region"), PLACE_COL_REGION, 16, true);
    add_text_column(d.place_view, _("Country"), PLACE_COL_COUNTRY, 12, false);
    add_text_column(d.place_view, _("Time zone"), PLACE_COL_ZONE, 16, false);
    gtk_tree_view_set_tooltip_column(GTK_TREE_VIEW(d.place_view), PLACE_COL_TOOLTIP);
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), d.place_view);
    gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);

    const char *sample_town = "General Enrique Mosconi";
    const char *sample_zone = "America/Argentina/Buenos_Aires";
    char *sample_zone_note = other_clock_note(sample_town, sample_zone, sample_zone);
    char *sample_text = g_strnfill(QUOTED_TEXT_CHARS, 'W');
    char *sample_unfound_note = unfound_note(sample_text);
    const char *const notes[] = {sample_zone_note, sample_unfound_note};
    d.note_label = new_reserved_label(content, notes, G_N_ELEMENTS(notes));
    g_free(sample_zone_note);
    g_free(sample_text);
    g_free(sample_unfound_note);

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

    const char *lat_message = _("The latitude must be a number of degrees from -90 to 90, "
                                "north positive, for example 52.52.");
    const char *lon_message = _("The longitude must be a number of degrees from -180 to 180, "
                                "east positive, for example 13.40.");
    char *both_messages = g_strconcat(lat_message, "\n", lon_message, NULL);
    const char *const messages[] = {both_messages,
                                    _("No location is set yet: the time zone names no place."),
                                    _("The location could not be saved in the settings file.")};
    d.message_label = new_reserved_label(content, messages, G_N_ELEMENTS(messages));
    g_free(both_messages);
    GdkColor red = {0, 0xC000, 0x0000, 0x0000};
    gtk_widget_modify_fg(d.message_label, GTK_STATE_NORMAL, &red);
    gtk_widget_show_all(content);

    LocationChoice *choice = g_new0(LocationChoice, 1);
    choice->widgets = d;
    g_object_set_data_full(G_OBJECT(d.dialog), "location-choice", choice, location_choice_free);
    // The view owns the list it shows; the dialog's data holds the zones' places.
    g_object_unref(d.shown);
    g_object_set_data_full(G_OBJECT(d.dialog), "location-places", d.places, g_object_unref);

    show_places(choice, "");
    GardenLocation location = garden_location();
    if (location.source != LOCATION_UNKNOWN) {
        auto text_or_null = [](const char *text) { return *text ? g_strdup(text) : NULL; };
        fill_coordinates(choice, location.lat_deg, location.lon_deg,
                         {text_or_null(location.place), text_or_null(location.region),
                          text_or_null(location.country), text_or_null(location.zone)});
    } else {
        gtk_label_set_text(GTK_LABEL(d.message_label),
                           _("No location is set yet: the time zone names no place."));
    }
    garden_location_clear(&location);

    g_signal_connect(d.search_entry, "changed", G_CALLBACK(on_search_entry_changed), choice);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(d.place_view)), "changed",
                     G_CALLBACK(on_place_selection_changed), choice);
    g_signal_connect(d.place_view, "row-activated", G_CALLBACK(on_place_view_row_activated),
                     d.dialog);
    g_signal_connect(d.lat_entry, "changed", G_CALLBACK(on_coordinate_entry_changed), choice);
    g_signal_connect(d.lon_entry, "changed", G_CALLBACK(on_coordinate_entry_changed), choice);
    g_signal_connect(d.dialog, "destroy", G_CALLBACK(on_dialog_destroy), choice);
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
    const ChosenPlace none = {};
    const ChosenPlace &chosen = choice ? choice->chosen : none;
    if (lat_ok && lon_ok &&
        !save_garden_location(lat_deg, lon_deg, chosen.name, chosen.region, chosen.country,
                              chosen.zone))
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
    start_search((LocationChoice *)data);
}

static void on_towns_found(GObject *, GAsyncResult *result, gpointer data)
{
    GError *error = NULL;
    GArray *towns = town_search_finish(result, &error);
    if (!towns) {
        // Cancelled: a newer search, or the dialog's end, took its place.
        g_error_free(error);
        return;
    }
    LocationChoice *choice = (LocationChoice *)data;
    g_clear_object(&choice->search);
    if (towns->len > 0) {
        show_towns(choice, towns);
    } else {
        char *text = search_text(choice);
        show_places(choice, text);
        g_free(text);
    }
    towns_free(towns);
}

static void on_place_selection_changed(GtkTreeSelection *selection, gpointer data)
{
    LocationChoice *choice = (LocationChoice *)data;
    GtkTreeModel *model = NULL;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return;
    ChosenPlace chosen = {};
    double lat_deg = 0.0, lon_deg = 0.0;
    gboolean town = FALSE;
    gtk_tree_model_get(model, &iter, PLACE_COL_NAME, &chosen.name, PLACE_COL_ZONE, &chosen.zone,
                       PLACE_COL_LAT, &lat_deg, PLACE_COL_LON, &lon_deg, PLACE_COL_TOWN, &town,
                       -1);
    // A zone's place keeps only its name: the table's comment and codes are no region and
    // country.
    if (town)
        gtk_tree_model_get(model, &iter, PLACE_COL_REGION, &chosen.region, PLACE_COL_COUNTRY,
                           &chosen.country, -1);
    fill_coordinates(choice, lat_deg, lon_deg, chosen);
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
    chosen_place_clear(&choice->chosen);
    gtk_label_set_text(GTK_LABEL(choice->widgets.message_label), "");
    update_note(choice);
}

static void on_dialog_destroy(GtkWidget *, gpointer data)
{
    // A search that ends later finds no dialog to fill.
    cancel_search((LocationChoice *)data);
}
