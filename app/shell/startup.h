// Start-up and main loop of the calendar program.
#pragma once

#include <gtk/gtk.h>

#include "app/shell/program_paths.h"
#include "app/ui/calendar_model.h"
#include "app/ui/main_content.h"

// True when a locale name such as "ru_RU.UTF-8" selects the Russian variant: its first two
// characters are "ru" in any case.
bool locale_name_is_russian(const char *locale_name);

// Splits command_line by shell quoting rules behind element 0, which becomes a copy of
// program_path. A line that cannot be split yields the single element program_path.
// Returns a NULL-terminated vector (g_strfreev) and its length in argc.
char **build_argument_vector(const char *program_path, const char *command_line, int *argc);

// The main window frame: the menu bar, the content and the status bar over the window's model.
struct MainFrame {
    GtkWidget *window;
    GtkWidget *menu_bar;
    GtkWidget *status_bar;
    CalendarModel *model; // the window's; freed with the window
    MainContent *content;
};

// Builds the main window frame with its model from the saved choices (not shown); used by
// start-up and by tests. The struct and the model live as long as window.
MainFrame *build_main_window(void);

// The program: start-up, main loop, exit status 0.
int gardora_run(int argc, char **argv);
