/*
 * Builds a window's main content from one CalendarModel and lays it into a single table: a header
 * of month, year and step controls, a left column with the garden-work choice, the rating-marks
 * toggle, the day panel and the plant panel, and a calendar column with caption, calendar, legend
 * and report link. Each control's handler only asks the model to change. The model then calls
 * on_model_changed, which brings the other controls back in line with their own handlers blocked,
 * refreshes the caption and the date readout, and repaints. The MainContent struct is the data of
 * every handler; it is freed when the table is destroyed, after its model listener is removed.
 */
#include "app/ui/main_content.h"

#include <stdlib.h>

#include <algorithm>

#include "app/moon/intl.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/ui/date_formats.h"
#include "app/ui/day_almanac.h"
#include "app/ui/day_tooltip.h"
#include "app/ui/month_keys.h"
#include "app/ui/status_note.h"
#include "app/ui/text_report.h"

// Least width and height of the calendar area in pixels, taken whenever its font asks for less.
static const int CALENDAR_MIN_SIZE_PX = 100;
// Least spacing in pixels between the legend's words, used when the letter M is narrower.
static const int LEGEND_MIN_GAP_PX = 6;
// The month arrows are narrow, so that the header keeps to the window's first width, and as
// tall as a line of the font, so that they grow with it.
static const int MONTH_ARROW_PX = 10;

// Declared ahead because the builders connect these before their bodies, and on_model_changed
// needs their addresses to block them.
static void on_month_combo_changed(GtkComboBox *combo, gpointer content);
static void on_year_spin_value_changed(GtkSpinButton *spin, gpointer content);
static void on_set_current_clicked(GtkButton *button, gpointer content);
static void on_previous_month_clicked(GtkButton *button, gpointer content);
static gint on_year_spin_input(GtkSpinButton *spin, gdouble *new_value, gpointer content);
static void on_next_month_clicked(GtkButton *button, gpointer content);
static void on_work_combo_changed(GtkComboBox *combo, gpointer content);
static gboolean on_calendar_area_motion_notify_event(GtkWidget *area, GdkEventMotion *event,
                                                     gpointer content);
static gboolean on_calendar_area_enter_notify_event(GtkWidget *area, GdkEventCrossing *event,
                                                    gpointer content);
static void on_calendar_area_size_request(GtkWidget *area, GtkRequisition *requisition,
                                          gpointer data);
static void on_legend_row_style_set(GtkWidget *row, GtkStyle *previous, gpointer data);
static void on_report_link_activate(GtkLinkButton *button, const gchar *link, gpointer data);
static void on_marks_check_toggled(GtkToggleButton *check, gpointer content);
static void on_month_arrow_style_set(GtkWidget *arrow, GtkStyle *previous, gpointer data);
static void on_table_destroy(GtkWidget *table, gpointer content);
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer content);

// The format takes one %s; the text is escaped, so that a translation containing characters such
// as < or & cannot break the markup.
static GtkWidget *markup_label(const char *format, const char *text)
{
    GtkWidget *label = gtk_label_new(NULL);
    char *markup = g_markup_printf_escaped(format, text);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    return label;
}

// A small arrow button beside the month and year boxes.
static GtkWidget *month_step_button(GtkArrowType direction, const char *name, const char *tooltip)
{
    GtkWidget *button = gtk_button_new();
    GtkWidget *arrow = gtk_arrow_new(direction, GTK_SHADOW_NONE);
    // Only the first size; on_month_arrow_style_set enlarges it once a style with the real font is
    // set.
    gtk_widget_set_size_request(arrow, MONTH_ARROW_PX, MONTH_ARROW_PX);
    g_signal_connect(arrow, "style-set", G_CALLBACK(on_month_arrow_style_set), NULL);
    gtk_container_add(GTK_CONTAINER(button), arrow);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // A zero horizontal thickness takes the side padding off the button, keeping the pair of
    // arrows narrow.
    GtkRcStyle *thin = gtk_rc_style_new();
    thin->xthickness = 0;
    gtk_widget_modify_style(button, thin);
    g_object_unref(thin);
    gtk_widget_set_tooltip_text(button, tooltip);
    // The button shows only an arrow, so screen readers get this name instead of text.
    atk_object_set_name(gtk_widget_get_accessible(button), name);
    // Tab reaches them, but a click leaves the focus where it was, so the keys stay there.
    gtk_button_set_focus_on_click(GTK_BUTTON(button), FALSE);
    return button;
}

// The title, month box, year box and arrows are packed from the left and the current-month button
// at the far end; the month and year widgets are stored in content, where on_model_changed and the
// handlers read and set them.
static GtkWidget *build_header_bar(MainContent *content)
{
    const CalendarModel *model = content->model;
    GtkWidget *bar = gtk_hbox_new(FALSE, 2);
    GtkWidget *title =
        markup_label("<span foreground=\"#00a\" weight=\"bold\" size=\"x-large\">%s </span>",
                     _("Calendar for month"));
    gtk_misc_set_alignment(GTK_MISC(title), 0, 0.5);
    gtk_box_pack_start(GTK_BOX(bar), title, FALSE, FALSE, 0);
    GtkWidget *set_current = gtk_button_new_with_label(_("Set current month"));
    gtk_box_pack_end(GTK_BOX(bar), set_current, FALSE, FALSE, 0);
    g_signal_connect(set_current, "clicked", G_CALLBACK(on_set_current_clicked), content);

    GtkWidget *month_combo = gtk_combo_box_new_text();
    content->month_combo = month_combo;
    for (int m = 0; m < 12; m++) {
        // The name is a new string, freed once the combo has its own copy.
        char *name = standalone_month_name(m);
        gtk_combo_box_append_text(GTK_COMBO_BOX(month_combo), name);
        g_free(name);
    }
    // Connected after the first choice, so that choosing it computes nothing.
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), model->month_index);
    g_signal_connect(month_combo, "changed", G_CALLBACK(on_month_combo_changed), content);
    atk_object_set_name(gtk_widget_get_accessible(month_combo), _("Month"));
    gtk_box_pack_start(GTK_BOX(bar), month_combo, FALSE, FALSE, 0);

    // Bounded to YEAR_MIN through YEAR_MAX with steps of one year; a spin button's adjustment
    // keeps a page size of zero.
    GtkObject *year_adjustment = gtk_adjustment_new(model->year, YEAR_MIN, YEAR_MAX, 1, 1, 0);
    // No digits, so only whole years are shown and read.
    GtkWidget *year_spin = gtk_spin_button_new(GTK_ADJUSTMENT(year_adjustment), 0.1, 0);
    content->year_spin = year_spin;
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(year_spin), TRUE);
    gtk_editable_set_editable(GTK_EDITABLE(year_spin), TRUE);
    g_signal_connect(year_spin, "value-changed", G_CALLBACK(on_year_spin_value_changed), content);
    // "input" runs when typed text is read back, before "value-changed"; its handler only notes an
    // out-of-range year.
    g_signal_connect(year_spin, "input", G_CALLBACK(on_year_spin_input), content);
    atk_object_set_name(gtk_widget_get_accessible(year_spin), _("Year"));
    gtk_box_pack_start(GTK_BOX(bar), year_spin, FALSE, FALSE, 0);

    // The previous and next month, side by side after the year box.
    GtkWidget *steps = gtk_hbox_new(FALSE, 0);
    GtkWidget *previous =
        month_step_button(GTK_ARROW_LEFT, _("Previous month"), _("Previous month (Ctrl+Page Up)"));
    g_signal_connect(previous, "clicked", G_CALLBACK(on_previous_month_clicked), content);
    gtk_box_pack_start(GTK_BOX(steps), previous, FALSE, FALSE, 0);
    GtkWidget *next =
        month_step_button(GTK_ARROW_RIGHT, _("Next month"), _("Next month (Ctrl+Page Down)"));
    g_signal_connect(next, "clicked", G_CALLBACK(on_next_month_clicked), content);
    gtk_box_pack_start(GTK_BOX(steps), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), steps, FALSE, FALSE, 0);
    return bar;
}

// The items follow GARDEN_WORK_NAMES, so a combo index is the work number passed to choose_work;
// as with the month box, the first choice is set before the handler is connected.
static GtkWidget *build_work_box(MainContent *content)
{
    GtkWidget *box = gtk_vbox_new(FALSE, 2);
    GtkWidget *work_combo = gtk_combo_box_new_text();
    content->work_combo = work_combo;
    for (int w = 0; w < GARDEN_WORK_COUNT; w++)
        gtk_combo_box_append_text(GTK_COMBO_BOX(work_combo), _(GARDEN_WORK_NAMES[w]));
    gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), content->model->current_work);
    atk_object_set_name(gtk_widget_get_accessible(work_combo), _("Garden work"));
    gtk_box_pack_start(GTK_BOX(box), work_combo, FALSE, FALSE, 0);
    g_signal_connect(work_combo, "changed", G_CALLBACK(on_work_combo_changed), content);

    GtkWidget *marks_check = gtk_check_button_new_with_label(_("Rating marks"));
    content->marks_check = marks_check;
    // Set before "toggled" is connected, so the starting state asks nothing of the model.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(marks_check), content->model->show_rating_marks);
    g_signal_connect(marks_check, "toggled", G_CALLBACK(on_marks_check_toggled), content);
    gtk_box_pack_start(GTK_BOX(box), marks_check, FALSE, FALSE, 0);

    // The day panel's toggle; the left column gives up the room, so that the calendar keeps it.
    content->day_panel = build_day_panel(content->model);
    gtk_box_pack_start(GTK_BOX(box), content->day_panel->expander, FALSE, FALSE, 0);
    return box;
}

// The caption, the calendar, the legend and the report link.
static GtkWidget *build_calendar_column(MainContent *content)
{
    // Builds the calendar view and keeps its drawing and legend areas in content for the handlers.
    CalendarModel *model = content->model;
    GtkWidget *column = gtk_vbox_new(FALSE, 2);
    GtkWidget *inner = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(column), inner, TRUE, TRUE, 0);
    GtkWidget *caption_label = gtk_label_new("");
    content->caption_label = caption_label;
    gtk_misc_set_alignment(GTK_MISC(caption_label), 0, 0.5);
    gtk_box_pack_start(GTK_BOX(inner), caption_label, FALSE, FALSE, 0);

    // The week's first day is put on the model before the calendar view is built from that model.
    model->week_start = determine_week_start();
    content->calendar = build_calendar_view(model);
    GtkWidget *calendar_area = content->calendar->area;
    content->calendar_area = calendar_area;
    // Never smaller than its font needs, so that the window's minimum size keeps it readable.
    g_signal_connect(calendar_area, "size-request", G_CALLBACK(on_calendar_area_size_request),
                     NULL);
    // With the hint mask, GDK sends one motion event until the pointer is read again;
    // update_date_readout reads it, so the events keep coming.
    gtk_widget_add_events(calendar_area, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                                             GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(calendar_area, "motion-notify-event",
                     G_CALLBACK(on_calendar_area_motion_notify_event), content);
    // A pointer that arrives from another widget in one move may bring no motion of its own.
    g_signal_connect(calendar_area, "enter-notify-event",
                     G_CALLBACK(on_calendar_area_enter_notify_event), content);
    attach_day_tooltips(calendar_area, model);
    attach_day_almanac();
    atk_object_set_name(gtk_widget_get_accessible(calendar_area), _("Calendar for month"));
    gtk_box_pack_start(GTK_BOX(inner), calendar_area, TRUE, TRUE, 0);
    // The menu reports to the same status bar, which build_main_content stored before this builder
    // ran.
    content->menu = attach_calendar_menu(calendar_area, model, content->status_bar);
    // With no event, the readout is filled before the pointer ever reaches the calendar.
    update_date_readout(model, content->status_bar, calendar_area, NULL);

    // The first word sits at the left, the last at the right; the middle one expands without
    // filling, so it stays centred in the room between them.
    GtkWidget *legend_row = gtk_hbox_new(FALSE, 1);
    const char *legend_format = "<small><b>%s</b></small>";
    gtk_box_pack_start(GTK_BOX(legend_row), markup_label(legend_format, _("unsuccessful")), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(legend_row), markup_label(legend_format, _("neutral")), TRUE, FALSE,
                       0);
    gtk_box_pack_end(GTK_BOX(legend_row), markup_label(legend_format, _("favourable")), FALSE,
                     FALSE, 0);
    g_signal_connect(legend_row, "style-set", G_CALLBACK(on_legend_row_style_set), NULL);
    gtk_box_pack_start(GTK_BOX(inner), legend_row, FALSE, FALSE, 0);
    GtkWidget *legend_area = content->calendar->legend_area;
    content->legend_area = legend_area;
    // The legend's least size; it grows with the column's width.
    gtk_widget_set_size_request(legend_area, 100, 20);
    // The legend is drawn, not written, so its accessible name lists the five rating classes in
    // order, most unsuccessful first; g_strjoin needs the closing NULL.
    char *classes = g_strjoin(
        ", ", rating_class_words(RATING_MOST_UNSUCCESSFUL), rating_class_words(RATING_UNSUCCESSFUL),
        rating_class_words(RATING_NEUTRAL), rating_class_words(RATING_FAVOURABLE),
        rating_class_words(RATING_MOST_FAVOURABLE), NULL);
    atk_object_set_name(gtk_widget_get_accessible(legend_area), classes);
    g_free(classes);
    gtk_box_pack_end(GTK_BOX(inner), legend_area, FALSE, FALSE, 0);

    // The link runs the report through the link hook; no address is ever opened.
    const char *report_text = _("Show textual presentation of the calendar");
    GtkWidget *report_link = gtk_link_button_new_with_label(report_text, report_text);
    content->report_link = report_link;
    // The URI hook is shared by every link button in the program and gets no data, so each button
    // carries its own content for on_report_link_activate.
    g_object_set_data(G_OBJECT(report_link), "main-content", content);
    gtk_link_button_set_uri_hook(on_report_link_activate, NULL, NULL);
    gtk_box_pack_start(GTK_BOX(column), report_link, FALSE, FALSE, 0);
    return column;
}

// Shows the model's caption.
static void show_caption(MainContent *content)
{
    // The caption is set as markup but escaped, so any markup characters in it show as plain text.
    char *markup = g_markup_printf_escaped("%s", content->model->caption);
    gtk_label_set_markup(GTK_LABEL(content->caption_label), markup);
    g_free(markup);
}

// The widgets are built before the listener is added, so on_model_changed never meets a field that
// is still NULL.
MainContent *build_main_content(CalendarModel *model, GtkWidget *status_bar)
{
    // Zeroed, so pending_year_note starts NULL and every widget field is NULL until its builder
    // sets it.
    MainContent *content = g_new0(MainContent, 1);
    content->model = model;
    content->status_bar = status_bar;
    GtkWidget *table = gtk_table_new(2, 3, FALSE);
    content->table = table;
    gtk_container_set_border_width(GTK_CONTAINER(table), 0);
    // The header spans both columns of the first row; the calendar column fills the second column
    // from row 1 down beside the work box and plant panel, and only it and the plant panel take
    // spare height.
    gtk_table_attach(GTK_TABLE(table), build_header_bar(content), 0, 2, 0, 1,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), (GtkAttachOptions)0, 4, 4);
    gtk_table_attach(GTK_TABLE(table), build_work_box(content), 0, 1, 2, 3, GTK_FILL,
                     (GtkAttachOptions)0, 4, 2);
    gtk_table_attach(GTK_TABLE(table), build_calendar_column(content), 1, 2, 1, 4,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL),
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), 4, 2);
    content->plant_panel = build_plant_panel(model);
    gtk_table_attach(GTK_TABLE(table), content->plant_panel->panel, 0, 1, 3, 4, GTK_FILL,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), 4, 2);

    // Shown once here; after this, on_model_changed keeps it current.
    show_caption(content);
    connect_month_keys(table, content->calendar_area, model);
    add_model_listener(model, on_model_changed, content);
    g_signal_connect(table, "destroy", G_CALLBACK(on_table_destroy), content);
    return content;
}

static void on_table_destroy(GtkWidget *, gpointer data)
{
    MainContent *content = (MainContent *)data;
    // The listener goes before the struct is freed, so the model cannot call into freed memory.
    remove_model_listener(content->model, on_model_changed, content);
    g_free(content->pending_year_note);
    g_free(content);
}

// Sets a control to the model without running its own handler.
static void set_quietly(GtkWidget *widget, gpointer handler, MainContent *content,
                        void (*set)(GtkWidget *widget, int value), int value)
{
    // Blocked by function and data, so only this content's handler is held; otherwise setting the
    // control would ask the model again for what it already shows.
    g_signal_handlers_block_by_func(widget, handler, content);
    set(widget, value);
    g_signal_handlers_unblock_by_func(widget, handler, content);
}

// set_combo, set_spin and set_toggle fit the setter signature set_quietly takes.
static void set_combo(GtkWidget *combo, int index)
{
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
}

static void set_spin(GtkWidget *spin, int value)
{
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
}

static void set_toggle(GtkWidget *toggle, int on)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), on);
}

// The boxes show what the model shows; a new month gets its readout at once, and is painted
// now: a held spin arrow repeats from a timer, which would otherwise keep the queued redraw
// waiting.
static void on_model_changed(CalendarModel *model, unsigned changes, gpointer data)
{
    MainContent *content = (MainContent *)data;
    // Each control is set only when it differs from the model, so a change the user just made is
    // not set again.
    if (changes & MODEL_MONTH) {
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(content->month_combo)) != model->month_index)
            set_quietly(content->month_combo, (gpointer)on_month_combo_changed, content, set_combo,
                        model->month_index);
        if (gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(content->year_spin)) != model->year)
            set_quietly(content->year_spin, (gpointer)on_year_spin_value_changed, content, set_spin,
                        model->year);
    }
    if ((changes & MODEL_CHOICES) &&
        gtk_combo_box_get_active(GTK_COMBO_BOX(content->work_combo)) != model->current_work)
        set_quietly(content->work_combo, (gpointer)on_work_combo_changed, content, set_combo,
                    model->current_work);
    if ((changes & MODEL_MARKS) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(
                                       content->marks_check)) != model->show_rating_marks)
        set_quietly(content->marks_check, (gpointer)on_marks_check_toggled, content, set_toggle,
                    model->show_rating_marks);
    // The caption depends on both the shown month and the chosen work.
    if (changes & (MODEL_MONTH | MODEL_CHOICES))
        show_caption(content);
    if (changes & MODEL_MONTH) {
        update_date_readout(model, content->status_bar, content->calendar_area, NULL);
        // A note from on_year_spin_input is shown again after the readout, once the kept year has
        // reached the model, and then dropped so that it shows only once.
        if (content->pending_year_note) {
            show_status_note(content->status_bar, content->pending_year_note);
            g_free(content->pending_year_note);
            content->pending_year_note = NULL;
        }
        // No window before the area is realized, so there is nothing to paint yet.
        GdkWindow *window = gtk_widget_get_window(content->calendar_area);
        if (window)
            gdk_window_process_updates(window, FALSE);
    }
}

static void on_month_combo_changed(GtkComboBox *combo, gpointer data)
{
    MainContent *content = (MainContent *)data;
    // The month comes from the combo and the year from the spin box, so each handler asks for the
    // pair the two controls show together.
    show_month(content->model, gtk_combo_box_get_active(combo),
               gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(content->year_spin)));
}

static void on_year_spin_value_changed(GtkSpinButton *spin, gpointer data)
{
    MainContent *content = (MainContent *)data;
    show_month(content->model, gtk_combo_box_get_active(GTK_COMBO_BOX(content->month_combo)),
               gtk_spin_button_get_value_as_int(spin));
}

static void on_set_current_clicked(GtkButton *, gpointer content)
{
    show_current_month(((MainContent *)content)->model);
}

// A year typed beyond the box's bounds is kept within them, and the status bar says so.
static gint on_year_spin_input(GtkSpinButton *spin, gdouble *, gpointer data)
{
    MainContent *content = (MainContent *)data;
    const char *text = gtk_entry_get_text(GTK_ENTRY(spin));
    char *end = NULL;
    // strtol reads leading digits only, so text such as "12ab" is judged as 12; end equal to text
    // means no number at all.
    const long typed = strtol(text, &end, 10);
    if (end == text || (typed >= YEAR_MIN && typed <= YEAR_MAX))
        return FALSE;
    // The nearer bound: a year below YEAR_MIN is kept as YEAR_MIN, any other out-of-range year as
    // YEAR_MAX.
    const int kept = typed < YEAR_MIN ? YEAR_MIN : YEAR_MAX;
    // Replaces any note still waiting from an earlier typing.
    g_free(content->pending_year_note);
    content->pending_year_note =
        g_strdup_printf(_("The calendar covers the years %d to %d: %ld is shown as %d."),
                        (int)YEAR_MIN, (int)YEAR_MAX, typed, kept);
    // Shown at once, and kept for on_model_changed to show again after the new month's readout.
    show_status_note(content->status_bar, content->pending_year_note);
    // The box's own reading keeps the year within its bounds.
    return FALSE;
}

static void on_previous_month_clicked(GtkButton *, gpointer content)
{
    // The model moves the shown month back by one; the next button moves it forward.
    step_shown_month(((MainContent *)content)->model, -1);
}

static void on_next_month_clicked(GtkButton *, gpointer content)
{
    step_shown_month(((MainContent *)content)->model, 1);
}

static void on_work_combo_changed(GtkComboBox *combo, gpointer content)
{
    const int work = gtk_combo_box_get_active(combo);
    // The combo reports -1 when nothing is chosen; that asks nothing of the model.
    if (work >= 0)
        choose_work(((MainContent *)content)->model, work);
}

static gboolean on_calendar_area_motion_notify_event(GtkWidget *area, GdkEventMotion *event,
                                                     gpointer data)
{
    const MainContent *content = (const MainContent *)data;
    // The readout's result is returned as the handler's own, deciding whether the event goes on to
    // other handlers.
    return update_date_readout(content->model, content->status_bar, area, event);
}

static gboolean on_calendar_area_enter_notify_event(GtkWidget *area, GdkEventCrossing *event,
                                                    gpointer data)
{
    const MainContent *content = (const MainContent *)data;
    // The readout reads the pointer itself; the event only says that the pointer moved.
    GdkEventMotion motion = {};
    motion.type = GDK_MOTION_NOTIFY;
    motion.window = event->window;
    motion.time = event->time;
    motion.x = event->x;
    motion.y = event->y;
    return update_date_readout(content->model, content->status_bar, area, &motion);
}

static void on_calendar_area_size_request(GtkWidget *area, GtkRequisition *requisition, gpointer)
{
    int width_px = 0, height_px = 0;
    calendar_minimum_size(area, &width_px, &height_px);
    // For example, a font needing 84 by 120 pixels gives a request of 100 by 120.
    requisition->width = std::max(CALENDAR_MIN_SIZE_PX, width_px);
    requisition->height = std::max(CALENDAR_MIN_SIZE_PX, height_px);
}

// A line of the font high, half of it wide (an arrow's head), never below the first size.
static void on_month_arrow_style_set(GtkWidget *arrow, GtkStyle *, gpointer)
{
    // For example, a 24-pixel line gives 12 by 24; a 16-pixel line gives 10 by 16, the width kept
    // at MONTH_ARROW_PX.
    PangoLayout *layout = gtk_widget_create_pango_layout(arrow, "M");
    int line_px = 0;
    pango_layout_get_pixel_size(layout, NULL, &line_px);
    g_object_unref(layout);
    gtk_widget_set_size_request(arrow, std::max(MONTH_ARROW_PX, line_px / 2),
                                std::max(MONTH_ARROW_PX, line_px));
}

// The legend's words keep a gap of about one letter "M" between them at any font size.
static void on_legend_row_style_set(GtkWidget *row, GtkStyle *, gpointer)
{
    // For example, an M 5 pixels wide leaves the gap at 6.
    PangoLayout *layout = gtk_widget_create_pango_layout(row, "M");
    int gap_px = 0;
    pango_layout_get_pixel_size(layout, &gap_px, NULL);
    g_object_unref(layout);
    gtk_box_set_spacing(GTK_BOX(row), std::max(LEGEND_MIN_GAP_PX, gap_px));
}

// The link button of a window's content runs that window's report.
static void on_report_link_activate(GtkLinkButton *button, const gchar *, gpointer)
{
    const MainContent *content =
        (const MainContent *)g_object_get_data(G_OBJECT(button), "main-content");
    // Link buttons not built here carry no content, and the shared hook leaves them alone.
    if (!content)
        return;
    GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(button));
    // Before the button is inside a window, its topmost ancestor is not a toplevel, and the report
    // opens with no parent.
    show_text_report(content->model, gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : NULL);
}

static void on_marks_check_toggled(GtkToggleButton *check, gpointer content)
{
    // The model takes the new state and calls on_model_changed with MODEL_MARKS when it applies
    // it.
    set_rating_marks(((MainContent *)content)->model, gtk_toggle_button_get_active(check));
}
