#include "app/ui/main_content.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "app/moon/intl.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/shell/settings.h"
#include "app/ui/calendar_menu.h"
#include "app/ui/garden_sky.h"
#include "app/ui/calendar_view.h"
#include "app/ui/date_formats.h"
#include "app/ui/day_almanac.h"
#include "app/ui/day_tooltip.h"
#include "app/ui/engine_calls.h"
#include "app/ui/month_keys.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/selection.h"
#include "app/ui/status_note.h"
#include "app/ui/subtab_plant.h"
#include "app/ui/text_report.h"

GtkWidget *month_combo = NULL;
GtkWidget *year_spin = NULL;
GtkWidget *work_combo = NULL;
GtkWidget *caption_label = NULL;
GtkWidget *calendar_area = NULL;
GtkWidget *legend_area = NULL;

// The caption's text of each garden work; the selector and the report show GARDEN_WORK_NAMES.
static const char *const WORK_CAPTIONS[GARDEN_WORK_COUNT] = {
    N_("Plant/replant"), N_("Harvesting (fast use)"), N_("Harvesting (long keeping)"),
    N_("Weeding"),       N_("Scrap, thinning"),       N_("Watering"),
    N_("Haymaking"),     N_("Stocking up fire wood"),
};

enum { MONTH_NAME_MAX_CHARS = 59, YEAR_MIN = 1900, YEAR_MAX = 2200 };
static const int CALENDAR_MIN_SIZE_PX = 100;
static const int LEGEND_MIN_GAP_PX = 6;
// The month arrows are small, so that the header keeps to the window's first width.
static const int MONTH_ARROW_PX = 10;

static void month_year_changed(GtkWidget *widget, gpointer data);
static void set_current_month_clicked(GtkButton *button, gpointer data);
static void on_previous_month_clicked(GtkButton *button, gpointer data);
static gint on_year_spin_input(GtkSpinButton *spin, gdouble *new_value, gpointer data);
static void on_next_month_clicked(GtkButton *button, gpointer data);
static void work_combo_changed(GtkComboBox *combo, gpointer data);
static gboolean on_calendar_area_motion_notify_event(GtkWidget *area, GdkEventMotion *event,
                                                     gpointer data);
static gboolean on_calendar_area_enter_notify_event(GtkWidget *area, GdkEventCrossing *event,
                                                    gpointer data);
static void on_calendar_area_size_request(GtkWidget *area, GtkRequisition *requisition,
                                          gpointer data);
static void on_legend_row_style_set(GtkWidget *row, GtkStyle *previous, gpointer data);
static void on_calendar_area_style_set(GtkWidget *area, GtkStyle *previous, gpointer data);
static void on_report_link_activate(GtkLinkButton *button, const gchar *link, gpointer data);
static void on_marks_check_toggled(GtkToggleButton *check, gpointer data);

// Step 1 of the build: the saved choices, each falling back to its default when it is out of
// range. A plant index that names no catalogue entry is kept and means "no plant".
static time_t read_saved_choices(void)
{
    int start_time = settings_get_integer("Common", "cur_plant_date", -1);
    current_work = settings_get_integer("Common", "cur_plant_work", 0);
    current_plant = settings_get_integer("Common", "cur_plant_plant", 0);
    current_filter = settings_get_integer("Common", "cur_plant_filtr", 0);
    if (current_work < 0 || current_work >= GARDEN_WORK_COUNT)
        current_work = 0;
    if (current_filter < 0 || current_filter >= PLANT_FILTER_COUNT)
        current_filter = 0;
    return start_time >= 0 ? (time_t)start_time : time(NULL);
}

// The locale's stand-alone name of month (0 = January), as UTF-8.
static char *month_name(int month)
{
    struct tm tm_value;
    memset(&tm_value, 0, sizeof tm_value);
    tm_value.tm_mon = month;
    tm_value.tm_mday = 1;
    tm_value.tm_year = 100;
    char buffer[MONTH_NAME_MAX_CHARS + 1];
    if (strftime(buffer, sizeof buffer, "%OB", &tm_value) == 0)
        buffer[0] = '\0';
    char *utf8 = g_locale_to_utf8(buffer, -1, NULL, NULL, NULL);
    return utf8 ? utf8 : g_utf8_make_valid(buffer, -1);
}

static GtkWidget *markup_label(const char *format, const char *text)
{
    GtkWidget *label = gtk_label_new(NULL);
    char *markup = g_markup_printf_escaped(format, text);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    return label;
}

// A small arrow button beside the month and year boxes.
static GtkWidget *month_step_button(GtkArrowType direction, const char *tooltip)
{
    GtkWidget *button = gtk_button_new();
    GtkWidget *arrow = gtk_arrow_new(direction, GTK_SHADOW_NONE);
    gtk_widget_set_size_request(arrow, MONTH_ARROW_PX, MONTH_ARROW_PX);
    gtk_container_add(GTK_CONTAINER(button), arrow);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    GtkRcStyle *thin = gtk_rc_style_new();
    thin->xthickness = 0;
    gtk_widget_modify_style(button, thin);
    g_object_unref(thin);
    gtk_widget_set_tooltip_text(button, tooltip);
    // Mouse buttons: the keyboard has Ctrl+Page Up and Down, and the keys stay where they were.
    gtk_widget_set_can_focus(button, FALSE);
    return button;
}

static GtkWidget *build_header_bar(const struct tm *start)
{
    GtkWidget *bar = gtk_hbox_new(FALSE, 2);
    GtkWidget *title =
        markup_label("<span foreground=\"#00a\" weight=\"bold\" size=\"x-large\">%s </span>",
                     _("Calendar for month"));
    gtk_misc_set_alignment(GTK_MISC(title), 0, 0.5);
    gtk_box_pack_start(GTK_BOX(bar), title, FALSE, FALSE, 0);
    GtkWidget *set_current = gtk_button_new_with_label(_("Set current month"));
    gtk_box_pack_end(GTK_BOX(bar), set_current, FALSE, FALSE, 0);
    g_signal_connect(set_current, "clicked", G_CALLBACK(set_current_month_clicked), NULL);

    month_combo = gtk_combo_box_new_text();
    for (int m = 0; m < 12; m++) {
        char *name = month_name(m);
        gtk_combo_box_append_text(GTK_COMBO_BOX(month_combo), name);
        g_free(name);
    }
    // Connected after the first choice, so that choosing it computes nothing.
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), start->tm_mon);
    g_signal_connect(month_combo, "changed", G_CALLBACK(month_year_changed), NULL);
    gtk_box_pack_start(GTK_BOX(bar), month_combo, FALSE, FALSE, 0);

    GtkObject *year_adjustment =
        gtk_adjustment_new(start->tm_year + 1900, YEAR_MIN, YEAR_MAX, 1, 1, 0);
    year_spin = gtk_spin_button_new(GTK_ADJUSTMENT(year_adjustment), 0.1, 0);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(year_spin), TRUE);
    gtk_editable_set_editable(GTK_EDITABLE(year_spin), TRUE);
    g_signal_connect(year_spin, "value-changed", G_CALLBACK(month_year_changed), NULL);
    g_signal_connect(year_spin, "input", G_CALLBACK(on_year_spin_input), NULL);
    gtk_box_pack_start(GTK_BOX(bar), year_spin, FALSE, FALSE, 0);

    // The previous and next month, side by side after the year box.
    GtkWidget *steps = gtk_hbox_new(FALSE, 0);
    GtkWidget *previous = month_step_button(GTK_ARROW_LEFT, _("Previous month (Ctrl+Page Up)"));
    g_signal_connect(previous, "clicked", G_CALLBACK(on_previous_month_clicked), NULL);
    gtk_box_pack_start(GTK_BOX(steps), previous, FALSE, FALSE, 0);
    GtkWidget *next = month_step_button(GTK_ARROW_RIGHT, _("Next month (Ctrl+Page Down)"));
    g_signal_connect(next, "clicked", G_CALLBACK(on_next_month_clicked), NULL);
    gtk_box_pack_start(GTK_BOX(steps), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), steps, FALSE, FALSE, 0);
    return bar;
}

static GtkWidget *build_work_box(void)
{
    GtkWidget *box = gtk_vbox_new(FALSE, 2);
    work_combo = gtk_combo_box_new_text();
    for (int w = 0; w < GARDEN_WORK_COUNT; w++)
        gtk_combo_box_append_text(GTK_COMBO_BOX(work_combo), _(GARDEN_WORK_NAMES[w]));
    gtk_combo_box_set_active(GTK_COMBO_BOX(work_combo), current_work);
    gtk_box_pack_start(GTK_BOX(box), work_combo, FALSE, FALSE, 0);
    g_signal_connect(work_combo, "changed", G_CALLBACK(work_combo_changed), NULL);

    show_rating_marks = settings_get_integer("Common", "rating_marks", 1) != 0;
    GtkWidget *marks_check = gtk_check_button_new_with_label(_("Rating marks"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(marks_check), show_rating_marks);
    g_signal_connect(marks_check, "toggled", G_CALLBACK(on_marks_check_toggled), NULL);
    gtk_box_pack_start(GTK_BOX(box), marks_check, FALSE, FALSE, 0);
    return box;
}

// The caption, the calendar, the legend and the report link.
static GtkWidget *build_calendar_column(void)
{
    GtkWidget *column = gtk_vbox_new(FALSE, 2);
    GtkWidget *inner = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(column), inner, TRUE, TRUE, 0);
    caption_label = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(caption_label), 0, 0.5);
    gtk_box_pack_start(GTK_BOX(inner), caption_label, FALSE, FALSE, 0);

    determine_week_start();
    calendar_area = gtk_drawing_area_new();
    // Never smaller than its font needs, so that the window's minimum size keeps it readable.
    g_signal_connect(calendar_area, "size-request", G_CALLBACK(on_calendar_area_size_request),
                     NULL);
    gtk_widget_add_events(calendar_area, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                                             GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(calendar_area, "expose_event", G_CALLBACK(draw_calendar), NULL);
    g_signal_connect(calendar_area, "style-set", G_CALLBACK(on_calendar_area_style_set), NULL);
    g_signal_connect(calendar_area, "motion-notify-event",
                     G_CALLBACK(on_calendar_area_motion_notify_event), NULL);
    // A pointer that arrives from another widget in one move may bring no motion of its own.
    g_signal_connect(calendar_area, "enter-notify-event",
                     G_CALLBACK(on_calendar_area_enter_notify_event), NULL);
    attach_day_tooltips(calendar_area);
    attach_day_almanac();
    gtk_box_pack_start(GTK_BOX(inner), calendar_area, TRUE, TRUE, 0);
    attach_calendar_menu(calendar_area);
    // The garden's location as the settings hold it when the window is built.
    reload_window_location();
    invalidate_calendar_layout();
    update_date_readout(calendar_area, NULL);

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
    legend_area = gtk_drawing_area_new();
    gtk_widget_set_size_request(legend_area, 100, 20);
    g_signal_connect(legend_area, "expose_event", G_CALLBACK(draw_legend), NULL);
    gtk_box_pack_end(GTK_BOX(inner), legend_area, FALSE, FALSE, 0);

    // The link runs the report through the link hook; no address is ever opened.
    const char *report_text = _("Show textual presentation of the calendar");
    GtkWidget *report_link = gtk_link_button_new_with_label(report_text, report_text);
    gtk_link_button_set_uri_hook(on_report_link_activate, NULL, NULL);
    gtk_box_pack_start(GTK_BOX(column), report_link, FALSE, FALSE, 0);
    return column;
}

GtkWidget *build_main_content(void)
{
    time_t start_time = read_saved_choices();

    GtkWidget *table = gtk_table_new(2, 3, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 0);
    struct tm start;
    localtime_r(&start_time, &start);
    gtk_table_attach(GTK_TABLE(table), build_header_bar(&start), 0, 2, 0, 1,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), (GtkAttachOptions)0, 4, 4);

    // The month exists before anything can draw it.
    build_month_table();

    gtk_table_attach(GTK_TABLE(table), build_work_box(), 0, 1, 2, 3, GTK_FILL, (GtkAttachOptions)0,
                     4, 2);
    gtk_table_attach(GTK_TABLE(table), build_calendar_column(), 1, 2, 1, 4,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL),
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), 4, 2);
    gtk_table_attach(GTK_TABLE(table), build_plant_panel(), 0, 1, 3, 4, GTK_FILL,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), 4, 2);

    rate_garden_work();
    update_caption();
    connect_month_keys(table, calendar_area);
    return table;
}

void update_caption(void)
{
    if (!articles_plant)
        return;
    const char *work = _(WORK_CAPTIONS[current_work]);
    char *caption = NULL;
    if (current_work >= WORK_WEEDING) {
        caption = g_markup_printf_escaped("%s", work);
    } else if (current_plant >= 0 && (guint)current_plant < articles_plant->len) {
        const char *plant = g_array_index(articles_plant, PlantRecord, current_plant).name;
        caption = g_markup_printf_escaped(
            current_work == WORK_PLANT ? "<span>%s: %s</span>" : "%s: %s", work, plant);
    }
    // A plant work without a plant keeps the caption it had.
    if (caption) {
        gtk_label_set_markup(GTK_LABEL(caption_label), caption);
        g_free(caption);
    }
    invalidate_calendar_layout();
    if (calendar_area)
        gtk_widget_queue_draw(calendar_area);
}

// A note about the year typed, shown again once the new month's readout has been written.
static char *pending_year_note = NULL;

static void month_year_changed(GtkWidget *, gpointer)
{
    build_month_table();
    rate_garden_work();
    update_caption();
    update_date_readout(calendar_area, NULL);
    if (pending_year_note) {
        show_status_note(pending_year_note);
        g_free(pending_year_note);
        pending_year_note = NULL;
    }
    // Paint the new month now: a held spin arrow repeats from a timer, which would otherwise
    // keep the queued redraw waiting.
    GdkWindow *window = gtk_widget_get_window(calendar_area);
    if (window)
        gdk_window_process_updates(window, FALSE);
}

void show_month(int month_index, int year)
{
    // The year box holds no year beyond its bounds; nor does a step across them go anywhere.
    if (year < YEAR_MIN || year > YEAR_MAX)
        return;
    bool month_differs = gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)) != month_index;
    bool year_differs = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin)) != year;
    if (!month_differs && !year_differs)
        return;
    // Set both controls quietly and recompute once, rather than once per changed control
    // (the first time for a month that is never shown).
    g_signal_handlers_block_by_func(month_combo, (gpointer)month_year_changed, NULL);
    g_signal_handlers_block_by_func(year_spin, (gpointer)month_year_changed, NULL);
    gtk_combo_box_set_active(GTK_COMBO_BOX(month_combo), month_index);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(year_spin), year);
    g_signal_handlers_unblock_by_func(year_spin, (gpointer)month_year_changed, NULL);
    g_signal_handlers_unblock_by_func(month_combo, (gpointer)month_year_changed, NULL);
    month_year_changed(NULL, NULL);
}

void show_current_month(void)
{
    time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    show_month(today.tm_mon, today.tm_year + 1900);
}

static void set_current_month_clicked(GtkButton *, gpointer)
{
    show_current_month();
}

// A year typed beyond the box's bounds is kept within them, and the status bar says so.
static gint on_year_spin_input(GtkSpinButton *spin, gdouble *, gpointer)
{
    const char *text = gtk_entry_get_text(GTK_ENTRY(spin));
    char *end = NULL;
    const long typed = strtol(text, &end, 10);
    if (end == text || (typed >= YEAR_MIN && typed <= YEAR_MAX))
        return FALSE;
    const int kept = typed < YEAR_MIN ? YEAR_MIN : YEAR_MAX;
    g_free(pending_year_note);
    pending_year_note =
        g_strdup_printf(_("The calendar covers the years %d to %d: %ld is shown as %d."),
                        (int)YEAR_MIN, (int)YEAR_MAX, typed, kept);
    show_status_note(pending_year_note);
    // The box's own reading keeps the year within its bounds.
    return FALSE;
}

static void on_previous_month_clicked(GtkButton *, gpointer)
{
    step_shown_month(-1);
}

static void on_next_month_clicked(GtkButton *, gpointer)
{
    step_shown_month(1);
}

static void work_combo_changed(GtkComboBox *combo, gpointer)
{
    int work = gtk_combo_box_get_active(combo);
    if (work < 0)
        return;
    current_work = work;
    gtk_widget_set_sensitive(plant_view, current_work < WORK_WEEDING);
    settings_set_integer("Common", "cur_plant_work", current_work);
    rate_garden_work();
    update_caption();
}

static gboolean on_calendar_area_motion_notify_event(GtkWidget *area, GdkEventMotion *event,
                                                     gpointer)
{
    return update_date_readout(area, event);
}

static gboolean on_calendar_area_enter_notify_event(GtkWidget *area, GdkEventCrossing *event,
                                                    gpointer)
{
    // The readout reads the pointer itself; the event only says that the pointer moved.
    GdkEventMotion motion = {};
    motion.type = GDK_MOTION_NOTIFY;
    motion.window = event->window;
    motion.time = event->time;
    motion.x = event->x;
    motion.y = event->y;
    return update_date_readout(area, &motion);
}

static void on_calendar_area_size_request(GtkWidget *area, GtkRequisition *requisition, gpointer)
{
    int width_px = 0, height_px = 0;
    calendar_minimum_size(area, &width_px, &height_px);
    requisition->width = std::max(CALENDAR_MIN_SIZE_PX, width_px);
    requisition->height = std::max(CALENDAR_MIN_SIZE_PX, height_px);
}

// The legend's words keep a gap of about one letter "M" between them at any font size.
static void on_legend_row_style_set(GtkWidget *row, GtkStyle *, gpointer)
{
    PangoLayout *layout = gtk_widget_create_pango_layout(row, "M");
    int gap_px = 0;
    pango_layout_get_pixel_size(layout, &gap_px, NULL);
    g_object_unref(layout);
    gtk_box_set_spacing(GTK_BOX(row), std::max(LEGEND_MIN_GAP_PX, gap_px));
}

// Another font measures the day numbers afresh.
static void on_calendar_area_style_set(GtkWidget *, GtkStyle *, gpointer)
{
    invalidate_calendar_layout();
}

static void on_report_link_activate(GtkLinkButton *button, const gchar *link, gpointer data)
{
    show_text_report(button, link, data);
}

static void on_marks_check_toggled(GtkToggleButton *check, gpointer)
{
    show_rating_marks = gtk_toggle_button_get_active(check);
    settings_set_integer("Common", "rating_marks", show_rating_marks ? 1 : 0);
    invalidate_calendar_layout();
    if (calendar_area)
        gtk_widget_queue_draw(calendar_area);
    if (legend_area)
        gtk_widget_queue_draw(legend_area);
}
