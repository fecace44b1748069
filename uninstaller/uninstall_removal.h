// Removal of an installation by its install log "uninstall.txt" beside the uninstaller: the
// logged paths, the program's registry entries, and the clean-up script left running.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "install_log/install_places.h"

#define INSTALL_LOG_NAME "uninstall.txt"

// The folder of a program's file with a trailing "/": the path cut at the last "/" before its
// last two characters.
std::string program_folder(const std::string &program_path);

// The uninstaller's own file, from /proc/self/exe; empty when unreadable.
std::string running_program_path(void);

struct RemovalResult {
    bool log_opened = false;       // the log could be read
    bool complete = false;         // every path of the log is gone; only then is the log deleted
    std::string log_path;          // the log looked for
    std::string script_path;       // the clean-up script started, empty when none
    std::vector<std::string> left; // the paths that could not be removed
};

// How far a removal has come, for another thread to show while it runs. The lines of the log
// are sorted first, then the removal passes go over them, then the paths are looked at once more
// to see what stayed.
struct RemovalProgress {
    std::atomic<size_t> total{0};    // lines of the log; 0 until it has been read
    std::atomic<size_t> sorted{0};   // lines sorted
    std::atomic<size_t> done{0};     // lines done with: their path gone, or someone else's
    std::atomic<size_t> to_check{0}; // paths to look at after the passes; 0 until known
    std::atomic<size_t> checked{0};  // of those, looked at

    // The share of the whole work done, from 0 to 1.
    double fraction() const
    {
        double lines = double(total.load());
        if (lines == 0)
            return 0;
        double check = to_check.load() ? double(checked.load()) / double(to_check.load()) : 0;
        return (double(sorted.load()) / lines + double(done.load()) / lines + check) / 3;
    }
};

// Reads the log beside program_path and runs the removal passes with the program's folder as
// base, over every line but the log, the program itself and the folder's own line. When all of
// those are gone it deletes the log, the program and the folder (once empty), the registry
// entries, and starts the clean-up script, whose folder is made in temp_folder. When something
// stays, the log, the program and the registry entries stay too, so that a later run can try
// again. When the log cannot be read nothing at all is touched. The log goes only after
// everything else it names, so a removal stopped half way keeps it. Counts into progress when
// given.
RemovalResult remove_installation(const std::string &program_path, const std::string &temp_folder,
                                  RemovalProgress *progress = nullptr);
