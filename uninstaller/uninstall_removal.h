// Removal of an installation by its install log "uninstall.txt" beside the uninstaller: the
// logged paths, the program's registry entries, and the clean-up script left running.
#pragma once

#include <string>

#define INSTALL_LOG_NAME "uninstall.txt"

// The folder of a program's file with a trailing "/": the path cut at the last "/" before its
// last two characters.
std::string program_folder(const std::string &program_path);

// The uninstaller's own file, from /proc/self/exe; empty when unreadable.
std::string running_program_path(void);

struct RemovalResult {
    bool log_opened;         // the removal counts as done whenever the log could be read
    std::string log_path;    // the log looked for
    std::string script_path; // the clean-up script started, empty when none
};

// Reads the log beside program_path whole and deletes it, runs the removal passes with the
// program's folder as base, deletes the registry entries and starts the clean-up script. When
// the log cannot be read nothing at all is touched. The script goes into a new folder made in
// temp_folder.
RemovalResult remove_installation(const std::string &program_path, const std::string &temp_folder);
