// Process-wide facts that start-up fixes once and the rest of the calendar reads. No GTK here.
#pragma once

struct AppState {
    const char *program_path;      // full path of the program file, UTF-8; NULL until set
    const char *program_file_name; // the same in the file system's own bytes, for file use
    bool russian_locale;           // the user's locale name begins with "ru"
    const char *help_file_name;    // "gardora_ru.chm" or "gardora.chm"
};

const AppState &app_state(void);

// Fixes the program file's name (in the file system's own bytes, may be NULL); its display
// form becomes program_path.
void set_program_file_name(const char *file_name);

// Fixes the language variant, which also chooses the help file.
void set_russian_locale(bool russian);
