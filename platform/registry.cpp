#include "platform/registry.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/desktop_folders.h"

namespace
{

struct KeyFileFree {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

struct StrvFree {
    void operator()(char **strv) const { g_strfreev(strv); }
};
using StrvPtr = std::unique_ptr<char *, StrvFree>;

const char CURRENT_VERSION_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char SHELL_FOLDERS_KEY[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string owned(char *text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::string data_home()
{
    const char *xdg = g_getenv("XDG_DATA_HOME");
    if (xdg && g_path_is_absolute(xdg))
        return xdg;
    const char *home = g_getenv("HOME");
    return owned(
        g_build_filename(home && *home ? home : g_get_home_dir(), ".local", "share", NULL));
}

std::string desktop_folder()
{
    // xdg-user-dir reads user-dirs.dirs for the environment as it is now.
    const char *argv[] = {"xdg-user-dir", "DESKTOP", NULL};
    char *out = NULL;
    int status = 0;
    if (g_spawn_sync(NULL, (char **)argv, NULL,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), NULL, NULL,
                     &out, NULL, &status, NULL) &&
        g_spawn_check_wait_status(status, NULL)) {
        std::string folder = owned(out);
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
            folder.pop_back();
        if (g_path_is_absolute(folder.c_str()))
            return folder;
    } else {
        g_free(out);
    }
    const char *home = g_getenv("HOME");
    return owned(g_build_filename(home && *home ? home : g_get_home_dir(), "Desktop", NULL));
}

bool running_as_root()
{
    return geteuid() == 0;
}

std::string normal_key(const std::string &key)
{
    std::string path = key;
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

bool same_name(const std::string &a, const std::string &b)
{
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool is_same_or_below(const std::string &group, const std::string &key)
{
    if (group.size() < key.size() || g_ascii_strncasecmp(group.c_str(), key.c_str(), key.size()))
        return false;
    return group.size() == key.size() || group[key.size()] == '\\';
}

std::string stored_name(const std::string &name)
{
    return name.empty() ? "@" : name;
}

// The values the system answers on Windows; empty when the layer does not answer this one.
std::string answered_value(RegistryRoot root, const std::string &key, const std::string &name)
{
    if (root == RegistryRoot::local_machine && same_name(key, CURRENT_VERSION_KEY) &&
        same_name(name, "ProgramFilesDir"))
        return running_as_root() ? "/opt" : data_home();
    if (!same_name(key, SHELL_FOLDERS_KEY))
        return "";
    if (root == RegistryRoot::current_user) {
        if (same_name(name, "Desktop"))
            return desktop_folder();
        if (same_name(name, "Programs"))
            return owned(g_build_filename(data_home().c_str(), "applications", NULL));
    } else {
        if (same_name(name, "Common Programs"))
            return owned(g_build_filename(system_prefix().c_str(), "share", "applications", NULL));
        // Linux has no desktop shared by all users: a user's own desktop stands in for it, but
        // root's desktop is no one else's, so for root there is none.
        if (same_name(name, "Common Desktop"))
            return running_as_root() ? "" : desktop_folder();
    }
    return "";
}

bool is_answered_key(const std::string &key)
{
    return is_same_or_below(CURRENT_VERSION_KEY, key) || is_same_or_below(SHELL_FOLDERS_KEY, key);
}

std::string root_file(RegistryRoot root)
{
    const char *base =
        root == RegistryRoot::local_machine ? "HKEY_LOCAL_MACHINE.ini" : "HKEY_CURRENT_USER.ini";
    return owned(g_build_filename(registry_folder().c_str(), base, NULL));
}

// Loads the root's file; a missing file is an empty registry. False when the file exists but
// cannot be read or parsed, so that a write never replaces data it could not see.
bool load_root(RegistryRoot root, KeyFilePtr *file)
{
    file->reset(g_key_file_new());
    std::string path = root_file(root);
    GError *error = NULL;
    if (g_key_file_load_from_file(file->get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error))
        return true;
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    return missing;
}

std::vector<std::string> groups_of(GKeyFile *file)
{
    StrvPtr groups(g_key_file_get_groups(file, NULL));
    std::vector<std::string> result;
    for (char **group = groups.get(); group && *group; ++group)
        result.push_back(*group);
    return result;
}

bool save_root(RegistryRoot root, GKeyFile *file)
{
    std::string folder = registry_folder();
    if (g_mkdir_with_parents(folder.c_str(), running_as_root() ? 0755 : 0700) != 0)
        return false;
    // A root without keys leaves no file behind, not even an empty one.
    std::string path = root_file(root);
    if (groups_of(file).empty())
        return g_unlink(path.c_str()) == 0 || errno == ENOENT;
    gsize length = 0;
    std::string raw = owned(g_key_file_to_data(file, &length, NULL));
    // The key file keeps the blank line before a group with that group; taking groups away and
    // adding them again would pile them up. One blank line between groups, none at the end.
    std::string data;
    for (char c : raw) {
        if (c == '\n' && (data.empty() || g_str_has_suffix(data.c_str(), "\n\n")))
            continue;
        data += c;
    }
    while (g_str_has_suffix(data.c_str(), "\n\n"))
        data.pop_back();
    return g_file_set_contents(path.c_str(), data.c_str(), (gssize)data.size(), NULL);
}

// The stored spelling of the group for key, or "" when there is none.
std::string find_group(GKeyFile *file, const std::string &key)
{
    for (const std::string &group : groups_of(file)) {
        if (same_name(group, key))
            return group;
    }
    return "";
}

std::string find_value(GKeyFile *file, const std::string &group, const std::string &name)
{
    StrvPtr keys(g_key_file_get_keys(file, group.c_str(), NULL, NULL));
    for (char **stored = keys.get(); stored && *stored; ++stored) {
        if (same_name(*stored, stored_name(name)))
            return *stored;
    }
    return "";
}

bool valid_key(const std::string &key)
{
    // Group names of a key file cannot hold brackets or control characters.
    if (key.empty() || key.front() == '\\')
        return false;
    for (unsigned char c : key) {
        if (c < 0x20 || c == '[' || c == ']')
            return false;
    }
    return true;
}

bool valid_name(const std::string &name)
{
    if (name.empty())
        return true;
    if (name == "@" || name.front() == ' ' || name.back() == ' ')
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '=' || c == '[' || c == ']')
            return false;
    }
    return true;
}

} // namespace

std::string registry_folder()
{
    const char *forced = g_getenv("GARDORA_REGISTRY_DIR");
    if (forced && *forced)
        return forced;
    if (running_as_root())
        return "/var/lib/gardora/registry";
    return owned(g_build_filename(data_home().c_str(), "gardora", "registry", NULL));
}

bool registry_read_value(RegistryRoot root, const std::string &key, const std::string &name,
                         std::string *data)
{
    std::string path = normal_key(key);
    KeyFilePtr file;
    if (load_root(root, &file)) {
        std::string group = find_group(file.get(), path);
        std::string stored = group.empty() ? "" : find_value(file.get(), group, name);
        if (!stored.empty()) {
            char *value = g_key_file_get_string(file.get(), group.c_str(), stored.c_str(), NULL);
            if (value) {
                *data = owned(value);
                return true;
            }
        }
    }
    std::string answer = answered_value(root, path, name);
    if (answer.empty())
        return false;
    *data = answer;
    return true;
}

bool registry_write_value(RegistryRoot root, const std::string &key, const std::string &name,
                          const std::string &data)
{
    std::string path = normal_key(key);
    if (!valid_key(path) || !valid_name(name) || data.find('\0') != std::string::npos)
        return false;
    KeyFilePtr file;
    if (!load_root(root, &file))
        return false;
    std::string group = find_group(file.get(), path);
    if (group.empty())
        group = path;
    std::string stored = find_value(file.get(), group, name);
    if (stored.empty())
        stored = stored_name(name);
    g_key_file_set_string(file.get(), group.c_str(), stored.c_str(), data.c_str());
    return save_root(root, file.get());
}

bool registry_create_key(RegistryRoot root, const std::string &key)
{
    std::string path = normal_key(key);
    if (!valid_key(path))
        return false;
    KeyFilePtr file;
    if (!load_root(root, &file))
        return false;
    if (!find_group(file.get(), path).empty())
        return true;
    // Setting and removing a value leaves the group standing without values.
    g_key_file_set_string(file.get(), path.c_str(), "@", "");
    g_key_file_remove_key(file.get(), path.c_str(), "@", NULL);
    return save_root(root, file.get());
}

bool registry_key_exists(RegistryRoot root, const std::string &key)
{
    std::string path = normal_key(key);
    if (path.empty())
        return false;
    if (is_answered_key(path))
        return true;
    KeyFilePtr file;
    if (!load_root(root, &file))
        return false;
    for (const std::string &group : groups_of(file.get())) {
        if (is_same_or_below(group, path))
            return true;
    }
    return false;
}

bool registry_delete_value(RegistryRoot root, const std::string &key, const std::string &name)
{
    std::string path = normal_key(key);
    KeyFilePtr file;
    if (!load_root(root, &file))
        return false;
    std::string group = find_group(file.get(), path);
    std::string stored = group.empty() ? "" : find_value(file.get(), group, name);
    if (!stored.empty()) {
        g_key_file_remove_key(file.get(), group.c_str(), stored.c_str(), NULL);
        if (!save_root(root, file.get()))
            return false;
    }
    return answered_value(root, path, name).empty();
}

bool registry_delete_key(RegistryRoot root, const std::string &key)
{
    std::string path = normal_key(key);
    if (path.empty())
        return false;
    KeyFilePtr file;
    if (!load_root(root, &file))
        return false;
    bool changed = false;
    for (const std::string &group : groups_of(file.get())) {
        if (is_same_or_below(group, path)) {
            g_key_file_remove_group(file.get(), group.c_str(), NULL);
            changed = true;
        }
    }
    if (changed && !save_root(root, file.get()))
        return false;
    return !is_answered_key(path);
}
