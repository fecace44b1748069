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

bool write_export_file(const char *path, const char *text, GError **error)
{
    if (!path || !*path)
        return fail(error, ENOENT);
    if (g_file_test(path, G_FILE_TEST_IS_DIR))
        return fail(error, EISDIR);
    char *fresh = g_strdup_printf("%s.XXXXXX", path);
    int fd = g_mkstemp_full(fresh, O_WRONLY, 0600);
    if (fd < 0) {
        int code = errno;
        g_free(fresh);
        return fail(error, code);
    }
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, EXPORT_FILE_MODE & ~mask) == 0 && write_all(fd, text, strlen(text)) &&
              fsync(fd) == 0;
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && g_rename(fresh, path) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok)
        g_unlink(fresh);
    g_free(fresh);
    return ok ? true : fail(error, code);
}
