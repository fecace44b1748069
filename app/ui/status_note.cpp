#include "app/ui/status_note.h"

void show_status_note(GtkWidget *status_bar, const char *text)
{
    if (!status_bar || !text)
        return;
    // The readout's own context: its next update replaces the note.
    gtk_statusbar_pop(GTK_STATUSBAR(status_bar), 0);
    gtk_statusbar_push(GTK_STATUSBAR(status_bar), 0, text);
}
