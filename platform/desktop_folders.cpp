#include "platform/desktop_folders.h"

#include <glib.h>
#include <unistd.h>

const CommandLink COMMAND_LINKS[2] = {
    {"gardora", "bin/Gardora"},
    {"gardora-report", "bin/gardora-report"},
};

const char PROGRAM_ICON_NAME[] = "gardora";

namespace
{

std::string owned(char *text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::string home_folder()
{
    const char *home = g_getenv("HOME");
    return home && *home ? home : g_get_home_dir();
}

std::string data_home()
{
    const char *xdg = g_getenv("XDG_DATA_HOME");
    if (xdg && g_path_is_absolute(xdg))
        return xdg;
    return owned(g_build_filename(home_folder().c_str(), ".local", "share", NULL));
}

} // namespace

std::string system_prefix()
{
    const char *forced = g_getenv("GARDORA_SYSTEM_PREFIX");
    if (forced && g_path_is_absolute(forced))
        return forced;
    return "/usr/local";
}

std::string icon_theme_base(bool all_users)
{
    if (all_users)
        return owned(g_build_filename(system_prefix().c_str(), "share", "icons", NULL));
    return owned(g_build_filename(data_home().c_str(), "icons", NULL));
}

std::string command_link_folder(bool all_users)
{
    if (all_users)
        return owned(g_build_filename(system_prefix().c_str(), "bin", NULL));
    // The XDG base directories place user programs here; it has no variable of its own.
    return owned(g_build_filename(home_folder().c_str(), ".local", "bin", NULL));
}

bool folders_writable(const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders) {
        std::string path = folder;
        while (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            std::string parent = owned(g_path_get_dirname(path.c_str()));
            if (parent == path)
                break;
            path = parent;
        }
        if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) ||
            access(path.c_str(), W_OK | X_OK) != 0)
            return false;
    }
    return true;
}
