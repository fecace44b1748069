// The settings file "gardora.ini": beside the program (the current folder) when that folder is
// writable, else in the user's own store, $XDG_CONFIG_HOME/gardora/gardora.ini, which starts
// from the file shipped beside the program. Every call loads the file afresh and every write
// rewrites it whole, so a hand edit to other keys made while the program runs survives the
// next write; two running calendars share the file and the last write wins.
// A file that exists but cannot be read or parsed is kept under the next free name of
// "gardora.ini.bad", "gardora.ini.bad.1", ... before a write replaces it; when it cannot be
// kept, nothing is written. So is a file larger than 1 MiB, at once, and the defaults apply.
// A write that would not change the value stored is not made. Only a regular file is ever read or replaced; a symbolic link is
// written through to its target.
#pragma once

int settings_get_integer(const char *group, const char *key, int default_value);
bool settings_set_integer(const char *group, const char *key, int value);

// Newly allocated (g_free); a copy of default_value when the key has no value, NULL when
// default_value is NULL too.
char *settings_get_string(const char *group, const char *key, const char *default_value);
bool settings_set_string(const char *group, const char *key, const char *value);

// The file the accessors use now: SETTINGS_FILE_NAME when the current folder is writable, else
// the per-user file. Newly allocated (g_free).
char *settings_file_path(void);

// notice is called the first time a write cannot be stored (for example when the user's
// configuration folder does not exist: only the program's own folder is ever made in it).
void settings_on_first_failed_save(void (*notice)(void));

extern const char *const SETTINGS_FILE_NAME;
extern const char *const SETTINGS_BAD_FILE_NAME;
