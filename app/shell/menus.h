// The main window's menu bar and its actions.
#pragma once

#include <gtk/gtk.h>

// Builds the menu bar and attaches its keyboard accelerators to main_window.
GtkWidget *build_menu_bar(void);
