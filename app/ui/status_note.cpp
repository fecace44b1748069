#include "app/ui/status_note.h"

#include "app/shell/app_state.h"

void show_status_note(const char *text)
{
    if (!main_status_bar || !text)
        return;
    // The readout's own context: its next update replaces the note.
    gtk_statusbar_pop(GTK_STATUSBAR(main_status_bar), 0);
    gtk_statusbar_push(GTK_STATUSBAR(main_status_bar), 0, text);
}
