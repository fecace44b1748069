// Message boxes of the uninstaller: its caption, the given icon and buttons, kept above.
#pragma once

#include <gtk/gtk.h>

// Shows text (formatted for display) modal to owner and returns the button's response.
int uninstall_message(GtkWindow *owner, const char *text, GtkMessageType type,
                      GtkButtonsType buttons);
