// uninstall: removes an installation of Gardora by the install log beside it.
#include <gtk/gtk.h>
#include <locale.h>

#include <string>

#include "platform/user_locale.h"
#include "uninstaller/uninstall_dialog.h"
#include "uninstaller/uninstall_removal.h"
#include "uninstaller/uninstall_texts.h"

// The user's locale name; when the C library lacks that locale, the name the environment gives,
// which still tells the user's language.
static std::string interface_locale_name(void)
{
    char *name = user_locale_name();
    std::string result = name;
    g_free(name);
    if (result != "C" && result != "POSIX")
        return result;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = g_getenv(variable);
        if (value && *value)
            return value;
    }
    return result;
}

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "");
    gtk_init(&argc, &argv);
    uninstall_texts_use_russian(locale_selects_russian(interface_locale_name().c_str()));

    UninstallDialog *dialog = build_uninstall_dialog(running_program_path());
    gtk_widget_show_all(dialog->window);
    gtk_window_present(GTK_WINDOW(dialog->window));
    gtk_main();
    return uninstall_exit_code();
}
