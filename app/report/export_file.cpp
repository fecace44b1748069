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
const mode_t EXPORT_FILE_MODE = 0666;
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

char *resolve_links(const char *path)
{
    char *current = g_strdup(path);
    for (int depth = 0; depth < MAX_LINK_DEPTH; depth++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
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

bool write_export_file(const char *path, const char *text, GError **error)
{
    if (!path || !*path)
        return fail(error, ENOENT);
    char *target = resolve_links(path);
    if (!target)
        return fail(error, errno);
    // Only a regular file is replaced: a folder, a FIFO, a device or a socket under the name
    // stays as it is.
    struct stat existing;
    bool exists = stat(target, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        g_free(target);
        if (S_ISDIR(existing.st_mode))
            return fail(error, EISDIR);
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "not a regular file");
        return false;
    }
    // A short name of its own in the same folder: the final name may be as long as the
    // folder allows, and a rename stays within one file system.
    char *folder = g_path_get_dirname(target);
    char *fresh = g_build_filename(folder, ".gardora-export-XXXXXX", NULL);
    g_free(folder);
    int fd = g_mkstemp_full(fresh, O_WRONLY, 0600);
    if (fd < 0) {
        int code = errno;
        g_free(fresh);
        g_free(target);
        return fail(error, code);
    }
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = EXPORT_FILE_MODE & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, text, strlen(text)) && fsync(fd) == 0;
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && g_rename(fresh, target) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok)
        g_unlink(fresh);
    g_free(fresh);
    g_free(target);
    return ok ? true : fail(error, code);
}
