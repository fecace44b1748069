#include "uninstaller/uninstall_removal.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "install_log/install_log.h"
#include "install_log/install_places.h"
#include "install_log/run_journal.h"
#include "platform/desktop_folders.h"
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

namespace
{

std::vector<std::string> complete_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool exists(const std::string &path)
{
    struct stat info;
    return g_lstat(path.c_str(), &info) == 0;
}

// A symbolic link to a folder: never the work's, so not something the removal left.
bool linked_folder(const std::string &path)
{
    struct stat info;
    return g_lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
           g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// Holds the lock a Setup takes on the installation folder while it installs there.
class FolderLock
{
  public:
    explicit FolderLock(const std::string &folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A folder that cannot be opened has nothing to guard; the removal finds what it can.
        held_ = fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_;
};

bool empty_folder(const std::string &path)
{
    GDir *dir = g_dir_open(path.c_str(), 0, nullptr);
    if (!dir)
        return false;
    bool empty = g_dir_read_name(dir) == nullptr;
    g_dir_close(dir);
    return empty;
}

} // namespace

RemovalResult remove_installation(const std::string &program_path, const std::string &temp_folder,
                                  RemovalProgress *progress)
{
    RemovalProgress unused;
    if (!progress)
        progress = &unused;
    RemovalResult result;
    std::string base = program_folder(program_path);
    result.log_path = base + INSTALL_LOG_NAME;
    WorkPlaces places = work_places();
    // A Setup that installs into this folder holds it: nothing is taken from under it.
    FolderLock lock(base);
    if (!lock.held()) {
        result.log_opened = true;
        result.left.push_back(base);
        return result;
    }
    // A Setup killed half way left its journal: that run is finished or undone first.
    bool undone = false;
    if (run_journal_exists(base) || exists(run_journal_path(base))) {
        JournalRecovery recovery = run_journal_recover(
            base, false,
            [&base, &places](const std::string &path) {
                return absolute_line_is_ours(path, base, places);
            },
            nullptr);
        if (!recovery.left.empty()) {
            result.log_opened = true;
            result.left = recovery.left;
            return result;
        }
        undone = !recovery.finished;
    }
    std::string log_text;
    result.log_opened = install_log_read(result.log_path, &log_text);
    if (!result.log_opened) {
        // The undone run was the first installation here: nothing of it is left.
        if (undone && !exists(program_path)) {
            result.log_opened = true;
            result.complete = true;
        }
        return result;
    }

    // The log, the program, the folder's own line and the folders made above it go last, once
    // all else is gone.
    gchar *program_name = g_path_get_basename(program_path.c_str());
    std::string first_text, last_text;
    std::vector<std::string> checked;
    std::vector<std::string> lines = complete_lines(log_text);
    progress->total = lines.size();
    for (const std::string &line : lines) {
        progress->sorted.fetch_add(1, std::memory_order_relaxed);
        bool absolute = !line.empty() && line[0] == '/';
        if (absolute && !absolute_line_is_ours(line, base, places)) {
            progress->done.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        std::string path = absolute ? line : base + line;
        if (line == INSTALL_LOG_NAME || line == program_name || path == base ||
            g_str_has_prefix(base.c_str(), (path + "/").c_str())) {
            last_text += line + "\n";
        } else {
            first_text += line + "\n";
            checked.push_back(path);
        }
    }
    g_free(program_name);
    install_log_remove_paths(first_text, base, &progress->done);

    // A folder that holds only what the user put there stays, and that is no failure.
    progress->to_check = checked.size();
    for (const std::string &path : checked) {
        progress->checked.fetch_add(1, std::memory_order_relaxed);
        struct stat info;
        if (g_lstat(path.c_str(), &info) != 0 || linked_folder(path))
            continue;
        if (!S_ISDIR(info.st_mode) || empty_folder(path))
            result.left.push_back(path);
    }
    if (!result.left.empty())
        return result;

    install_log_remove_paths(last_text, base, &progress->done);
    if (!exists(program_path))
        g_unlink(result.log_path.c_str());
    result.complete = !exists(result.log_path) && !exists(program_path);
    if (!result.complete) {
        result.left.push_back(exists(program_path) ? program_path : result.log_path);
        return result;
    }
    delete_registry_entries();
    result.script_path = start_cleanup_script(program_path, temp_folder);
    return result;
}
