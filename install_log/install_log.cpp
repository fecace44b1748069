#include "install_log/install_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace
{

// Closes a file descriptor when it goes out of scope.
class FdHolder
{
  public:
    explicit FdHolder(int fd) : fd_(fd) {}
    ~FdHolder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FdHolder(const FdHolder &) = delete;
    FdHolder &operator=(const FdHolder &) = delete;
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::vector<std::string> split_components(const std::string &path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

enum class Removal { removed, missing, refused, failed };

// Removes what the final component names inside the open folder dir_fd: a real folder with
// rmdir (only when empty), anything else, a symbolic link to a file included, with unlink.
Removal remove_entry(int dir_fd, const char *name)
{
    struct stat info;
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Removal::missing : Removal::failed;
    // A link to a folder is never what the install work made (it makes real folders only): it is
    // someone else's, like a system's "bin -> usr/bin", and stays.
    struct stat target;
    if (S_ISLNK(info.st_mode) && fstatat(dir_fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
        return Removal::refused;
    int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    if (unlinkat(dir_fd, name, flags) == 0)
        return Removal::removed;
    return errno == ENOENT ? Removal::missing : Removal::failed;
}

Removal remove_absolute(const std::string &line)
{
    // A trailing "/" would make the system follow a link named by the line.
    std::string path = line;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return Removal::refused;
    return remove_entry(AT_FDCWD, path.c_str());
}

// Walks the line's folders one by one from the base without following links, so that a link
// planted inside the tree never leads the removal out of it.
Removal remove_relative(int base_fd, const std::string &line)
{
    std::vector<std::string> components = split_components(line);
    if (components.empty())
        return Removal::refused;
    for (const std::string &component : components) {
        if (component == "..")
            return Removal::refused;
    }
    if (base_fd < 0)
        return Removal::missing;
    FdHolder folder(-1);
    int dir_fd = base_fd;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        int next =
            openat(dir_fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A missing folder, or a link or file in a folder's place: nothing of ours below.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                return Removal::missing;
            return Removal::failed;
        }
        folder.reset(next);
        dir_fd = next;
    }
    return remove_entry(dir_fd, components.back().c_str());
}

// One pass over the complete lines that start at the given offsets. Returns the offsets of the
// lines whose removal failed, for the next pass; every other line is settled and counted.
std::vector<size_t> run_pass(const std::string &log_text, const std::vector<size_t> &starts,
                             const std::string &base_folder, std::atomic<size_t> *settled)
{
    FdHolder base(open(base_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<size_t> failed;
    for (size_t start : starts) {
        size_t end = log_text.find('\n', start);
        std::string line = log_text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Removal result = Removal::missing;
        if (!line.empty())
            result = line[0] == '/' ? remove_absolute(line) : remove_relative(base.get(), line);
        if (result == Removal::failed)
            failed.push_back(start);
        else if (settled)
            settled->fetch_add(1, std::memory_order_relaxed);
    }
    return failed;
}

// Where each complete line begins; a last line without a line end is left out.
std::vector<size_t> line_starts(const std::string &log_text)
{
    std::vector<size_t> starts;
    size_t start = 0;
    size_t end;
    while ((end = log_text.find('\n', start)) != std::string::npos) {
        starts.push_back(start);
        start = end + 1;
    }
    return starts;
}

} // namespace

bool install_log_append(const std::string &log_path, const std::string &text)
{
    // Without O_CREAT the open itself is the existence check.
    FdHolder fd(open(log_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    struct stat info;
    if (fstat(fd.get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    std::string line = text + "\n";
    return write_all(fd.get(), line.data(), line.size());
}

bool install_log_read(const std::string &path, std::string *text)
{
    // Non-blocking so that a pipe in the log's place cannot stall the reader.
    FdHolder fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    struct stat info;
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::string raw;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        raw.append(buffer, static_cast<size_t>(got));
    }
    text->clear();
    text->reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text->push_back(raw[i]);
    }
    return true;
}

int install_log_remove_paths(const std::string &log_text, const std::string &base_folder,
                             std::atomic<size_t> *settled)
{
    // A line removed or missing in one pass stays so; only the lines that failed are tried
    // again, so a pass after the first costs no more than what is left.
    std::vector<size_t> pending = line_starts(log_text);
    int passes = 0;
    while (passes < INSTALL_LOG_MAX_PASSES) {
        ++passes;
        pending = run_pass(log_text, pending, base_folder, settled);
        if (pending.empty())
            break;
    }
    return passes;
}
