// The settings file "gardora.ini": beside the program (the current folder) when that folder is
// writable, else in the user's own store, $XDG_CONFIG_HOME/gardora/gardora.ini, which starts
// from the file shipped beside the program. Every call loads the file afresh and every write
// rewrites it whole, so a hand edit to other keys made while the program runs survives the
// next write; two running calendars share the file and the last write wins.
// A file that exists but cannot be read or parsed, or is larger than 1 MiB, reads as the
// defaults and is kept under the next free name of "gardora.ini.bad", "gardora.ini.bad.1", ...
// before a write replaces it; when it cannot be kept, nothing is written. Reading never changes
// anything on disk.
// A write that would not change the values stored is not made. A write replaces the file whole
// through a fresh file renamed over it, so that the file is the old one or the new one whatever
// happens to the writer, and keeps the file's mode. Only a regular file is ever read or
// replaced; a symbolic link is written through to its target. The user's own store is made when
// it is missing, with the configuration folder it lies in, but never a missing home.
#pragma once

int settings_get_integer(const char *group, const char *key, int default_value);
bool settings_set_integer(const char *group, const char *key, int value);

// Newly allocated (g_free); a copy of default_value when the key has no value, NULL when
// default_value is NULL too.
char *settings_get_string(const char *group, const char *key, const char *default_value);
bool settings_set_string(const char *group, const char *key, const char *value);

// One key's new text value, for settings_set_many.
struct SettingsEntry {
    const char *group;
    const char *key;
    const char *value;
};

// Stores count entries in one rewrite of the file, so that a reader, or the file after the
// program was killed, has either all of them or none. True when they were stored (or were
// already).
bool settings_set_many(const SettingsEntry *entries, int count);

// Removes the fresh files that writes killed part-way left beside the settings file. The
// calendar calls it at start; the report program, which only reads the settings, never does.
void settings_remove_stale_files(void);

// The file the accessors use now: SETTINGS_FILE_NAME when the current folder is writable, else
// the per-user file. Newly allocated (g_free).
char *settings_file_path(void);

// notice is called the first time a write cannot be stored (for example when the user's home
// does not exist, or the file's name holds something other than a regular file).
void settings_on_first_failed_save(void (*notice)(void));

extern const char *const SETTINGS_FILE_NAME;
extern const char *const SETTINGS_BAD_FILE_NAME;
