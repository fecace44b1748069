#include "app/ui/report_window.h"

#include <initializer_list>

#include "app/moon/intl.h"

static void on_save_button_clicked(GtkButton *button, gpointer window);
static void on_copy_button_clicked(GtkButton *button, gpointer window);
static void on_close_button_clicked(GtkButton *button, gpointer window);

enum { REPORT_WINDOW_W = 560, REPORT_WINDOW_H = 420 };

static char *text_of(GtkWidget *window)
{
    GtkTextView *view = GTK_TEXT_VIEW(g_object_get_data(G_OBJECT(window), "report-view"));
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(view);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    return gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
}

ReportWindow show_report_window(GtkWindow *parent, const char *path, const char *text)
{
    ReportWindow r;
    r.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(r.window), _("Gardora: textual presentation"));
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(r.window), parent);
    gtk_window_set_default_size(GTK_WINDOW(r.window), REPORT_WINDOW_W, REPORT_WINDOW_H);
    gtk_container_set_border_width(GTK_CONTAINER(r.window), 6);

    GtkWidget *box = gtk_vbox_new(FALSE, 6);
    gtk_container_add(GTK_CONTAINER(r.window), box);
    char *shown = g_filename_display_name(path);
    char *place = g_strdup_printf(_("No program opened the report; it is saved in %s"), shown);
    r.place_label = gtk_label_new(place);
    gtk_label_set_selectable(GTK_LABEL(r.place_label), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(r.place_label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(r.place_label), 0, 0.5);
    gtk_box_pack_start(GTK_BOX(box), r.place_label, FALSE, FALSE, 0);
    g_free(place);
    g_free(shown);

    r.text_view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(r.text_view), FALSE);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(r.text_view)), text, -1);
    // The report lines up its columns with blanks.
    PangoFontDescription *font = pango_font_description_from_string("Monospace");
    gtk_widget_modify_font(r.text_view, font);
    pango_font_description_free(font);
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), r.text_view);
    gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);

    GtkWidget *buttons = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    r.save_button = gtk_button_new_from_stock(GTK_STOCK_SAVE_AS);
    r.copy_button = gtk_button_new_from_stock(GTK_STOCK_COPY);
    r.close_button = gtk_button_new_from_stock(GTK_STOCK_CLOSE);
    for (GtkWidget *button : {r.save_button, r.copy_button, r.close_button})
        gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);

    g_object_set_data(G_OBJECT(r.window), "report-view", r.text_view);
    g_object_set_data_full(G_OBJECT(r.window), "report-path", g_strdup(path), g_free);
    g_signal_connect(r.save_button, "clicked", G_CALLBACK(on_save_button_clicked), r.window);
    g_signal_connect(r.copy_button, "clicked", G_CALLBACK(on_copy_button_clicked), r.window);
    g_signal_connect(r.close_button, "clicked", G_CALLBACK(on_close_button_clicked), r.window);
    gtk_widget_show_all(r.window);
    return r;
}

static void on_save_button_clicked(GtkButton *, gpointer window)
{
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        _("Save the report"), GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
        GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, NULL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    const char *path = (const char *)g_object_get_data(G_OBJECT(window), "report-path");
    char *name = g_path_get_basename(path);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
    g_free(name);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        char *target = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        char *text = text_of(GTK_WIDGET(window));
        GError *error = NULL;
        if (target && !g_file_set_contents(target, text, -1, &error)) {
            GtkWidget *message = gtk_message_dialog_new(
                GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                _("Could not save the report: %s"), error->message);
            gtk_dialog_run(GTK_DIALOG(message));
            gtk_widget_destroy(message);
            g_error_free(error);
        }
        g_free(text);
        g_free(target);
    }
    gtk_widget_destroy(dialog);
}

static void on_copy_button_clicked(GtkButton *, gpointer window)
{
    char *text = text_of(GTK_WIDGET(window));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
    g_free(text);
}

static void on_close_button_clicked(GtkButton *, gpointer window)
{
    gtk_widget_destroy(GTK_WIDGET(window));
}
