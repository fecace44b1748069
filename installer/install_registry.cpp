/*
 * Writes and deletes the program's uninstall and App Paths entries in the registry, and reads
 * shell folder locations. remember_registry snapshots which of the two keys and their values
 * existed, and restore_registry uses that snapshot to put them back, so it must run before
 * register_program for a rollback to restore the earlier installation's entries. The value lists
 * here name the same values that register_program writes.
 */
#include "installer/install_work.h"

#include <utility>

#include "app/shell/web_addresses.h"
#include "installer/install_steps.h"
#include "platform/registry.h"
#include "gardora_version.h"

namespace
{

const char VERSION_TEXT[] = GARDORA_VERSION;
const char SHELL_FOLDERS_KEY[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char UNINSTALL_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char APP_PATHS_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// The eight values register_program writes under the product key; a value missing from this list
// would not be restored by a rollback.
const char *const PRODUCT_VALUE_NAMES[] = {"DisplayName",    "DisplayIcon", "UninstallString",
                                           "DisplayVersion", "Publisher",   "URLInfoAbout",
                                           "URLUpdateInfo",  "HelpLink"};
// The empty name is the key's default value (the program's path in register_program); "Path" is
// its bin folder.
const char *const PATH_VALUE_NAMES[] = {"", "Path"};

// The same key that register_program and unregister_program build in place; they must stay equal
// for a restore to act on what was written.
std::string product_key()
{
    return std::string(UNINSTALL_KEY) + "\\Gardora";
}

std::string path_key()
{
    return std::string(APP_PATHS_KEY) + "\\Gardora.exe";
}

} // namespace

bool read_shell_folder(const std::string &name, std::string *path)
{
    // Names starting "Common " (e.g. "Common Desktop") are read for all users from local machine;
    // any other name (e.g. "Desktop") is read from current user.
    RegistryRoot root = g_str_has_prefix(name.c_str(), "Common ") ? RegistryRoot::local_machine
                                                                  : RegistryRoot::current_user;
    if (registry_read_value(root, SHELL_FOLDERS_KEY, name, path))
        return true;
    *path = "/";
    return false;
}

bool register_program(const std::string &install_folder)
{
    const std::string product_key = std::string(UNINSTALL_KEY) + "\\Gardora";
    // If the key cannot be made, no value is written.
    if (!registry_create_key(RegistryRoot::local_machine, product_key))
        return false;
    const std::pair<const char *, std::string> uninstall_values[] = {
        {"DisplayName", std::string("Gardora ") + VERSION_TEXT},
        {"DisplayIcon", install_folder + "bin/Gardora"},
        {"UninstallString", install_folder + "uninstall"},
        {"DisplayVersion", VERSION_TEXT},
        {"Publisher", "Corvane (c)"},
        {"URLInfoAbout", GARDORA_SITE_INTERNATIONAL},
        {"URLUpdateInfo", GARDORA_SITE_INTERNATIONAL PROGRAMS_PAGE_PATH},
        {"HelpLink", GARDORA_SITE_INTERNATIONAL HOME_PAGE_PATH},
    };
    // Without its uninstall entry the program could not be removed: every value must be written.
    for (const auto &value : uninstall_values)
        if (!registry_write_value(RegistryRoot::local_machine, product_key, value.first,
                                  value.second))
            return false;

    const std::string path_key = std::string(APP_PATHS_KEY) + "\\Gardora.exe";
    // Stops at the first failed step; values written before it stay.
    return registry_create_key(RegistryRoot::local_machine, path_key) &&
           registry_write_value(RegistryRoot::local_machine, path_key, "",
                                install_folder + "bin/Gardora") &&
           registry_write_value(RegistryRoot::local_machine, path_key, "Path",
                                install_folder + "bin");
}

void unregister_program()
{
    // Each key goes whole, including values outside the remembered lists.
    registry_delete_key(RegistryRoot::local_machine, std::string(UNINSTALL_KEY) + "\\Gardora");
    registry_delete_key(RegistryRoot::local_machine, std::string(APP_PATHS_KEY) + "\\Gardora.exe");
}

namespace install_steps
{

// Keeps the registry entries of an earlier installation, so a rollback can put them back.
void remember_registry(InstallWork *work)
{
    // Cleared so that a second call does not append a second snapshot.
    work->earlier_values.clear();
    // Index 0 is the product key and index 1 the path key, as restore_registry reads them.
    work->keys_existed[0] = registry_key_exists(RegistryRoot::local_machine, product_key());
    work->keys_existed[1] = registry_key_exists(RegistryRoot::local_machine, path_key());
    for (const char *name : PRODUCT_VALUE_NAMES) {
        EarlierValue value{product_key(), name, false, ""};
        // existed stays false when the read fails, so restore_registry leaves that value
        // unwritten.
        value.existed =
            registry_read_value(RegistryRoot::local_machine, value.key, name, &value.data);
        work->earlier_values.push_back(value);
    }
    for (const char *name : PATH_VALUE_NAMES) {
        EarlierValue value{path_key(), name, false, ""};
        value.existed =
            registry_read_value(RegistryRoot::local_machine, value.key, name, &value.data);
        work->earlier_values.push_back(value);
    }
}

void restore_registry(InstallWork *work)
{
    // Deleting first removes values this run added that were absent before; then a key that
    // existed comes back even if it had no values.
    unregister_program();
    if (work->keys_existed[0])
        registry_create_key(RegistryRoot::local_machine, product_key());
    if (work->keys_existed[1])
        registry_create_key(RegistryRoot::local_machine, path_key());
    for (const EarlierValue &value : work->earlier_values)
        if (value.existed)
            registry_write_value(RegistryRoot::local_machine, value.key, value.name, value.data);
}

} // namespace install_steps
