#include "uninstaller/uninstall_removal.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "install_log/install_log.h"
#include "platform/registry.h"
#include "uninstaller/cleanup_script.h"

namespace
{

const char RUN_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const char UNINSTALL_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char APP_PATHS_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Missing keys and values are no error: each deletion is tried and its outcome left alone.
void delete_registry_entries()
{
    if (registry_key_exists(RegistryRoot::current_user, RUN_KEY))
        registry_delete_value(RegistryRoot::current_user, RUN_KEY, "Gardora");
    registry_delete_key(RegistryRoot::local_machine, std::string(UNINSTALL_KEY) + "\\Gardora");
    registry_delete_key(RegistryRoot::local_machine, std::string(APP_PATHS_KEY) + "\\Gardora.exe");
}

} // namespace

std::string program_folder(const std::string &program_path)
{
    std::string folder;
    if (program_path.size() >= 3) {
        size_t slash = program_path.rfind('/', program_path.size() - 3);
        if (slash == std::string::npos)
            folder = ".";
        else
            folder = program_path.substr(0, slash);
    } else {
        folder = ".";
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string running_program_path(void)
{
    gchar *path = g_file_read_link("/proc/self/exe", nullptr);
    std::string result = path ? path : "";
    g_free(path);
    return result;
}

RemovalResult remove_installation(const std::string &program_path, const std::string &temp_folder)
{
    RemovalResult result;
    std::string base = program_folder(program_path);
    result.log_path = base + INSTALL_LOG_NAME;
    std::string log_text;
    result.log_opened = install_log_read(result.log_path, &log_text);
    if (!result.log_opened)
        return result;
    g_unlink(result.log_path.c_str());
    install_log_remove_paths(log_text, base);
    delete_registry_entries();
    result.script_path = start_cleanup_script(program_path, temp_folder);
    return result;
}
