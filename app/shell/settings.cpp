#include "app/shell/settings.h"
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

const char *const SETTINGS_FILE_NAME = "gardora.ini";
// The first name a file that cannot be read or parsed is kept under; later ones get ".1", ...
const char *const SETTINGS_BAD_FILE_NAME = "gardora.ini.bad";

static const int MAX_BAD_COPIES = 1000;
static const int MAX_LINK_DEPTH = 40;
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

enum class LoadResult { LOADED, ABSENT, UNREADABLE, UNPARSABLE };

static char *user_settings_path(void)
{
    const char *config = g_getenv("XDG_CONFIG_HOME");
    if (config && g_path_is_absolute(config))
        return g_build_filename(config, "gardora", SETTINGS_FILE_NAME, NULL);
    return g_build_filename(g_get_home_dir(), ".config", "gardora", SETTINGS_FILE_NAME, NULL);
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

// Reads the whole file behind fd; false on a read error.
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
    }
}

// Loads path into file. Anything but a regular file (a folder, a FIFO, a device) counts as
// absent and is opened without waiting for a writer.
static LoadResult load_settings(const char *path, GKeyFile *file)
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
    GString *text = g_string_new(NULL);
    bool read_ok = read_all(fd, text);
    close(fd);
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

// The file a symbolic link at path finally names (path itself when it is no link), so that a
// write replaces the target and keeps the link. NULL for a loop of links.
static char *resolve_links(const char *path)
{
    char *current = g_strdup(path);
    for (int depth = 0; depth < MAX_LINK_DEPTH; depth++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char *target = g_file_read_link(current, NULL);
        if (!target)
            break;
        if (!g_path_is_absolute(target)) {
            char *folder = g_path_get_dirname(current);
            char *joined = g_build_filename(folder, target, NULL);
            g_free(folder);
            g_free(target);
            target = joined;
        }
        g_free(current);
        current = target;
    }
    g_free(current);
    return NULL;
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

static bool store_settings(const char *path, GKeyFile *file)
{
    gsize length = 0;
    char *text = g_key_file_to_data(file, &length, NULL);
    bool stored = g_file_set_contents(path, text, (gssize)length, NULL);
    g_free(text);
    return stored;
}

static LoadResult load_for_read(GKeyFile *file)
{
    GCharHolder path(settings_file_path());
    LoadResult result = load_settings(path.text, file);
    // A user without a file of their own yet starts from the shipped one.
    if (result == LoadResult::ABSENT && strcmp(path.text, SETTINGS_FILE_NAME) != 0)
        result = load_settings(shipped_settings_path(), file);
    return result;
}

// Loads the file, lets change alter it and writes it back whole. Nothing the user had is lost:
// a file that cannot be read or parsed is kept aside first, and what is not a regular file is
// never replaced.
static bool rewrite_settings(const std::function<void(GKeyFile *)> &change)
{
    GCharHolder path(settings_file_path());
    GCharHolder target(resolve_links(path.text));
    if (!target.text)
        return false;
    KeyFileHolder holder;
    switch (load_settings(target.text, holder.file)) {
    case LoadResult::LOADED:
        break;
    case LoadResult::ABSENT: {
        struct stat st;
        if (lstat(target.text, &st) == 0)
            return false; // a folder, a FIFO or a device under the file's name
        holder.reset();
        if (strcmp(path.text, SETTINGS_FILE_NAME) != 0) {
            if (load_settings(shipped_settings_path(), holder.file) != LoadResult::LOADED)
                holder.reset();
            GCharHolder folder(g_path_get_dirname(target.text));
            g_mkdir_with_parents(folder.text, 0700);
        }
        break;
    }
    case LoadResult::UNREADABLE:
    case LoadResult::UNPARSABLE:
        if (!keep_bad_copy(target.text))
            return false;
        // The parser keeps the lines it read before a fault: start from nothing.
        holder.reset();
        break;
    }
    change(holder.file);
    return store_settings(target.text, holder.file);
}

int settings_get_integer(const char *group, const char *key, int default_value)
{
    KeyFileHolder holder;
    if (load_for_read(holder.file) != LoadResult::LOADED)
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
    if (load_for_read(holder.file) == LoadResult::LOADED)
        value = g_key_file_get_string(holder.file, group, key, NULL);
    return value ? value : g_strdup(default_value);
}

bool settings_set_integer(const char *group, const char *key, int value)
{
    rewrite_settings([&](GKeyFile *file) { g_key_file_set_integer(file, group, key, value); });
    return true;
}

bool settings_set_string(const char *group, const char *key, const char *value)
{
    return rewrite_settings(
        [&](GKeyFile *file) { g_key_file_set_string(file, group, key, value); });
}
