// File-backed stand-in for the system registry: one GLib key file per root key in the registry
// folder, the key path as the group and the value name as the key ("@" for the default value).
// Key paths keep their Windows form with backslashes; they and value names match without regard
// to case, as the registry's do. A few values that the system answers itself are answered here.
#pragma once

#include <string>

enum class RegistryRoot {
    local_machine,
    current_user
}; // HKEY_LOCAL_MACHINE.ini, HKEY_CURRENT_USER.ini

// $GARDORA_REGISTRY_DIR, else /var/lib/gardora/registry for root, else
// $XDG_DATA_HOME/gardora/registry.
std::string registry_folder();

// Value name "" is the key's default value; a trailing backslash of key is ignored.
bool registry_read_value(RegistryRoot root, const std::string &key, const std::string &name,
                         std::string *data);
// Creates the key when it is missing. The root's file is rewritten whole and atomically.
bool registry_write_value(RegistryRoot root, const std::string &key, const std::string &name,
                          const std::string &data);
bool registry_create_key(RegistryRoot root, const std::string &key);
// A key exists when it was created, holds values, or has a subkey.
bool registry_key_exists(RegistryRoot root, const std::string &key);
// True when the value is gone afterwards (also when it never existed).
bool registry_delete_value(RegistryRoot root, const std::string &key, const std::string &name);
// Deletes the key with all its subkeys; true when it is gone afterwards.
bool registry_delete_key(RegistryRoot root, const std::string &key);
