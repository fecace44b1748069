// The journal of an install run, kept on disk in the installation folder while the run goes on:
// every folder it made, every file it put in place (noted before the rename), every earlier file
// it set aside, its unpacking folder and whether it began to register the program. A run that
// ends deletes it; one that was killed (a logout, a crash) leaves it, and the next wizard or
// uninstaller that meets it finishes or undoes that run before it goes on, as a package manager
// does with a half-installed package.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The journal's name in the installation folder.
constexpr char RUN_JOURNAL_NAME[] = ".gardora-journal";

// One thing a run put in place: a folder it made, a file it placed, an earlier file it set
// aside, its unpacking folder, the mark that it began to register the program, or a temporary
// payload file (the extractor, the archive) that the end of the run deletes.
struct JournalEntry {
    enum Kind { made_folder, placed_file, set_aside, staging, registered, temporary } kind;
    std::string path;
    std::string aside; // set_aside: where the earlier file waits until the run ends
};

// folder ends in "/".
std::string run_journal_path(const std::string &folder);
// Whether a journal (a regular file) lies in folder.
bool run_journal_exists(const std::string &folder);
// Starts a new journal in folder; the descriptor to note into, or -1 with errno set (also when
// one is there already).
int run_journal_create(const std::string &folder);
// Appends one entry; false (errno set) when the disk did not take it.
bool run_journal_note(int fd, const JournalEntry &entry);
// Reads a journal's complete entries; false when there is none, or it is not a journal.
bool run_journal_read(const std::string &folder, std::vector<JournalEntry> *entries);

// Removes a folder with all it holds, never following a link out of it.
void remove_tree(const std::string &folder);

// Undoes entries, newest first: placed files go, earlier files come back, made folders go once
// empty; unpacking folders go whole. The journal at journal_path (none when empty) is deleted
// before the installation folder's own folder or one above it is removed, and at the end.
// keep_folder keeps folder itself and those above it (the caller goes on installing there).
// Returns the paths that could not be undone.
std::vector<std::string> run_journal_undo(const std::vector<JournalEntry> &entries,
                                          const std::string &folder,
                                          const std::string &journal_path, bool keep_folder,
                                          std::vector<std::string> *kept_folders = nullptr);

// What meeting an interrupted run came to.
struct JournalRecovery {
    bool found = false;            // a journal was there
    bool finished = false;         // the run had begun to register: it was completed
    std::vector<std::string> left; // what could be neither finished nor undone
    // Undone with keep_folder: the folders the run had made for the installation folder (it
    // and those above it, outermost first), which stay for the caller to take over.
    std::vector<std::string> kept_folders;
};

// Finishes or undoes the run whose journal lies in folder (ending in "/"). A run that had begun
// to register the program is finished: register_again (when given) writes the registry entries
// anew, the earlier files set aside and the temporary files go. Any other run is undone. Entries
// that is_ours refuses are left alone: a journal never leads the recovery to another's file.
JournalRecovery run_journal_recover(const std::string &folder, bool keep_folder,
                                    const std::function<bool(const std::string &)> &is_ours,
                                    const std::function<bool()> &register_again);
