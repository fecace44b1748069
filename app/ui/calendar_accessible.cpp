/*
 * Gives the calendar's drawing area an accessible table whose children are the days of the shown
 * month, so that a screen reader can read, move through and select days. CalendarArea replaces
 * get_accessible, and on the first request builds an accessible whose type derives, at run time,
 * from the type the accessibility module gives drawing areas. Initialize makes MAX_MONTH_DAYS day
 * objects at once, and every query reads the CalendarModel stored on the area under MODEL_KEY, so
 * answers follow whichever month is shown. A model listener renames days and emits change signals.
 * The area's destroy handler removes that listener and clears the model, after which queries give
 * empty or defunct answers.
 */
#include "app/ui/calendar_accessible.h"

#include "app/ui/date_formats.h"
#include "app/ui/day_tooltip.h"
#include "app/ui/month_layout.h"

static AtkObject *calendar_area_get_accessible(GtkWidget *widget);
static void on_calendar_area_destroy(GtkWidget *area, gpointer accessible);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer accessible);

static const char MODEL_KEY[] = "calendar-model";
static const char ACCESSIBLE_KEY[] = "calendar-accessible";
static const char DAYS_KEY[] = "calendar-days";
// The table's column count; day places are divided by it and reduced modulo it.
enum { WEEKDAYS = 7 };

// The drawing area of the calendar: its own type only to hand out its own accessible object.
struct CalendarArea {
    GtkDrawingArea parent;
};
struct CalendarAreaClass {
    GtkDrawingAreaClass parent_class;
};
// Also defines calendar_area_parent_class, to which calendar_area_get_accessible falls back.
G_DEFINE_TYPE(CalendarArea, calendar_area, GTK_TYPE_DRAWING_AREA)

static void calendar_area_class_init(CalendarAreaClass *klass)
{
    // Requests for the widget's accessible come here instead of to GtkWidget's own lookup.
    GTK_WIDGET_CLASS(klass)->get_accessible = calendar_area_get_accessible;
}

static void calendar_area_init(CalendarArea *) {}

// One day of the shown month. It knows its calendar only weakly: a screen reader may keep it
// after the window has gone.
struct DayAccessible {
    AtkObject parent;
    // Day of the month from 1, fixed at creation; the object stands for that day of whichever
    // month is shown.
    int day;
    // A weak pointer: GObject sets it to NULL when the area is finalised, and model_of(NULL) then
    // gives NULL, so every query answers as for a defunct day.
    GtkWidget *area;
};
struct DayAccessibleClass {
    AtkObjectClass parent_class;
};
static void day_accessible_component_init(AtkComponentIface *iface);
static void day_accessible_table_cell_init(AtkTableCellIface *iface);
G_DEFINE_TYPE_WITH_CODE(DayAccessible, day_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, day_accessible_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL,
                                                  day_accessible_table_cell_init))

static CalendarModel *model_of(GtkWidget *area)
{
    // NULL both once the area has gone and after its destroy handler has cleared MODEL_KEY.
    return area ? (CalendarModel *)g_object_get_data(G_OBJECT(area), MODEL_KEY) : NULL;
}

// A day past the month, such as 31 while February is shown, is marked only DEFUNCT. FOCUSED is
// added only together with SELECTED, and only while the area itself holds keyboard focus.
static AtkStateSet *day_accessible_ref_state_set(AtkObject *object)
{
    AtkStateSet *states = atk_state_set_new();
    const DayAccessible *day = (DayAccessible *)object;
    const CalendarModel *model = model_of(day->area);
    if (!model || day->day > model->month_table.days_in_month) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
    atk_state_set_add_state(states, ATK_STATE_TRANSIENT);
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (model->selected_day == day->day) {
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
        if (gtk_widget_is_focus(day->area))
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

static gint day_accessible_get_index_in_parent(AtkObject *object)
{
    // Children are kept in day order, so day d sits at index d - 1, as in ref_child.
    return ((DayAccessible *)object)->day - 1;
}

// The day's cell as last drawn, on the screen or in its top-level window, so that a magnifier
// can follow the selected day; nothing before the calendar is drawn.
static void day_accessible_get_extents(AtkComponent *component, gint *x, gint *y, gint *width,
                                       gint *height, AtkCoordType coord_type)
{
    *x = *y = *width = *height = 0;
    const DayAccessible *day = (DayAccessible *)component;
    const CalendarModel *model = model_of(day->area);
    GdkWindow *window = day->area ? gtk_widget_get_window(day->area) : NULL;
    if (!model || !window || day->day > model->month_table.days_in_month)
        return;
    // day_cells holds each cell as last drawn, in the area's coordinates; an empty rectangle means
    // not drawn yet and leaves all four values zero.
    const DayCell &cell = model->day_cells[day->day - 1];
    if (cell.x1 <= cell.x0 || cell.y1 <= cell.y0)
        return;
    int origin_x = 0, origin_y = 0;
    // The area's screen origin is shifted, for ATK_XY_WINDOW, by that of its top level: an area at
    // 300,200 in a top level at 100,50 gives 200,150.
    gdk_window_get_origin(window, &origin_x, &origin_y);
    if (coord_type == ATK_XY_WINDOW) {
        int top_x = 0, top_y = 0;
        GdkWindow *top = gtk_widget_get_window(gtk_widget_get_toplevel(day->area));
        if (top)
            gdk_window_get_origin(top, &top_x, &top_y);
        origin_x -= top_x;
        origin_y -= top_y;
    }
    *x = origin_x + cell.x0;
    *y = origin_y + cell.y0;
    *width = cell.x1 - cell.x0;
    *height = cell.y1 - cell.y0;
}

static gboolean day_accessible_grab_focus(AtkComponent *component)
{
    DayAccessible *day = (DayAccessible *)component;
    CalendarModel *model = model_of(day->area);
    if (!model || day->day > model->month_table.days_in_month)
        return FALSE;
    // Focus is taken before select_day, so that an announcement of the new selection finds the
    // area focused.
    gtk_widget_grab_focus(day->area);
    select_day(model, day->day);
    return TRUE;
}

static void day_accessible_component_init(AtkComponentIface *iface)
{
    iface->get_extents = day_accessible_get_extents;
    iface->grab_focus = day_accessible_grab_focus;
}

// As a cell of the table: its week and weekday.
static gboolean day_accessible_get_position(AtkTableCell *cell, gint *row, gint *column)
{
    const DayAccessible *day = (DayAccessible *)cell;
    const CalendarModel *model = model_of(day->area);
    if (!model || day->day > model->month_table.days_in_month)
        return FALSE;
    // The place counts from the table's first cell: with the first day in column 3, day 10 is
    // place 12, which is row 1, column 5.
    const int place = month_first_column(&model->month_table, model->week_start) + day->day - 1;
    *row = place / WEEKDAYS;
    *column = place % WEEKDAYS;
    return TRUE;
}

static gint day_accessible_get_span(AtkTableCell *)
{
    // Every day covers one cell, so its row span and its column span are both one.
    return 1;
}

static AtkObject *day_accessible_get_table(AtkTableCell *cell)
{
    AtkObject *table = atk_object_get_parent(ATK_OBJECT(cell));
    // get_table hands out a new reference, whereas atk_object_get_parent does not.
    return table ? ATK_OBJECT(g_object_ref(table)) : NULL;
}

static GPtrArray *day_accessible_get_column_header_cells(AtkTableCell *cell)
{
    // The array owns one reference for each header; it stays empty when the position or the table
    // is unknown.
    GPtrArray *headers = g_ptr_array_new_with_free_func(g_object_unref);
    gint row = 0, column = 0;
    AtkObject *table = atk_object_get_parent(ATK_OBJECT(cell));
    if (table && ATK_IS_TABLE(table) && day_accessible_get_position(cell, &row, &column)) {
        AtkObject *header = atk_table_get_column_header(ATK_TABLE(table), column);
        if (header)
            g_ptr_array_add(headers, g_object_ref(header));
    }
    return headers;
}

static void day_accessible_table_cell_init(AtkTableCellIface *iface)
{
    iface->get_position = day_accessible_get_position;
    iface->get_row_span = day_accessible_get_span;
    iface->get_column_span = day_accessible_get_span;
    iface->get_table = day_accessible_get_table;
    iface->get_column_header_cells = day_accessible_get_column_header_cells;
}

static void day_accessible_finalize(GObject *object)
{
    DayAccessible *day = (DayAccessible *)object;
    // While the area lives, this detaches the weak pointer, so that the area's end does not write
    // into a day that is already freed.
    if (day->area)
        g_object_remove_weak_pointer(G_OBJECT(day->area), (gpointer *)&day->area);
    G_OBJECT_CLASS(day_accessible_parent_class)->finalize(object);
}

static void day_accessible_class_init(DayAccessibleClass *klass)
{
    ATK_OBJECT_CLASS(klass)->ref_state_set = day_accessible_ref_state_set;
    ATK_OBJECT_CLASS(klass)->get_index_in_parent = day_accessible_get_index_in_parent;
    G_OBJECT_CLASS(klass)->finalize = day_accessible_finalize;
}

static void day_accessible_init(DayAccessible *) {}

// The calendar's accessible: the widget accessible that accessibility gives every drawing
// area, with the days as its children. Its type derives at run time from that one, which is
// known only once the accessibility module has loaded.
static AtkObjectClass *calendar_accessible_parent_class = NULL;

// Owned by the calendar accessible's object data. All MAX_MONTH_DAYS days exist even in short
// months, so each child keeps its identity when the month changes.
struct DayChildren {
    DayAccessible *days[MAX_MONTH_DAYS];
    AtkObject *column_headers[WEEKDAYS]; // the weekdays' names, made when first asked for
    int selected;                        // the day announced as selected, 0 for none
};

static void free_day_children(gpointer data)
{
    DayChildren *children = (DayChildren *)data;
    // Each day holds one reference here; a screen reader that has its own keeps the day alive, and
    // the weak area pointer covers that case.
    for (DayAccessible *day : children->days)
        g_object_unref(day);
    for (AtkObject *header : children->column_headers)
        if (header)
            g_object_unref(header);
    g_free(children);
}

static DayChildren *children_of(AtkObject *accessible)
{
    return (DayChildren *)g_object_get_data(G_OBJECT(accessible), DAYS_KEY);
}

static GtkWidget *area_of(AtkObject *accessible)
{
    return gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
}

static gint calendar_accessible_get_n_children(AtkObject *accessible)
{
    const CalendarModel *model = model_of(area_of(accessible));
    // Clamped to 0..MAX_MONTH_DAYS so that ref_child and name_days never index past days; without
    // a model there are no children.
    return model ? CLAMP(model->month_table.days_in_month, 0, (int)MAX_MONTH_DAYS) : 0;
}

static AtkObject *calendar_accessible_ref_child(AtkObject *accessible, gint i)
{
    DayChildren *children = children_of(accessible);
    // children is NULL only until initialize has stored it.
    if (!children || i < 0 || i >= calendar_accessible_get_n_children(accessible))
        return NULL;
    return ATK_OBJECT(g_object_ref(children->days[i]));
}

// Names and describes every day of the shown month afresh.
static void name_days(AtkObject *accessible)
{
    const CalendarModel *model = model_of(area_of(accessible));
    DayChildren *children = children_of(accessible);
    const int n = calendar_accessible_get_n_children(accessible);
    // Without a model n is 0 and no day is touched; a NULL name or reasons text becomes an empty
    // string.
    for (int d = 1; d <= n; d++) {
        AtkObject *day = ATK_OBJECT(children->days[d - 1]);
        char *name = day_spoken_name(model, d);
        char *reasons = day_reasons_text(model, d);
        atk_object_set_name(day, name ? name : "");
        atk_object_set_description(day, reasons ? reasons : "");
        g_free(name);
        g_free(reasons);
    }
}

// Announces the model's selected day as the calendar's focused child; again, when another
// month has put another day behind the same child.
static void announce_selection(AtkObject *accessible, bool again)
{
    GtkWidget *area = area_of(accessible);
    const CalendarModel *model = model_of(area);
    DayChildren *children = children_of(accessible);
    const int selected = model ? model->selected_day : 0;
    // children->selected holds what was announced last, so an unchanged selection is not announced
    // twice; again forces the announcement when a new month puts another date behind the same
    // child.
    if (children->selected == selected && !again)
        return;
    // The old day loses SELECTED and FOCUSED first, even when it is the same child being announced
    // again.
    if (children->selected > 0) {
        AtkObject *before = ATK_OBJECT(children->days[children->selected - 1]);
        atk_object_notify_state_change(before, ATK_STATE_SELECTED, FALSE);
        atk_object_notify_state_change(before, ATK_STATE_FOCUSED, FALSE);
    }
    children->selected = selected;
    // With no model or no selected day, selected is 0, and only the old day is cleared.
    if (selected < 1)
        return;
    AtkObject *day = ATK_OBJECT(children->days[selected - 1]);
    atk_object_notify_state_change(day, ATK_STATE_SELECTED, TRUE);
    if (gtk_widget_is_focus(area))
        atk_object_notify_state_change(day, ATK_STATE_FOCUSED, TRUE);
    // active-descendant-changed is what moves a screen reader to the newly selected day.
    g_signal_emit_by_name(accessible, "active-descendant-changed", day);
}

static void calendar_accessible_initialize(AtkObject *accessible, gpointer data)
{
    // The parent's initialize runs first, since it ties this accessible to its widget, and area_of
    // depends on that link.
    calendar_accessible_parent_class->initialize(accessible, data);
    atk_object_set_role(accessible, ATK_ROLE_TABLE);
    GtkWidget *area = GTK_WIDGET(data);
    DayChildren *children = g_new0(DayChildren, 1);
    // Every possible day is made now, so ref_child never creates objects and each index stays
    // stable.
    for (int i = 0; i < MAX_MONTH_DAYS; i++) {
        DayAccessible *day = (DayAccessible *)g_object_new(day_accessible_get_type(), NULL);
        day->day = i + 1;
        day->area = area;
        g_object_add_weak_pointer(G_OBJECT(area), (gpointer *)&day->area);
        atk_object_set_role(ATK_OBJECT(day), ATK_ROLE_TABLE_CELL);
        atk_object_set_parent(ATK_OBJECT(day), accessible);
        children->days[i] = day;
    }
    g_object_set_data_full(G_OBJECT(accessible), DAYS_KEY, children, free_day_children);
    // Names and the selection are set before the listener is added, so the first state is complete
    // even if the model never changes.
    name_days(accessible);
    announce_selection(accessible, false);
    if (CalendarModel *model = model_of(area))
        add_model_listener(model, on_model_changed, accessible);
    // The destroy handler detaches the listener while the model pointer is still stored on the
    // area.
    g_signal_connect(area, "destroy", G_CALLBACK(on_calendar_area_destroy), accessible);
}

// As a table: a row for each week of the shown month, a column for each weekday from the
// calendar's first; the cells before the first and after the last day hold nothing.
static const CalendarModel *table_model(AtkTable *table)
{
    return model_of(area_of(ATK_OBJECT(table)));
}

static gint calendar_table_get_n_rows(AtkTable *table)
{
    const CalendarModel *model = table_model(table);
    return model ? month_rows(&model->month_table, model->week_start) : 0;
}

static gint calendar_table_get_n_columns(AtkTable *table)
{
    return table_model(table) ? WEEKDAYS : 0;
}

static gint calendar_table_get_index_at(AtkTable *table, gint row, gint column)
{
    const CalendarModel *model = table_model(table);
    if (!model || row < 0 || column < 0 || column >= WEEKDAYS)
        return -1;
    // The reverse of get_position: row 1, column 5 with the first day in column 3 gives 7 + 5 - 3
    // = 9, which is day 10. Blank cells before the first day or after the last give -1.
    const int index =
        row * WEEKDAYS + column - month_first_column(&model->month_table, model->week_start);
    return index >= 0 && index < calendar_accessible_get_n_children(ATK_OBJECT(table)) ? index : -1;
}

static gint calendar_table_get_row_at_index(AtkTable *table, gint index)
{
    const CalendarModel *model = table_model(table);
    if (!model || index < 0 || index >= calendar_accessible_get_n_children(ATK_OBJECT(table)))
        return -1;
    // Adding the first column turns a child index into a table place: index 9 with first column 3
    // is place 12, which is row 1 and column 5.
    return (index + month_first_column(&model->month_table, model->week_start)) / WEEKDAYS;
}

static gint calendar_table_get_column_at_index(AtkTable *table, gint index)
{
    const CalendarModel *model = table_model(table);
    if (!model || index < 0 || index >= calendar_accessible_get_n_children(ATK_OBJECT(table)))
        return -1;
    return (index + month_first_column(&model->month_table, model->week_start)) % WEEKDAYS;
}

static AtkObject *calendar_table_ref_at(AtkTable *table, gint row, gint column)
{
    const gint index = calendar_table_get_index_at(table, row, column);
    return index < 0 ? NULL : calendar_accessible_ref_child(ATK_OBJECT(table), index);
}

static gint calendar_table_get_extent(AtkTable *, gint, gint)
{
    // Every cell spans one row and one column.
    return 1;
}

// The weekday's name heads its column.
static AtkObject *calendar_table_get_column_header(AtkTable *table, gint column)
{
    const CalendarModel *model = table_model(table);
    DayChildren *children = children_of(ATK_OBJECT(table));
    if (!model || !children || column < 0 || column >= WEEKDAYS)
        return NULL;
    // A reference into the array, so a new header is stored in place and reused; DayChildren keeps
    // its reference, and the header is returned without an added one.
    AtkObject *&header = children->column_headers[column];
    if (!header) {
        header = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, NULL));
        // Column 0 is the calendar's first weekday: with week_start 1, column 6 names weekday (1 +
        // 6) % 7 = 0.
        char *name = weekday_name((model->week_start + column) % WEEKDAYS);
        atk_object_set_name(header, name);
        g_free(name);
        atk_object_set_role(header, ATK_ROLE_COLUMN_HEADER);
        atk_object_set_parent(header, ATK_OBJECT(table));
    }
    return header;
}

static const gchar *calendar_table_get_column_description(AtkTable *table, gint column)
{
    AtkObject *header = calendar_table_get_column_header(table, column);
    return header ? atk_object_get_name(header) : NULL;
}

static gboolean calendar_table_is_selected(AtkTable *table, gint row, gint column)
{
    const CalendarModel *model = table_model(table);
    const gint index = calendar_table_get_index_at(table, row, column);
    // selected_day counts from 1 while table indexes count from 0, hence index + 1.
    return model && index >= 0 && index + 1 == model->selected_day;
}

static void calendar_table_init(AtkTableIface *iface)
{
    iface->ref_at = calendar_table_ref_at;
    iface->get_index_at = calendar_table_get_index_at;
    iface->get_row_at_index = calendar_table_get_row_at_index;
    iface->get_column_at_index = calendar_table_get_column_at_index;
    iface->get_n_rows = calendar_table_get_n_rows;
    iface->get_n_columns = calendar_table_get_n_columns;
    iface->get_row_extent_at = calendar_table_get_extent;
    iface->get_column_extent_at = calendar_table_get_extent;
    iface->get_column_header = calendar_table_get_column_header;
    iface->get_column_description = calendar_table_get_column_description;
    iface->is_selected = calendar_table_is_selected;
}

static void calendar_accessible_class_init(gpointer klass, gpointer)
{
    // The parent class is looked up here rather than by a G_DEFINE macro, because the parent type
    // is known only at registration.
    calendar_accessible_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    AtkObjectClass *atk_class = ATK_OBJECT_CLASS(klass);
    atk_class->initialize = calendar_accessible_initialize;
    atk_class->get_n_children = calendar_accessible_get_n_children;
    atk_class->ref_child = calendar_accessible_ref_child;
}

static GType calendar_accessible_get_type(GType parent)
{
    // Registered once per process; every later call returns that type, whatever parent it passes.
    static GType type = 0;
    if (!type) {
        GTypeQuery query;
        g_type_query(parent, &query);
        GTypeInfo info = {};
        // Sizes are copied from the parent's query, because this subclass adds no fields and keeps
        // its own data in object data instead.
        info.class_size = (guint16)query.class_size;
        info.instance_size = (guint16)query.instance_size;
        info.class_init = calendar_accessible_class_init;
        type = g_type_register_static(parent, "GardoraCalendarAccessible", &info, (GTypeFlags)0);
        const GInterfaceInfo table_info = {(GInterfaceInitFunc)calendar_table_init, NULL, NULL};
        g_type_add_interface_static(type, ATK_TYPE_TABLE, &table_info);
    }
    return type;
}

static AtkObject *calendar_area_get_accessible(GtkWidget *widget)
{
    // Made once and kept in the widget's data, which owns its reference.
    AtkObject *accessible = (AtkObject *)g_object_get_data(G_OBJECT(widget), ACCESSIBLE_KEY);
    if (accessible)
        return accessible;
    // The factory for GtkDrawingArea tells which accessible type the loaded module gives drawing
    // areas; that type becomes the parent.
    const GType widget_accessible = atk_object_factory_get_accessible_type(
        atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_DRAWING_AREA));
    // Without an accessibility module there is nobody to tell about the days.
    if (!g_type_is_a(widget_accessible, GTK_TYPE_ACCESSIBLE))
        return GTK_WIDGET_CLASS(calendar_area_parent_class)->get_accessible(widget);
    accessible = ATK_OBJECT(g_object_new(calendar_accessible_get_type(widget_accessible), NULL));
    // The widget goes in as data, and calendar_accessible_initialize builds the days from it.
    atk_object_initialize(accessible, widget);
    g_object_set_data_full(G_OBJECT(widget), ACCESSIBLE_KEY, accessible, g_object_unref);
    return accessible;
}

static void on_model_changed(CalendarModel *, unsigned changes, gpointer data)
{
    AtkObject *accessible = ATK_OBJECT(data);
    // A new month or new choices change the days' names and reasons.
    if (changes & (MODEL_MONTH | MODEL_CHOICES)) {
        name_days(accessible);
        g_signal_emit_by_name(accessible, "visible-data-changed");
    }
    // Another month has other rows and another first column.
    if (changes & MODEL_MONTH)
        g_signal_emit_by_name(accessible, "model-changed");
    if (changes & (MODEL_MONTH | MODEL_SELECTION))
        announce_selection(accessible, changes & MODEL_MONTH);
}

// The model may go before the accessible object does.
static void on_calendar_area_destroy(GtkWidget *area, gpointer accessible)
{
    if (CalendarModel *model = model_of(area))
        remove_model_listener(model, on_model_changed, accessible);
    // With the model cleared, any later query on an accessible that a screen reader still holds
    // sees no model.
    g_object_set_data(G_OBJECT(area), MODEL_KEY, NULL);
}

GtkWidget *calendar_area_new(CalendarModel *model)
{
    GtkWidget *area = GTK_WIDGET(g_object_new(calendar_area_get_type(), NULL));
    // The area keeps only a pointer, so the model must stay alive until the area is destroyed,
    // when that pointer is cleared.
    g_object_set_data(G_OBJECT(area), MODEL_KEY, model);
    return area;
}
