#include "install_log/install_places.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "platform/desktop_folders.h"
#include "platform/registry.h"

namespace
{

const char SHELL_FOLDERS_KEY[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool is_folder(const std::string &path)
{
    struct stat info;
    return g_lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The root with a trailing "/" when line lies below it; "" otherwise (or for an empty root).
std::string root_below(const std::string &line, std::string root)
{
    if (root.empty())
        return "";
    if (root.back() != '/')
        root += '/';
    if (!g_str_has_prefix(line.c_str(), root.c_str()) || line.size() == root.size())
        return "";
    return root;
}

std::string without_trailing_slash(const std::string &path)
{
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

} // namespace

bool absolute_line_is_ours(const std::string &line, const std::string &base,
                           const WorkPlaces &places)
{
    // No part may climb out of the folder it names.
    if (line.find("/../") != std::string::npos || g_str_has_suffix(line.c_str(), "/.."))
        return false;
    std::string folder = without_trailing_slash(base);
    if (line == base || line == folder || g_str_has_prefix(line.c_str(), base.c_str()))
        return true;
    // A folder above the installation folder that the install work made for it: removed only
    // when it is a real folder and, as the removal takes folders, once empty.
    std::string above = without_trailing_slash(line);
    if (g_str_has_prefix(folder.c_str(), (above + "/").c_str()) && is_folder(above))
        return true;
    for (const std::string &root : places.shortcut_roots) {
        // The desktop or menu folder itself, when the work had to make it.
        if (line == without_trailing_slash(root) && is_folder(line))
            return true;
        if (root_below(line, root).empty())
            continue;
        // What the work makes there: desktop entries and the menu folder that holds them.
        if (g_str_has_suffix(line.c_str(), ".desktop") || is_folder(line))
            return true;
    }
    for (const std::string &root : places.icon_roots) {
        // The theme folders the work made, and the program's icons in them.
        if (line == without_trailing_slash(root) && is_folder(line))
            return true;
        if (root_below(line, root).empty())
            continue;
        if (is_folder(line))
            return true;
        gchar *name = g_path_get_basename(line.c_str());
        bool icon = g_str_has_prefix(name, PROGRAM_ICON_NAME) &&
                    (g_str_equal(name + strlen(PROGRAM_ICON_NAME), ".png") ||
                     g_str_equal(name + strlen(PROGRAM_ICON_NAME), ".svg"));
        g_free(name);
        struct stat info;
        if (icon && g_lstat(line.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return true;
    }
    for (const std::string &root : places.command_roots) {
        std::string links = without_trailing_slash(root);
        if (line == links && is_folder(line))
            return true;
        for (const CommandLink &link : COMMAND_LINKS) {
            if (line != links + "/" + link.name)
                continue;
            // Only while it is still the link the work made: one into the installation.
            gchar *target = g_file_read_link(line.c_str(), nullptr);
            bool into = target && g_str_has_prefix(target, base.c_str());
            g_free(target);
            if (into)
                return true;
        }
    }
    return false;
}

bool absolute_line_is_ours(const std::string &line, const std::string &base,
                           const std::vector<std::string> &roots)
{
    WorkPlaces places;
    places.shortcut_roots = roots;
    return absolute_line_is_ours(line, base, places);
}

WorkPlaces work_places()
{
    WorkPlaces places;
    std::vector<std::string> &roots = places.shortcut_roots;
    const std::pair<RegistryRoot, const char *> folders[] = {
        {RegistryRoot::current_user, "Desktop"},
        {RegistryRoot::current_user, "Programs"},
        {RegistryRoot::local_machine, "Common Desktop"},
        {RegistryRoot::local_machine, "Common Programs"},
    };
    for (const auto &folder : folders) {
        std::string path;
        if (registry_read_value(folder.first, SHELL_FOLDERS_KEY, folder.second, &path) &&
            g_path_is_absolute(path.c_str()) && path != "/")
            roots.push_back(path);
    }
    for (bool all_users : {false, true}) {
        places.icon_roots.push_back(icon_theme_base(all_users));
        places.command_roots.push_back(command_link_folder(all_users));
    }
    return places;
}