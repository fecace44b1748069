#include "app/ui/day_panel.h"

#include "app/moon/intl.h"
#include "app/shell/settings.h"
#include "app/ui/day_almanac.h"
#include "app/ui/day_tooltip.h"

// Lines of text the open panel shows before it scrolls: the date, the Moon and the rating.
static const int PANEL_LINES = 6;
static const int PANEL_FRAME_PX = 6; // the box's shadow and the view's own border
static const char *const PANEL_GROUP = "Common";
static const char *const PANEL_KEY = "day_panel"; // 1 open, 0 closed

static void on_expander_expanded_notify(GObject *expander, GParamSpec *property, gpointer panel);
static void on_text_view_style_set(GtkWidget *view, GtkStyle *previous, gpointer box);
static void on_box_destroy(GtkWidget *box, gpointer panel);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer panel);

int day_panel_day(const CalendarModel *model)
{
    if (model->selected_day > 0)
        return model->selected_day;
    const int today = today_in_month(model->month_table);
    return today > 0 ? today : 1;
}

char *day_panel_text(CalendarModel *model, int day)
{
    char *light = day_light_line(&model->month_table, day);
    char *text = light ? day_words_text(model, day, light) : NULL;
    g_free(light);
    return text;
}

// Writes the model's day into the panel, its date (the first line) in bold.
static void show_day(DayPanel *panel)
{
    char *text = day_panel_text(panel->model, day_panel_day(panel->model));
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(panel->text_view));
    gtk_text_buffer_set_text(buffer, text ? text : "", -1);
    GtkTextIter start, date_end;
    gtk_text_buffer_get_start_iter(buffer, &start);
    date_end = start;
    gtk_text_iter_forward_to_line_end(&date_end);
    gtk_text_buffer_apply_tag_by_name(buffer, "date", &start, &date_end);
    gtk_text_buffer_place_cursor(buffer, &start);
    g_free(text);
    panel->stale = false;
}

DayPanel *build_day_panel(CalendarModel *model)
{
    DayPanel *panel = g_new0(DayPanel, 1);
    panel->model = model;
    panel->stale = true;
    GtkWidget *expander = gtk_expander_new_with_mnemonic(_("_Day details"));
    panel->expander = expander;

    GtkWidget *box = gtk_scrolled_window_new(NULL, NULL);
    panel->box = box;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(box), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(box), GTK_SHADOW_IN);
    GtkWidget *view = gtk_text_view_new();
    panel->text_view = view;
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    // A cursor lets the keys move and select (Shift+arrows, Ctrl+A) as in any text.
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_buffer_create_tag(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "date", "weight",
                               PANGO_WEIGHT_BOLD, NULL);
    g_signal_connect(view, "style-set", G_CALLBACK(on_text_view_style_set), box);
    gtk_container_add(GTK_CONTAINER(box), view);
    // The window's showing of all its widgets leaves the closed panel hidden.
    gtk_widget_show(view);
    gtk_widget_set_no_show_all(box, TRUE);

    // The screen reader names the text as the toggle names the panel, without its mnemonic, and
    // knows that the toggle controls it.
    const char *name =
        gtk_label_get_text(GTK_LABEL(gtk_expander_get_label_widget(GTK_EXPANDER(expander))));
    AtkObject *text = gtk_widget_get_accessible(view);
    atk_object_set_name(text, name);
    AtkObject *toggle = gtk_widget_get_accessible(expander);
    atk_object_add_relationship(toggle, ATK_RELATION_CONTROLLER_FOR, text);
    atk_object_add_relationship(text, ATK_RELATION_CONTROLLED_BY, toggle);

    const bool open = settings_get_integer(PANEL_GROUP, PANEL_KEY, 0) != 0;
    gtk_expander_set_expanded(GTK_EXPANDER(expander), open);
    gtk_widget_set_visible(box, open);
    if (open)
        show_day(panel);
    // Connected after the first state, so that restoring it saves nothing.
    g_signal_connect(expander, "notify::expanded", G_CALLBACK(on_expander_expanded_notify), panel);
    add_model_listener(model, on_model_changed, panel);
    g_signal_connect(box, "destroy", G_CALLBACK(on_box_destroy), panel);
    return panel;
}

static void on_box_destroy(GtkWidget *, gpointer data)
{
    DayPanel *panel = (DayPanel *)data;
    remove_model_listener(panel->model, on_model_changed, panel);
    g_free(panel);
}

// Another day, month, work, plant or garden changes the words; a closed panel redoes them only
// when it opens.
static void on_model_changed(CalendarModel *, unsigned changes, gpointer data)
{
    DayPanel *panel = (DayPanel *)data;
    if (!(changes & (MODEL_SELECTION | MODEL_MONTH | MODEL_CHOICES | MODEL_LOCATION)))
        return;
    panel->stale = true;
    if (gtk_expander_get_expanded(GTK_EXPANDER(panel->expander)))
        show_day(panel);
}

static void on_expander_expanded_notify(GObject *expander, GParamSpec *, gpointer data)
{
    DayPanel *panel = (DayPanel *)data;
    const bool open = gtk_expander_get_expanded(GTK_EXPANDER(expander));
    settings_set_integer(PANEL_GROUP, PANEL_KEY, open ? 1 : 0);
    if (open && panel->stale)
        show_day(panel);
    gtk_widget_set_visible(panel->box, open);
}

// The open panel is PANEL_LINES lines of its font high, whatever the font's size.
static void on_text_view_style_set(GtkWidget *view, GtkStyle *, gpointer box)
{
    PangoLayout *layout = gtk_widget_create_pango_layout(view, "Mg");
    int line_px = 0;
    pango_layout_get_pixel_size(layout, NULL, &line_px);
    g_object_unref(layout);
    gtk_widget_set_size_request(GTK_WIDGET(box), -1, PANEL_LINES * line_px + PANEL_FRAME_PX);
}
