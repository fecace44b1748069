// The install log "uninstall.txt": one path a line, folders before their contents. A line that
// begins with "/" is absolute; any other line is relative to the folder that holds the log, with
// "/" between its components.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

// Appends text and a line end to the log at log_path, only when that file exists; nothing is
// created otherwise. True when the whole line was written; false (errno set) for a missing
// log, a full disk.
bool install_log_append(const std::string &log_path, const std::string &text);

// Reads the whole regular file at path into text, CR LF arriving as LF. False when it cannot be
// opened or read, or is not a regular file.
bool install_log_read(const std::string &path, std::string *text);

// Most passes the removal runs over one log.
constexpr int INSTALL_LOG_MAX_PASSES = 7;

// The removal passes over log text with base_folder (ending in "/") for its relative lines.
// Each pass removes every existing path of every complete line in order (a last line without a
// line end is ignored): a folder only when empty, anything else as a file, a symbolic link as
// the link itself; a link that leads to a folder is refused (the install work makes none). Missing
// paths are skipped. A pass that failed to remove something is followed by another, up to
// INSTALL_LOG_MAX_PASSES; it tries again the lines that failed, since the others are already gone.
// Relative lines never leave base_folder: one with a ".." component is refused, and one that would
// pass through a symbolic link names nothing. When settled is given, one is added to it for every
// line that is done with (removed, missing or refused), as the passes go; another thread may read
// it meanwhile. Returns the number of passes run.
int install_log_remove_paths(const std::string &log_text, const std::string &base_folder,
                             std::atomic<size_t> *settled = nullptr);
