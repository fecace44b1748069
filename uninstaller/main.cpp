// uninstall: removes an installation of Gardora by the install log beside it.
#include <gtk/gtk.h>
#include <locale.h>

#include "platform/user_locale.h"
#include "uninstaller/uninstall_dialog.h"
#include "uninstaller/uninstall_removal.h"
#include "uninstaller/uninstall_texts.h"

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "");
    gtk_init(&argc, &argv);
    char *locale_name = user_locale_name();
    uninstall_texts_use_russian(locale_selects_russian(locale_name));
    g_free(locale_name);

    UninstallDialog *dialog = build_uninstall_dialog(running_program_path());
    gtk_widget_show_all(dialog->window);
    gtk_window_present(GTK_WINDOW(dialog->window));
    gtk_main();
    return uninstall_exit_code();
}
