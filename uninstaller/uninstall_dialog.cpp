#include "uninstaller/uninstall_dialog.h"

#include <cmath>
#include <string>

#include "platform/instance_lock.h"
#include "uninstaller/uninstall_messages.h"
#include "uninstaller/uninstall_removal.h"
#include "uninstaller/uninstall_texts.h"

extern "C" void uninstall_register_resource(void);

static void on_next_button_clicked(GtkButton *button, gpointer data);
static void on_cancel_button_clicked(GtkButton *button, gpointer data);
static gboolean on_window_delete_event(GtkWidget *widget, GdkEvent *event, gpointer data);
static void on_window_destroy(GtkWidget *widget, gpointer data);
static gboolean on_progress_timeout(gpointer data);
static gboolean on_removal_finished(gpointer data);

namespace
{

// MS Sans Serif 8 pt at 96 dpi: 4 horizontal units are 6 pixels, 8 vertical units 13 pixels.
constexpr double PIXELS_PER_UNIT_X = 1.5;
constexpr double PIXELS_PER_UNIT_Y = 1.625;
constexpr int DIALOG_WIDTH_UNITS = 237;
constexpr int DIALOG_HEIGHT_UNITS = 102;
// The strip below the buttons that shows the removal's progress.
constexpr int PROGRESS_HEIGHT_UNITS = 24;
// How often the progress strip follows the removal.
constexpr guint PROGRESS_INTERVAL_MS = 100;
// The template's narrow 8-point face; GTK's default is wider and would overflow the rectangles.
const char DIALOG_FONT[] = "Sans Condensed 8";

struct DialogState {
    UninstallDialog widgets;
    std::string program_path;
    // The removal's thread and what it shares with the main loop: the thread writes progress
    // and result only, and hands the result back through an idle call.
    GThread *worker = nullptr;
    RemovalProgress progress;
    RemovalResult result;
    std::string temp_folder;
    guint progress_source = 0;
    bool window_gone = false; // destroyed while the removal ran
};

int exit_code = 0;

GdkPixbuf *icon_pixbuf(const char *name)
{
    static bool registered = false;
    if (!registered) {
        uninstall_register_resource();
        registered = true;
    }
    std::string path = std::string("/uninstall/icons/") + name;
    return gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
}

void place(GtkWidget *layout, GtkWidget *child, int x, int y, int width, int height)
{
    gtk_widget_set_size_request(child, dialog_units_to_pixels_x(width),
                                dialog_units_to_pixels_y(height));
    gtk_fixed_put(GTK_FIXED(layout), child, dialog_units_to_pixels_x(x),
                  dialog_units_to_pixels_y(y));
}

GtkWidget *new_text(const char *text)
{
    char *shown = uninstall_display_text(text);
    GtkWidget *label = gtk_label_new(shown);
    g_free(shown);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.0f);
    return label;
}

GtkWidget *new_button(const char *text)
{
    char *label = uninstall_mnemonic_label(text);
    GtkWidget *button = gtk_button_new_with_mnemonic(label);
    g_free(label);
    return button;
}

void set_font(GtkWidget *widget, gpointer font)
{
    gtk_widget_modify_font(widget, static_cast<PangoFontDescription *>(font));
    if (GTK_IS_CONTAINER(widget))
        gtk_container_foreach(GTK_CONTAINER(widget), set_font, font);
}

void end_dialog(DialogState *state)
{
    gtk_widget_destroy(state->widgets.window);
}

void show_progress(DialogState *state)
{
    size_t total = state->progress.total.load();
    if (total == 0)
        return;
    size_t done = state->progress.done.load();
    char *text = g_strdup_printf(uninstall_lookup("Removing... %s of %s"),
                                 std::to_string(done).c_str(), std::to_string(total).c_str());
    gtk_label_set_text(GTK_LABEL(state->widgets.progress_label), text);
    g_free(text);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(state->widgets.progress_bar),
                                  CLAMP(state->progress.fraction(), 0.0, 1.0));
}

gpointer run_removal(gpointer data)
{
    DialogState *state = static_cast<DialogState *>(data);
    state->result = remove_installation(state->program_path, state->temp_folder, &state->progress);
    g_idle_add(on_removal_finished, state);
    return nullptr;
}

// The buttons rest, the progress strip opens below them, and the removal starts on its thread.
void start_removal(DialogState *state)
{
    UninstallDialog *d = &state->widgets;
    gtk_widget_set_sensitive(d->next_button, FALSE);
    gtk_widget_set_sensitive(d->cancel_button, FALSE);
    gtk_widget_set_size_request(
        d->layout, dialog_units_to_pixels_x(DIALOG_WIDTH_UNITS),
        dialog_units_to_pixels_y(DIALOG_HEIGHT_UNITS + PROGRESS_HEIGHT_UNITS));
    gtk_widget_show(d->progress_label);
    gtk_widget_show(d->progress_bar);
    if (GdkWindow *window = d->window->window) {
        GdkCursor *watch = gdk_cursor_new(GDK_WATCH);
        gdk_window_set_cursor(window, watch);
        gdk_cursor_unref(watch);
    }
    state->temp_folder = g_get_tmp_dir();
    state->progress_source = g_timeout_add(PROGRESS_INTERVAL_MS, on_progress_timeout, state);
    state->worker = g_thread_new("removal", run_removal, state);
}

// The result as the removal left it: the missing log named, then success or what stayed.
void report_result(DialogState *state)
{
    const RemovalResult &result = state->result;
    GtkWindow *owner = GTK_WINDOW(state->widgets.window);
    if (!result.log_opened) {
        char *shown_path = g_filename_display_name(result.log_path.c_str());
        char *text = g_strdup_printf(uninstall_lookup("Can not open file %s"), shown_path);
        uninstall_message(owner, text, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
        g_free(text);
        g_free(shown_path);
    }
    // The status tells a script whether anything stayed.
    exit_code = result.complete ? 0 : 1;
    if (result.complete) {
        uninstall_message(owner, uninstall_lookup("The program is removed completely!"),
                          GTK_MESSAGE_INFO, GTK_BUTTONS_OK);
        return;
    }
    // Says what stayed (the first few), so the user can free it and run the removal again.
    std::string text = uninstall_lookup("The program is not removed completely!");
    if (!result.left.empty()) {
        text += "\n\n";
        text += uninstall_lookup("These could not be removed; the uninstaller and its log "
                                 "stay, so that you can run it again:");
        const size_t SHOWN_PATHS = 8;
        for (size_t i = 0; i < result.left.size() && i < SHOWN_PATHS; ++i) {
            char *shown = g_filename_display_name(result.left[i].c_str());
            text += "\n";
            text += shown;
            g_free(shown);
        }
        if (result.left.size() > SHOWN_PATHS)
            text += "\n...";
    }
    uninstall_message(owner, text.c_str(), GTK_MESSAGE_WARNING, GTK_BUTTONS_OK);
}

} // namespace

int dialog_units_to_pixels_x(int units)
{
    return static_cast<int>(std::lround(units * PIXELS_PER_UNIT_X));
}

int dialog_units_to_pixels_y(int units)
{
    return static_cast<int>(std::lround(units * PIXELS_PER_UNIT_Y));
}

int uninstall_exit_code(void)
{
    return exit_code;
}

UninstallDialog *build_uninstall_dialog(const std::string &program_path)
{
    DialogState *state = new DialogState();
    state->program_path = program_path;
    UninstallDialog *d = &state->widgets;

    d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    char *caption = uninstall_caption();
    gtk_window_set_title(GTK_WINDOW(d->window), caption);
    g_free(caption);
    gtk_window_set_position(GTK_WINDOW(d->window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(d->window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(d->window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (GdkPixbuf *icon = icon_pixbuf("107-48.png")) {
        gtk_window_set_icon(GTK_WINDOW(d->window), icon);
        g_object_unref(icon);
    }

    d->layout = gtk_fixed_new();
    gtk_widget_set_size_request(d->layout, dialog_units_to_pixels_x(DIALOG_WIDTH_UNITS),
                                dialog_units_to_pixels_y(DIALOG_HEIGHT_UNITS));
    gtk_container_add(GTK_CONTAINER(d->window), d->layout);

    GdkPixbuf *picture = icon_pixbuf("108-32.png");
    d->picture = gtk_image_new_from_pixbuf(picture);
    if (picture)
        g_object_unref(picture);
    place(d->layout, d->picture, 7, 7, 20, 20);

    char *intro = g_strdup_printf(
        uninstall_lookup("Now Gardora %s will be removed from your computer."), UNINSTALL_VERSION);
    d->intro_label = new_text(intro);
    g_free(intro);
    place(d->layout, d->intro_label, 37, 8, 197, 26);

    d->advice_label = new_text(uninstall_lookup(
        "Click Next if you wish to completely remove Gardora.\n\n\rClick Cancel if you want to "
        "quit Uninstall."));
    place(d->layout, d->advice_label, 7, 41, 227, 40);

    d->next_button = new_button(uninstall_lookup("&Next>"));
    place(d->layout, d->next_button, 48, 81, 50, 14);
    d->cancel_button = new_button(uninstall_lookup("C&ancel"));
    place(d->layout, d->cancel_button, 138, 81, 50, 14);

    d->progress_label = gtk_label_new(nullptr);
    gtk_misc_set_alignment(GTK_MISC(d->progress_label), 0.0f, 0.5f);
    place(d->layout, d->progress_label, 7, 99, 227, 10);
    d->progress_bar = gtk_progress_bar_new();
    place(d->layout, d->progress_bar, 7, 110, 227, 9);
    gtk_widget_set_no_show_all(d->progress_label, TRUE);
    gtk_widget_set_no_show_all(d->progress_bar, TRUE);

    // Labels wrap at the width of their rectangle.
    for (GtkWidget *label : {d->intro_label, d->advice_label}) {
        int width = 0;
        gtk_widget_get_size_request(label, &width, nullptr);
        gtk_widget_set_size_request(label, width, -1);
    }
    PangoFontDescription *font = pango_font_description_from_string(DIALOG_FONT);
    set_font(d->layout, font);
    pango_font_description_free(font);

    GTK_WIDGET_SET_FLAGS(d->next_button, GTK_CAN_DEFAULT);
    gtk_widget_grab_default(d->next_button);
    gtk_widget_grab_focus(d->next_button);

    g_signal_connect(d->next_button, "clicked", G_CALLBACK(on_next_button_clicked), state);
    g_signal_connect(d->cancel_button, "clicked", G_CALLBACK(on_cancel_button_clicked), state);
    g_signal_connect(d->window, "delete-event", G_CALLBACK(on_window_delete_event), state);
    g_signal_connect(d->window, "destroy", G_CALLBACK(on_window_destroy), state);
    return d;
}

static void on_next_button_clicked(GtkButton *, gpointer data)
{
    DialogState *state = static_cast<DialogState *>(data);
    if (state->worker)
        return;
    GtkWindow *owner = GTK_WINDOW(state->widgets.window);
    while (instance_lock_is_held("MutexGardora")) {
        int answer = uninstall_message(
            owner,
            uninstall_lookup("There is a running copy of Gardora.\n\rPlease close all instances "
                             "of it now, then click OK to continue, or Cancel to exit."),
            GTK_MESSAGE_INFO, GTK_BUTTONS_OK_CANCEL);
        if (answer != GTK_RESPONSE_OK)
            return;
    }
    start_removal(state);
}

static gboolean on_progress_timeout(gpointer data)
{
    show_progress(static_cast<DialogState *>(data));
    return TRUE;
}

static gboolean on_removal_finished(gpointer data)
{
    DialogState *state = static_cast<DialogState *>(data);
    g_thread_join(state->worker);
    state->worker = nullptr;
    g_source_remove(state->progress_source);
    state->progress_source = 0;
    if (state->window_gone) {
        delete state;
        return FALSE;
    }
    show_progress(state);
    if (GdkWindow *window = state->widgets.window->window)
        gdk_window_set_cursor(window, nullptr);
    report_result(state);
    end_dialog(state);
    return FALSE;
}

static void on_cancel_button_clicked(GtkButton *, gpointer data)
{
    end_dialog(static_cast<DialogState *>(data));
}

static gboolean on_window_delete_event(GtkWidget *, GdkEvent *, gpointer data)
{
    DialogState *state = static_cast<DialogState *>(data);
    // Closing half way would leave a half-removed installation: the dialog ends with the result.
    if (!state->worker)
        end_dialog(state);
    return TRUE;
}

static void on_window_destroy(GtkWidget *, gpointer data)
{
    DialogState *state = static_cast<DialogState *>(data);
    // The removal's thread still uses the state; its end frees it.
    if (state->worker)
        state->window_gone = true;
    else
        delete state;
    if (gtk_main_level() > 0)
        gtk_main_quit();
}
