// The main window's content between the menu bar and the status bar.
#pragma once

#include <gtk/gtk.h>

// Builds the content, restoring the saved choices, and returns its top widget.
GtkWidget *build_main_content(void);
