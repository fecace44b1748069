#include "uninstaller/uninstall_messages.h"

#include "uninstaller/uninstall_texts.h"

int uninstall_message(GtkWindow *owner, const char *text, GtkMessageType type,
                      GtkButtonsType buttons)
{
    char *shown = uninstall_display_text(text);
    GtkWidget *box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, buttons, "%s", shown);
    g_free(shown);
    char *caption = uninstall_caption();
    gtk_window_set_title(GTK_WINDOW(box), caption);
    g_free(caption);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    // The first button is the default, as in every message box with OK.
    int first = buttons == GTK_BUTTONS_OK || buttons == GTK_BUTTONS_OK_CANCEL ? GTK_RESPONSE_OK
                                                                              : GTK_RESPONSE_NONE;
    if (first != GTK_RESPONSE_NONE) {
        gtk_dialog_set_default_response(GTK_DIALOG(box), first);
        gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), first));
    }
    int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response;
}
