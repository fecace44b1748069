// The uninstaller's one dialog: its picture, two texts, Next and Cancel, placed at the
// template's dialog-unit rectangles.
#pragma once

#include <gtk/gtk.h>
#include <string>

struct UninstallDialog {
    GtkWidget *window;
    GtkWidget *layout;
    GtkWidget *picture;       // the dialog's icon
    GtkWidget *intro_label;   // text 1001
    GtkWidget *advice_label;  // text 1002
    GtkWidget *next_button;   // OK, the default
    GtkWidget *cancel_button; // Cancel
    // Shown below the buttons while the removal runs; hidden before.
    GtkWidget *progress_label; // "Removing... n of m"
    GtkWidget *progress_bar;
};

// Pixels for dialog units of the template's font.
int dialog_units_to_pixels_x(int units);
int dialog_units_to_pixels_y(int units);

// Builds the dialog, hidden, in the active language, for the uninstaller at program_path. Next
// removes that installation on a thread of its own, the dialog showing how far it has come and
// answering meanwhile; the result message follows and the dialog ends. Cancel and the close box
// end the main loop with nothing removed; while the removal runs both wait for it. The dialog
// owns itself and is destroyed when it ends.
UninstallDialog *build_uninstall_dialog(const std::string &program_path);

// The value the main loop ended with, the program's exit code.
int uninstall_exit_code(void);
