#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <cstring>

#include "installer/install_steps.h"
#include "platform/registry.h"

namespace install_steps
{

namespace
{

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Undoes what this run put in place, newest first: its files go, earlier files come back,
// the folders it made go once empty.
void undo_placed(InstallWork *work)
{
    for (auto step = work->placed.rbegin(); step != work->placed.rend(); ++step) {
        switch (step->kind) {
        case PlacedPath::placed_file:
            g_unlink(step->path.c_str());
            break;
        case PlacedPath::set_aside:
            g_rename(step->aside.c_str(), step->path.c_str());
            break;
        case PlacedPath::made_folder:
            g_rmdir(step->path.c_str());
            break;
        }
    }
    work->placed.clear();
}

} // namespace

std::string with_trailing_slash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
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
        if (g_mkdir(path.c_str(), 0755) == 0)
            work->placed.push_back({PlacedPath::made_folder, path, ""});
        else if (errno != EEXIST)
            error = errno;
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
    if (g_rename(path.c_str(), aside.c_str()) != 0)
        return false;
    work->placed.push_back({PlacedPath::set_aside, path, aside});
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
    if (g_rename(from.c_str(), path.c_str()) != 0)
        return false;
    work->placed.push_back({PlacedPath::placed_file, path, ""});
    return true;
}

// Result of writing one payload file into a new file beside path and renaming it into place;

// Removes a folder this run made with all it holds, never following a link out of it.
void remove_tree(const std::string &folder)
{
    nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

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

// A complete run: the earlier files set aside are no longer needed, and nothing is left to undo.
void commit(InstallWork *work)
{
    for (const PlacedPath &step : work->placed)
        if (step.kind == PlacedPath::set_aside)
            g_unlink(step.aside.c_str());
    work->placed.clear();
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
    undo_placed(work);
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
