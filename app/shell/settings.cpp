#include "app/shell/settings.h"

#include <glib.h>
#include <glib/gstdio.h>

const char *const SETTINGS_FILE_NAME = "gardora.ini";
// A file that exists but does not parse is kept here before a write replaces it.
const char *const SETTINGS_BAD_FILE_NAME = "gardora.ini.bad";

struct KeyFileHolder {
    GKeyFile *file = g_key_file_new();
    ~KeyFileHolder() { g_key_file_free(file); }
};

static bool load_settings(GKeyFile *file, GError **error)
{
    return g_key_file_load_from_file(file, SETTINGS_FILE_NAME, G_KEY_FILE_KEEP_TRANSLATIONS, error);
}

int settings_get_integer(const char *group, const char *key, int default_value)
{
    KeyFileHolder holder;
    if (!load_settings(holder.file, NULL))
        return default_value;
    GError *error = NULL;
    int value = g_key_file_get_integer(holder.file, group, key, &error);
    if (error) {
        g_error_free(error);
        return default_value;
    }
    return value;
}

char *settings_get_string(const char *group, const char *key, const char *default_value)
{
    KeyFileHolder holder;
    char *value = NULL;
    if (load_settings(holder.file, NULL))
        value = g_key_file_get_string(holder.file, group, key, NULL);
    return value ? value : g_strdup(default_value);
}

// Loads the file for a rewrite. A file that is there but does not parse is moved aside first,
// so the user's text survives the rewrite that follows. After a failed load the rewrite starts
// from nothing: the parser keeps the lines it read before the fault.
static void load_for_write(KeyFileHolder *holder)
{
    GError *error = NULL;
    if (load_settings(holder->file, &error))
        return;
    bool unparsable = error->domain == G_KEY_FILE_ERROR;
    g_error_free(error);
    if (unparsable)
        g_rename(SETTINGS_FILE_NAME, SETTINGS_BAD_FILE_NAME);
    g_key_file_free(holder->file);
    holder->file = g_key_file_new();
}

static bool store_settings(GKeyFile *file)
{
    gsize length = 0;
    char *text = g_key_file_to_data(file, &length, NULL);
    bool stored = g_file_set_contents(SETTINGS_FILE_NAME, text, (gssize)length, NULL);
    g_free(text);
    return stored;
}

bool settings_set_integer(const char *group, const char *key, int value)
{
    KeyFileHolder holder;
    load_for_write(&holder);
    g_key_file_set_integer(holder.file, group, key, value);
    store_settings(holder.file);
    return true;
}

bool settings_set_string(const char *group, const char *key, const char *value)
{
    KeyFileHolder holder;
    load_for_write(&holder);
    g_key_file_set_string(holder.file, group, key, value);
    return store_settings(holder.file);
}
