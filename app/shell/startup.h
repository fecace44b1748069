// Start-up and main loop of the calendar program.
#pragma once

#include "app/shell/program_paths.h"

// True when a locale name such as "ru_RU.UTF-8" selects the Russian variant: its first two
// characters are "ru" in any case.
bool locale_name_is_russian(const char *locale_name);

// Splits command_line by shell quoting rules behind element 0, which becomes a copy of
// program_path. A line that cannot be split yields the single element program_path.
// Returns a NULL-terminated vector (g_strfreev) and its length in argc.
char **build_argument_vector(const char *program_path, const char *command_line, int *argc);

// Builds the main window frame inside main_window; used by start-up and by tests.
void build_main_window(void);

// The program: start-up, main loop, exit status 0.
int gardora_run(int argc, char **argv);
