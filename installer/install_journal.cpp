#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <cstring>

#include "install_log/install_places.h"
#include "installer/install_steps.h"
#include "platform/registry.h"

namespace install_steps
{

std::string with_trailing_slash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string without_trailing_slash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool exists(const std::string &path)
{
    struct stat info;
    return g_lstat(path.c_str(), &info) == 0;
}

std::string looked_up(InstallWork *work, const char *english)
{
    return work->choices.lookup ? work->choices.lookup(english) : english;
}

// Notes why the run fails: the looked-up step with the path in place of its "%s", then the
// reason (the system's text for an error number; none for 0). The first failure is the one the
// user is told about; the steps after it only undo. Returns result, for the caller to return.
int failed_because(InstallWork *work, int result, const char *step, const std::string &path,
                   const std::string &reason)
{
    if (!work->failure.empty())
        return result;
    std::string shown = path;
    if (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    std::string text = looked_up(work, step);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text = text.substr(0, at) + shown + text.substr(at + 2);
    if (!reason.empty())
        text += ": " + reason;
    work->failure = text;
    return result;
}

// The system's text for error in the language shown now: g_strerror keeps the first text it
// gave for a number, which may be from before the user chose the language.
std::string system_text(int error)
{
    char buffer[256];
    const char *text = strerror_r(error, buffer, sizeof buffer);
    return g_utf8_validate(text, -1, nullptr) ? text : g_strerror(error);
}

int failed(InstallWork *work, int result, const char *step, const std::string &path, int error)
{
    return failed_because(work, result, step, path, error ? system_text(error) : "");
}

// A looked-up text with a number in place of its "%d".
std::string with_number(const std::string &format, int number)
{
    size_t at = format.find("%d");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
}

// Creates folder and its missing parents from the top down, noting each one made, so that a
// rollback removes those and no folder that was there before. 0 when it is a folder after,
// else the system's error number.
int make_folders(InstallWork *work, const std::string &folder)
{
    int error = 0;
    std::string path;
    size_t from = 1;
    while (from <= folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos)
            slash = folder.size();
        path = folder.substr(0, slash);
        from = slash + 1;
        if (path.empty() || path.back() == '/')
            continue;
        if (g_mkdir(path.c_str(), 0755) == 0) {
            work->placed.push_back({PlacedPath::made_folder, path, ""});
            if (!journal_note(work, work->placed.back()))
                return errno;
        } else if (errno != EEXIST) {
            error = errno;
        }
    }
    if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
        return 0;
    return error ? error : ENOTDIR;
}

// Moves an earlier file at path aside, to a hidden name beside it, until the run ends: a
// rollback puts it back, the end of a complete run deletes it. A program that has the earlier
// file open or mapped keeps it.
bool set_aside(InstallWork *work, const std::string &path)
{
    gchar *folder = g_path_get_dirname(path.c_str());
    gchar *base = g_path_get_basename(path.c_str());
    std::string aside;
    for (int n = 0;; ++n) {
        aside = std::string(folder) + "/." + base + ".gardora-old" + (n ? std::to_string(n) : "");
        if (!exists(aside))
            break;
    }
    g_free(folder);
    g_free(base);
    PlacedPath entry{PlacedPath::set_aside, path, aside};
    if (!journal_note(work, entry) || g_rename(path.c_str(), aside.c_str()) != 0)
        return false;
    work->placed.push_back(entry);
    return true;
}

// Puts the file at from in the place of path by a rename, setting an earlier file aside; never
// writes into an existing file. A folder in the way is not replaced. False with errno set.
bool put_in_place(InstallWork *work, const std::string &from, const std::string &path)
{
    struct stat info;
    if (g_lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!set_aside(work, path))
            return false;
    }
    PlacedPath entry{PlacedPath::placed_file, path, ""};
    if (!journal_note(work, entry) || g_rename(from.c_str(), path.c_str()) != 0)
        return false;
    work->placed.push_back(entry);
    return true;
}

// Result of writing one payload file into a new file beside path and renaming it into place;

// Only one install work at a time may run for one destination: the lock is on the folder itself
// and ends with the run (or with the program).
bool lock_destination(InstallWork *work)
{
    int fd = g_open(work->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    work->lock_fd = fd;
    return true;
}

void unlock_destination(InstallWork *work)
{
    if (work->lock_fd >= 0) {
        close(work->lock_fd);
        work->lock_fd = -1;
    }
}

bool journal_note(InstallWork *work, const PlacedPath &entry)
{
    return work->journal_fd < 0 || run_journal_note(work->journal_fd, entry);
}

// Ends this run's journal: the file goes once nothing is left to finish or undo.
static void end_journal(InstallWork *work)
{
    if (work->journal_fd < 0)
        return;
    close(work->journal_fd);
    work->journal_fd = -1;
    g_unlink(run_journal_path(work->folder).c_str());
}

int start_journal(InstallWork *work)
{
    const std::string &folder = work->folder;
    if (run_journal_exists(folder)) {
        WorkPlaces places = work_places();
        JournalRecovery recovery = run_journal_recover(
            folder, true,
            [&folder, &places](const std::string &path) {
                return absolute_line_is_ours(path, folder, places);
            },
            [&folder] { return register_program(folder); });
        if (!recovery.left.empty())
            return failed_because(work, INSTALL_WORK_INTERRUPTED_RUN_LEFT, STEP_RECOVER, folder,
                                  recovery.left.front());
        // The folders the killed run made for D are this run's to log and to undo now.
        std::vector<PlacedPath> taken;
        for (const std::string &path : recovery.kept_folders) {
            taken.push_back({PlacedPath::made_folder, path, ""});
            if (path + "/" == folder)
                work->folder_existed = false;
        }
        work->placed.insert(work->placed.begin(), taken.begin(), taken.end());
    }
    work->journal_fd = run_journal_create(folder);
    if (work->journal_fd < 0)
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, run_journal_path(folder),
                      errno);
    // The folders made for D before the journal could be kept in it.
    for (const PlacedPath &entry : work->placed)
        if (!journal_note(work, entry))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE,
                          run_journal_path(folder), errno);
    return INSTALL_WORK_INSTALLED;
}

// A complete run: the earlier files set aside are no longer needed, and nothing is left to undo.
void commit(InstallWork *work)
{
    for (const PlacedPath &step : work->placed)
        if (step.kind == PlacedPath::set_aside)
            g_unlink(step.aside.c_str());
    work->placed.clear();
    end_journal(work);
    work->folder_logged = false;
    work->registered = false;
    unlock_destination(work);
}

void roll_back(InstallWork *work)
{
    if (!work->staging.empty()) {
        remove_tree(work->staging);
        work->staging.clear();
    }
    // The journal goes before D itself can.
    std::string journal = work->journal_fd >= 0 ? run_journal_path(work->folder) : "";
    if (work->journal_fd >= 0) {
        close(work->journal_fd);
        work->journal_fd = -1;
    }
    run_journal_undo(work->placed, work->folder, journal, false);
    work->placed.clear();
    // The log named D itself: it goes once empty, as the removal of the log would take it.
    if (work->folder_logged)
        g_rmdir(work->folder.c_str());
    work->folder_logged = false;
    if (work->registered)
        restore_registry(work);
    work->registered = false;
    unlock_destination(work);
}

} // namespace install_steps
