#include "app/shell/settings.h"
#include "app/report/export_file.h"
#include "app/shell/program_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

const char *const SETTINGS_FILE_NAME = "gardora.ini";
// The first name a file that cannot be read or parsed is kept under; later ones get ".1", ...
const char *const SETTINGS_BAD_FILE_NAME = "gardora.ini.bad";

static const int MAX_BAD_COPIES = 1000;
// Far beyond any settings file the program writes; a larger one is kept aside like a broken
// one, so that it neither slows the start nor is rewritten whole on every change.
static const off_t MAX_SETTINGS_BYTES = 1 << 20;
static const char UTF8_BOM[] = "\xEF\xBB\xBF";

struct KeyFileHolder {
    GKeyFile *file = g_key_file_new();
    ~KeyFileHolder() { g_key_file_free(file); }
    void reset()
    {
        g_key_file_free(file);
        file = g_key_file_new();
    }
};

struct GCharHolder {
    char *text;
    explicit GCharHolder(char *t) : text(t) {}
    ~GCharHolder() { g_free(text); }
    GCharHolder(const GCharHolder &) = delete;
    GCharHolder &operator=(const GCharHolder &) = delete;
};

enum class LoadResult { LOADED, ABSENT, UNREADABLE, UNPARSABLE, TOO_LARGE };

// The file last parsed, kept while it stays the same file with the same size and change time,
// so that the reads at start parse it once; any change on disk, a hand edit too, is read
// afresh.
struct ParsedSettings {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec changed = {0, 0};
    GKeyFile *file = nullptr;
};
static ParsedSettings parsed_settings;

static bool same_file(const ParsedSettings &parsed, const char *path, const struct stat &st)
{
    return parsed.file && parsed.path == path && parsed.device == st.st_dev &&
           parsed.inode == st.st_ino && parsed.size == st.st_size &&
           parsed.changed.tv_sec == st.st_mtim.tv_sec &&
           parsed.changed.tv_nsec == st.st_mtim.tv_nsec;
}

static void (*saving_failed_notice)(void) = NULL;
static bool saving_failed = false;

// Records that the settings could not be stored; the notice is given the first time only.
// Always false, for the callers' result.
static bool saving_failed_now(void)
{
    if (!saving_failed && saving_failed_notice)
        saving_failed_notice();
    saving_failed = true;
    return false;
}

void settings_on_first_failed_save(void (*notice)(void))
{
    saving_failed_notice = notice;
}

static char *user_settings_path(void)
{
    const char *config = g_getenv("XDG_CONFIG_HOME");
    if (config && g_path_is_absolute(config))
        return g_build_filename(config, "gardora", SETTINGS_FILE_NAME, NULL);
    // HOME as it is now (GLib keeps the first answer for the rest of the run).
    const char *home = g_getenv("HOME");
    if (!home || !g_path_is_absolute(home))
        home = g_get_home_dir();
    return g_build_filename(home, ".config", "gardora", SETTINGS_FILE_NAME, NULL);
}

char *settings_file_path(void)
{
    // Like Windows for a program folder its users may not write: their settings go to a
    // store of their own.
    // A packaged program lives in a system folder, which even its administrator keeps clean.
    if (access(".", W_OK) == 0 && !packaged_layout())
        return g_strdup(SETTINGS_FILE_NAME);
    return user_settings_path();
}

// The file a user's own settings start from: the one beside the program, or the package's.
static const char *shipped_settings_path(void)
{
    return packaged_layout() ? PACKAGE_DATA_FOLDER "/gardora.ini" : SETTINGS_FILE_NAME;
}

// Reads the whole file behind fd; false on a read error or beyond MAX_SETTINGS_BYTES.
static bool read_all(int fd, GString *text)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        g_string_append_len(text, buffer, n);
        if ((off_t)text->len > MAX_SETTINGS_BYTES)
            return false;
    }
}

// Loads path into file. Anything but a regular file (a folder, a FIFO, a device) counts as
// absent and is opened without waiting for a writer.
static LoadResult load_settings(const char *path, GKeyFile *file, struct stat *seen = nullptr)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? LoadResult::ABSENT
                                                                     : LoadResult::UNREADABLE;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return LoadResult::ABSENT;
    }
    if (st.st_size > MAX_SETTINGS_BYTES) {
        close(fd);
        return LoadResult::TOO_LARGE;
    }
    if (seen)
        *seen = st;
    GString *text = g_string_new(NULL);
    bool read_ok = read_all(fd, text);
    close(fd);
    if (!read_ok && (off_t)text->len > MAX_SETTINGS_BYTES) {
        g_string_free(text, TRUE);
        return LoadResult::TOO_LARGE;
    }
    LoadResult result = LoadResult::UNREADABLE;
    if (read_ok) {
        // Some editors begin a UTF-8 file with a byte-order mark.
        const char *data = text->str;
        gsize length = text->len;
        if (g_str_has_prefix(data, UTF8_BOM)) {
            data += sizeof UTF8_BOM - 1;
            length -= sizeof UTF8_BOM - 1;
        }
        result = g_key_file_load_from_data(file, data, length, G_KEY_FILE_KEEP_TRANSLATIONS, NULL)
                     ? LoadResult::LOADED
                     : LoadResult::UNPARSABLE;
    }
    g_string_free(text, TRUE);
    return result;
}

// Moves path aside to the first free name of path.bad, path.bad.1, ..., never over an existing
// file. False when it could not be moved.
static bool keep_bad_copy(const char *path)
{
    for (int n = 0; n < MAX_BAD_COPIES; n++) {
        char *name =
            n == 0 ? g_strdup_printf("%s.bad", path) : g_strdup_printf("%s.bad.%d", path, n);
        GCharHolder holder(name);
        if (renameat2(AT_FDCWD, path, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename: a hard link fails on an existing name.
        if (link(path, name) == 0)
            return unlink(path) == 0;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The start of the name of the fresh file a write goes through, before its six random letters.
// Not the file's name and a dot alone, as GLib's whole-file write names it: "gardora.ini.backup"
// may be the user's own copy, and only what is surely a fresh file may be removed at start.
static char *fresh_prefix_of(const char *path)
{
    GCharHolder name(g_path_get_basename(path));
    return g_strconcat(name.text, ".tmp-", NULL);
}

static bool store_settings(const char *path, GKeyFile *file)
{
    gsize length = 0;
    GCharHolder text(g_key_file_to_data(file, &length, NULL));
    GCharHolder prefix(fresh_prefix_of(path));
    GCharHolder fresh_name(g_strconcat(prefix.text, "XXXXXX", NULL));
    return replace_file(path, text.text, length, fresh_name.text, NULL);
}

// Makes the folder of the user's own settings file: the program's folder, and the configuration
// folder it lies in when that is missing too (0700, as the XDG base-directory rules ask), but
// never a missing home.
static bool make_user_settings_folder(const char *folder)
{
    if (g_mkdir(folder, 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    GCharHolder config(g_path_get_dirname(folder));
    if (g_mkdir(config.text, 0700) != 0 && errno != EEXIST)
        return false;
    return g_mkdir(folder, 0700) == 0 || errno == EEXIST;
}

// The parsed file for reading (owned by the cache), or NULL when it could not be loaded.
// Reading never changes anything on disk: a file too large or broken is only kept aside by the
// next write.
static GKeyFile *load_for_read(void)
{
    GCharHolder path(settings_file_path());
    // Through links only where a write would go: another user's link in a shared folder reads
    // as no file.
    GCharHolder target(resolve_links(path.text));
    if (!target.text)
        return NULL;
    const char *name = target.text;
    struct stat st;
    if (stat(name, &st) != 0) {
        // A user without a file of their own yet starts from the shipped one.
        if (strcmp(path.text, SETTINGS_FILE_NAME) == 0)
            return NULL;
        name = shipped_settings_path();
        if (stat(name, &st) != 0)
            return NULL;
    }
    if (same_file(parsed_settings, name, st))
        return parsed_settings.file;
    KeyFileHolder holder;
    struct stat seen;
    LoadResult result = load_settings(name, holder.file, &seen);
    if (result != LoadResult::LOADED)
        return NULL;
    if (parsed_settings.file)
        g_key_file_free(parsed_settings.file);
    parsed_settings.path = name;
    parsed_settings.device = seen.st_dev;
    parsed_settings.inode = seen.st_ino;
    parsed_settings.size = seen.st_size;
    parsed_settings.changed = seen.st_mtim;
    parsed_settings.file = holder.file;
    holder.file = g_key_file_new();
    return parsed_settings.file;
}

// Loads the file, lets change alter it and writes it back whole. Nothing the user had is lost:
// a file that cannot be read or parsed is kept aside first, and what is not a regular file is
// never replaced.
static bool rewrite_settings(const std::function<void(GKeyFile *)> &change)
{
    GCharHolder path(settings_file_path());
    GCharHolder target(resolve_links(path.text));
    if (!target.text)
        return saving_failed_now(); // a loop of links, or another user's in a shared folder
    KeyFileHolder holder;
    switch (load_settings(target.text, holder.file)) {
    case LoadResult::LOADED:
        break;
    case LoadResult::ABSENT: {
        struct stat st;
        // A folder, a FIFO or a device under the file's name (or at the end of its link, such as
        // /dev/zero) is never replaced, and the choices are not kept.
        if (lstat(target.text, &st) == 0)
            return saving_failed_now();
        holder.reset();
        if (strcmp(path.text, SETTINGS_FILE_NAME) != 0) {
            if (load_settings(shipped_settings_path(), holder.file) != LoadResult::LOADED)
                holder.reset();
            GCharHolder folder(g_path_get_dirname(target.text));
            if (!make_user_settings_folder(folder.text))
                return saving_failed_now();
        }
        break;
    }
    case LoadResult::UNREADABLE:
    case LoadResult::UNPARSABLE:
    case LoadResult::TOO_LARGE:
        if (!keep_bad_copy(target.text))
            return false;
        // The parser keeps the lines it read before a fault: start from nothing.
        holder.reset();
        break;
    }
    change(holder.file);
    return store_settings(target.text, holder.file) || saving_failed_now();
}

int settings_get_integer(const char *group, const char *key, int default_value)
{
    GKeyFile *file = load_for_read();
    if (!file)
        return default_value;
    GError *error = NULL;
    int value = g_key_file_get_integer(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return default_value;
    }
    return value;
}

char *settings_get_string(const char *group, const char *key, const char *default_value)
{
    GKeyFile *file = load_for_read();
    char *value = file ? g_key_file_get_string(file, group, key, NULL) : NULL;
    return value ? value : g_strdup(default_value);
}

// True when the file already holds value under key, so that a write would change nothing.
static bool holds_value(const char *group, const char *key, const char *value)
{
    GKeyFile *file = load_for_read();
    if (!file)
        return false;
    char *stored = g_key_file_get_string(file, group, key, NULL);
    bool same = stored && strcmp(stored, value) == 0;
    g_free(stored);
    return same;
}

bool settings_set_many(const SettingsEntry *entries, int count)
{
    bool all_held = true;
    for (int i = 0; i < count && all_held; i++)
        all_held = holds_value(entries[i].group, entries[i].key, entries[i].value);
    if (all_held)
        return true;
    return rewrite_settings([&](GKeyFile *file) {
        for (int i = 0; i < count; i++)
            g_key_file_set_string(file, entries[i].group, entries[i].key, entries[i].value);
    });
}

void settings_remove_stale_files(void)
{
    GCharHolder path(settings_file_path());
    GCharHolder target(resolve_links(path.text));
    if (!target.text)
        return;
    GCharHolder folder(g_path_get_dirname(target.text));
    GCharHolder prefix(fresh_prefix_of(target.text));
    remove_stale_fresh_files(folder.text, prefix.text);
}

bool settings_set_integer(const char *group, const char *key, int value)
{
    char text[16];
    g_snprintf(text, sizeof text, "%d", value);
    const SettingsEntry entry = {group, key, text};
    settings_set_many(&entry, 1);
    return true;
}

bool settings_set_string(const char *group, const char *key, const char *value)
{
    const SettingsEntry entry = {group, key, value};
    return settings_set_many(&entry, 1);
}
