#include "app/report/export_file.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Files are created as the user's other documents are: 0666 less the umask.
const mode_t NEW_FILE_MODE = 0666;
const int MAX_LINK_DEPTH = 40;

bool fail(GError **error, int code)
{
    g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(code), g_strerror(code));
    return false;
}

bool write_all(int fd, const char *text, size_t length)
{
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(fd, text + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += (size_t)n;
    }
    return true;
}

} // namespace

bool may_follow_link(const char *link_path, const struct stat &link)
{
    if (link.st_uid == geteuid())
        return true;
    char *folder = g_path_get_dirname(link_path);
    struct stat st;
    const bool known = stat(folder, &st) == 0;
    g_free(folder);
    if (!known)
        return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || st.st_uid == link.st_uid;
}

char *resolve_links(const char *path)
{
    char *current = g_strdup(path);
    for (int depth = 0; depth < MAX_LINK_DEPTH; depth++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (!may_follow_link(current, st)) {
            g_free(current);
            errno = EACCES;
            return NULL;
        }
        char *target = g_file_read_link(current, NULL);
        if (!target)
            break;
        if (!g_path_is_absolute(target)) {
            char *folder = g_path_get_dirname(current);
            char *joined = g_build_filename(folder, target, NULL);
            g_free(folder);
            g_free(target);
            target = joined;
        }
        g_free(current);
        current = target;
    }
    g_free(current);
    errno = ELOOP;
    return NULL;
}

bool replace_file(const char *path, const char *text, gsize length, const char *fresh_name,
                  GError **error)
{
    struct stat existing;
    const bool exists = stat(path, &existing) == 0;
    // In the same folder: a rename stays within one file system.
    char *folder = g_path_get_dirname(path);
    char *fresh = g_build_filename(folder, fresh_name, NULL);
    g_free(folder);
    int fd = g_mkstemp_full(fresh, O_RDWR, 0600);
    if (fd < 0) {
        int code = errno;
        g_free(fresh);
        return fail(error, code);
    }
    // Held until the file is renamed into place or given up: a fresh file nobody holds was left
    // by a writer that was killed, and remove_stale_fresh_files may take it away.
    struct flock region = {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &region) != 0 && errno == EINTR) {
    }
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = NEW_FILE_MODE & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, text, length) && fsync(fd) == 0;
    int code = errno;
    if (ok && g_rename(fresh, path) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok)
        g_unlink(fresh);
    // fsync has already reported any error of writing the data.
    close(fd);
    g_free(fresh);
    return ok ? true : fail(error, code);
}

void remove_stale_fresh_files(const char *folder, const char *prefix)
{
    GDir *dir = g_dir_open(folder, 0, NULL);
    if (!dir)
        return;
    const size_t prefix_length = strlen(prefix);
    const char *name;
    while ((name = g_dir_read_name(dir))) {
        // The prefix and the six letters or digits that g_mkstemp puts in place of XXXXXX.
        if (strncmp(name, prefix, prefix_length) != 0 || strlen(name) != prefix_length + 6)
            continue;
        bool random_part = true;
        for (const char *c = name + prefix_length; *c; c++)
            random_part = random_part && g_ascii_isalnum(*c);
        if (!random_part)
            continue;
        char *path = g_build_filename(folder, name, NULL);
        int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
            // A writer at work holds its fresh file locked for writing.
            struct flock region = {};
            region.l_type = F_RDLCK;
            region.l_whence = SEEK_SET;
            if (fcntl(fd, F_OFD_SETLK, &region) == 0)
                g_unlink(path);
        }
        if (fd >= 0)
            close(fd);
        g_free(path);
    }
    g_dir_close(dir);
}

bool write_export_file(const char *path, const char *text, GError **error)
{
    if (!path || !*path)
        return fail(error, ENOENT);
    char *target = resolve_links(path);
    if (!target && errno == EACCES) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_ACCES,
                            "another user's link in a shared folder is not followed");
        return false;
    }
    if (!target)
        return fail(error, errno);
    // Only a regular file is replaced: a folder, a FIFO, a device or a socket under the name
    // stays as it is.
    struct stat existing;
    if (stat(target, &existing) == 0 && !S_ISREG(existing.st_mode)) {
        g_free(target);
        if (S_ISDIR(existing.st_mode))
            return fail(error, EISDIR);
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "not a regular file");
        return false;
    }
    // A short name of its own: the final name may be as long as the folder allows.
    const bool written = replace_file(target, text, strlen(text), ".gardora-export-XXXXXX", error);
    g_free(target);
    return written;
}
