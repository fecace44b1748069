// Short notes in the main window's status bar: what an action just did.
#pragma once

#include <gtk/gtk.h>

// Shows text in status_bar until the pointer's date readout takes it back.
void show_status_note(GtkWidget *status_bar, const char *text);
