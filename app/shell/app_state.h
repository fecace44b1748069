// Process-wide state that start-up sets once and the rest of the calendar reads.
#pragma once

extern char *program_path;         // full path of the program file, UTF-8
extern char *program_file_name;    // the same in the file system's own bytes, for file use
extern bool russian_locale;        // the user's locale name begins with "ru"
extern const char *help_file_name; // "gardora_ru.chm" or "gardora.chm"
extern const char *const program_version;
