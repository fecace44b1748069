// The settings file "gardora.ini" in the current folder (the program's own folder).
// Every call loads the file afresh and every write rewrites it whole, so a hand edit made
// while the program runs is never lost.
#pragma once

int settings_get_integer(const char *group, const char *key, int default_value);
bool settings_set_integer(const char *group, const char *key, int value);

// Newly allocated (g_free); a copy of default_value when the key has no value, NULL when
// default_value is NULL too.
char *settings_get_string(const char *group, const char *key, const char *default_value);
bool settings_set_string(const char *group, const char *key, const char *value);

extern const char *const SETTINGS_FILE_NAME;
extern const char *const SETTINGS_BAD_FILE_NAME;
