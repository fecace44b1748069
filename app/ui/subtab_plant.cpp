#include "app/ui/subtab_plant.h"

#include <math.h>
#include <string.h>

#include "app/moon/intl.h"
#include "app/moon/plant_catalogue.h"

enum { PLANT_NAME_COLUMN = 0, PLANT_ID_COLUMN = 1 };

static gint compare_plant_names(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer data);
static gint keep_store_order(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer data);
static void restore_selected_plant(PlantPanel *panel);
static void on_plant_view_state_changed(GtkWidget *view, GtkStateType previous, gpointer data);
static void on_filter_combo_changed(GtkComboBox *combo, gpointer panel);
static void on_plant_selection_changed(GtkTreeSelection *selection, gpointer panel);
static void on_panel_destroy(GtkWidget *widget, gpointer panel);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer panel);
static gboolean snap_plant_list_to_row(gpointer data);

static gint compare_plant_names(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer)
{
    char *name_a = NULL, *name_b = NULL;
    gtk_tree_model_get(model, a, PLANT_NAME_COLUMN, &name_a, -1);
    gtk_tree_model_get(model, b, PLANT_NAME_COLUMN, &name_b, -1);
    gint order = g_utf8_collate(name_a ? name_a : "", name_b ? name_b : "");
    g_free(name_a);
    g_free(name_b);
    return order;
}

// The "unsorted" state of the sorting model while it is refilled: every row compares equal, so
// rows stay in the store's order and nothing is sorted until the refill is complete.
static gint keep_store_order(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *, gpointer)
{
    return 0;
}

PlantPanel *build_plant_panel(CalendarModel *model)
{
    PlantPanel *p = g_new0(PlantPanel, 1);
    p->model = model;
    GtkWidget *panel = gtk_vbox_new(FALSE, 0);
    p->panel = panel;
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);

    p->plant_store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    p->plant_sort_model = gtk_tree_model_sort_new_with_model(GTK_TREE_MODEL(p->plant_store));
    g_object_unref(p->plant_store); // the sort model holds it
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(p->plant_sort_model), PLANT_NAME_COLUMN,
                                    compare_plant_names, NULL, NULL);
    gtk_tree_sortable_set_default_sort_func(GTK_TREE_SORTABLE(p->plant_sort_model),
                                            keep_store_order, NULL, NULL);
    GtkWidget *plant_view = gtk_tree_view_new_with_model(p->plant_sort_model);
    p->plant_view = plant_view;
    g_object_unref(p->plant_sort_model); // the view holds it

    GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes(
        _("List of plants"), gtk_cell_renderer_text_new(), "text", PLANT_NAME_COLUMN, NULL);
    gtk_tree_view_column_set_sort_column_id(column, PLANT_NAME_COLUMN);
    gtk_tree_view_append_column(GTK_TREE_VIEW(plant_view), column);

    gtk_container_add(GTK_CONTAINER(scrolled), plant_view);
    gtk_box_pack_start(GTK_BOX(panel), scrolled, TRUE, TRUE, 0);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(plant_view)), "changed",
                     G_CALLBACK(on_plant_selection_changed), p);
    g_signal_connect(plant_view, "state-changed", G_CALLBACK(on_plant_view_state_changed), NULL);
    gtk_widget_set_sensitive(plant_view, model->current_work < WORK_WEEDING);

    GtkWidget *filter_label = gtk_label_new(_("Filter"));
    gtk_box_pack_start(GTK_BOX(panel), filter_label, FALSE, FALSE, 0);
    GtkWidget *filter_combo = gtk_combo_box_new_text();
    p->filter_combo = filter_combo;
    for (int i = 0; i < PLANT_FILTER_COUNT; i++)
        gtk_combo_box_append_text(GTK_COMBO_BOX(filter_combo), _(PLANT_FILTER_NAMES[i]));
    gtk_combo_box_set_active(GTK_COMBO_BOX(filter_combo), model->current_filter);
    atk_object_set_name(gtk_widget_get_accessible(filter_combo), _("Filter"));
    gtk_box_pack_start(GTK_BOX(panel), filter_combo, FALSE, FALSE, 0);
    g_signal_connect(filter_combo, "changed", G_CALLBACK(on_filter_combo_changed), p);
    g_signal_connect(panel, "destroy", G_CALLBACK(on_panel_destroy), p);
    add_model_listener(model, on_model_changed, p);
    g_signal_emit_by_name(filter_combo, "changed");

    restore_selected_plant(p);
    return p;
}

static void on_panel_destroy(GtkWidget *, gpointer data)
{
    PlantPanel *panel = (PlantPanel *)data;
    remove_model_listener(panel->model, on_model_changed, panel);
    if (panel->snap_source)
        g_source_remove(panel->snap_source);
    g_free(panel);
}

// The list is usable for plant works only; it follows the filter chosen elsewhere.
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data)
{
    PlantPanel *panel = (PlantPanel *)data;
    if (changes & MODEL_CHOICES)
        gtk_widget_set_sensitive(panel->plant_view, model->current_work < WORK_WEEDING);
    if ((changes & MODEL_FILTER) &&
        gtk_combo_box_get_active(GTK_COMBO_BOX(panel->filter_combo)) != model->current_filter)
        gtk_combo_box_set_active(GTK_COMBO_BOX(panel->filter_combo), model->current_filter);
}

// A greyed list draws its selected row in the selection's text colour on the greyed background,
// which themes make white on light grey: while the list is greyed, that row takes the normal
// text colour, so it reads and still stands apart from the greyed rows.
static void on_plant_view_state_changed(GtkWidget *view, GtkStateType, gpointer)
{
    if (gtk_widget_is_sensitive(view)) {
        gtk_widget_modify_text(view, GTK_STATE_ACTIVE, NULL);
        gtk_widget_modify_text(view, GTK_STATE_SELECTED, NULL);
        return;
    }
    GdkColor text = gtk_widget_get_style(view)->text[GTK_STATE_NORMAL];
    gtk_widget_modify_text(view, GTK_STATE_ACTIVE, &text);
    gtk_widget_modify_text(view, GTK_STATE_SELECTED, &text);
}

// Selects the row of the saved plant and centres it; a plant the filter hides, or an index
// that names no plant, leaves the list without a selection.
static void restore_selected_plant(PlantPanel *panel)
{
    const PlantRecord *plant = chosen_plant(panel->model);
    if (!plant)
        return;
    const char *name = plant->name;
    GtkTreeModel *plant_sort_model = panel->plant_sort_model;
    GtkWidget *plant_view = panel->plant_view;
    GtkTreeIter iter;
    for (gboolean valid = gtk_tree_model_get_iter_first(plant_sort_model, &iter); valid;
         valid = gtk_tree_model_iter_next(plant_sort_model, &iter)) {
        char *row_name = NULL;
        gtk_tree_model_get(plant_sort_model, &iter, PLANT_NAME_COLUMN, &row_name, -1);
        bool equal = row_name && name && strcmp(row_name, name) == 0;
        g_free(row_name);
        if (!equal)
            continue;
        GtkTreePath *path = gtk_tree_model_get_path(plant_sort_model, &iter);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(plant_view), path, NULL, FALSE);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(plant_view), path, NULL, TRUE, 0.5, 0.5);
        gtk_tree_path_free(path);
        // Once the centring has been applied (after the list is laid out and drawn), the list
        // starts on a whole row.
        if (panel->snap_source)
            g_source_remove(panel->snap_source);
        panel->snap_source = g_idle_add_full(G_PRIORITY_LOW, snap_plant_list_to_row, panel, NULL);
        return;
    }
}

void fill_plant_list(GtkWidget *view, int32_t group_mask)
{
    // Without a catalogue the list stays as it was, rows and order.
    if (!articles_plant) {
        g_log(NULL, G_LOG_LEVEL_CRITICAL, "file %s: line %d: assertion `%s' failed",
              ".\\subtab_plant", 1415, "articles_plant != NULL");
        return;
    }
    GtkTreeModel *sort_model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkListStore *store =
        GTK_LIST_STORE(gtk_tree_model_sort_get_model(GTK_TREE_MODEL_SORT(sort_model)));
    // In store order while filling, so that the rows are sorted once after the last insertion.
    // (GtkTreeModelSort has no working "unsorted" state: its insertions then look up a sort
    // column that does not exist.)
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sort_model),
                                         GTK_TREE_SORTABLE_DEFAULT_SORT_COLUMN_ID,
                                         GTK_SORT_ASCENDING);
    gtk_list_store_clear(store);
    for (guint i = 0; i < articles_plant->len; i++) {
        const PlantRecord &plant = g_array_index(articles_plant, PlantRecord, i);
        if (!plant.name || plant.name[0] == '\0')
            continue;
        if (group_mask != 0 && (plant.groups & group_mask) == 0)
            continue;
        gtk_list_store_insert_with_values(store, NULL, -1, PLANT_NAME_COLUMN, plant.name,
                                          PLANT_ID_COLUMN, plant.id, -1);
    }
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sort_model), PLANT_NAME_COLUMN,
                                         GTK_SORT_ASCENDING);
}

static void on_filter_combo_changed(GtkComboBox *combo, gpointer data)
{
    PlantPanel *panel = (PlantPanel *)data;
    int index = gtk_combo_box_get_active(combo);
    if (index < 0)
        return;
    choose_filter(panel->model, index);
    fill_plant_list(panel->plant_view, plant_filter_mask(index));
}

static void on_plant_selection_changed(GtkTreeSelection *selection, gpointer data)
{
    PlantPanel *panel = (PlantPanel *)data;
    GtkTreeModel *model = NULL;
    GtkTreeIter iter;
    // A refill that removed the selected row: the last chosen plant stays in force.
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return;
    int id = -1;
    gtk_tree_model_get(model, &iter, PLANT_ID_COLUMN, &id, -1);
    guint index = 0;
    while (index < articles_plant->len &&
           g_array_index(articles_plant, PlantRecord, index).id != id)
        index++;
    choose_plant(panel->model, (int)index);
}

// Moves the centred list by less than half a row, so that no row is cut at its top edge. Waits
// (as an idle source) until the list of the panel, data, has its window; the panel removes it
// when it is taken down.
static gboolean snap_plant_list_to_row(gpointer data)
{
    PlantPanel *panel = (PlantPanel *)data;
    GtkWidget *view = panel->plant_view;
    guint *source = &panel->snap_source;
    GtkTreePath *first = gtk_tree_path_new_first();
    GdkRectangle row = {};
    if (gtk_widget_get_realized(view))
        gtk_tree_view_get_background_area(GTK_TREE_VIEW(view), first, NULL, &row);
    gtk_tree_path_free(first);
    if (row.height <= 0)
        return TRUE;
    *source = 0;
    GtkAdjustment *adjustment = gtk_tree_view_get_vadjustment(GTK_TREE_VIEW(view));
    if (!adjustment)
        return FALSE;
    const double value = gtk_adjustment_get_value(adjustment);
    const double highest =
        gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    double whole = floor(value / row.height + 0.5) * row.height;
    whole = CLAMP(whole, gtk_adjustment_get_lower(adjustment), MAX(highest, 0.0));
    if (whole != value)
        gtk_adjustment_set_value(adjustment, whole);
    return FALSE;
}
