// The clean-up script the uninstaller leaves running after it ends: it deletes the uninstaller's
// file, then the installation folder when that is empty, then itself and its private folder.
#pragma once

#include <string>

#define CLEANUP_SCRIPT_NAME "delself_CRVInstaller 2.1.sh"

// The script's text for the uninstaller at program_path and the script at script_path (inside a
// folder of its own, which the script removes last). Paths are quoted for the shell.
std::string cleanup_script_text(const std::string &program_path, const std::string &script_path);

// Writes the script into a new private folder made in temp_folder and starts it with the shell,
// without waiting for it. Returns the script's path, empty when it could not be written or
// started.
std::string start_cleanup_script(const std::string &program_path, const std::string &temp_folder);
