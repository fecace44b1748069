/*
 * Holds one static AppState for the process; start-up fixes its fields through the setters, and
 * the rest reads them through app_state.
 */
#include "app/shell/app_state.h"

#include <glib.h>

static AppState state = {NULL, NULL, false, "gardora.chm"};
// The owned copies behind state's names.
static char *owned_path = NULL, *owned_file_name = NULL;

const AppState &app_state(void)
{
    return state;
}

void set_program_file_name(const char *file_name)
{
    // Both new copies are made before the old ones are freed, so passing state.program_file_name
    // itself back still reads valid bytes.
    char *path = file_name ? g_filename_display_name(file_name) : NULL;
    char *name = g_strdup(file_name);
    g_free(owned_path);
    g_free(owned_file_name);
    owned_path = path;
    owned_file_name = name;
    state.program_path = owned_path;
    state.program_file_name = owned_file_name;
}

void set_russian_locale(bool russian)
{
    state.russian_locale = russian;
    state.help_file_name = russian ? "gardora_ru.chm" : "gardora.chm";
}
