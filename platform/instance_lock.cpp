#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

char *instance_lock_path(const char *name)
{
    const char *runtime_dir = g_getenv("XDG_RUNTIME_DIR");
    if (runtime_dir && *runtime_dir && g_file_test(runtime_dir, G_FILE_TEST_IS_DIR))
        return g_build_filename(runtime_dir, name, NULL);
    // The temporary folder is shared between users: keep one lock per user.
    char *file_name = g_strdup_printf("%s-%u", name, (unsigned)getuid());
    char *path = g_build_filename(g_get_tmp_dir(), file_name, NULL);
    g_free(file_name);
    return path;
}

static int open_lock_file(const char *name)
{
    char *path = instance_lock_path(name);
    // Never follow a link planted under the lock's name in a shared folder.
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    g_free(path);
    return fd;
}

static bool held_by_other(int fd)
{
    // Exclusive succeeds only when nobody else holds a shared or exclusive lock.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return true;
    }
    return false;
}

InstanceLock instance_lock_open(const char *name)
{
    InstanceLock lock = {open_lock_file(name), false};
    if (lock.fd < 0)
        return lock;
    lock.already_existed = held_by_other(lock.fd);
    while (flock(lock.fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return lock;
}

bool instance_lock_is_held(const char *name)
{
    int fd = open_lock_file(name);
    if (fd < 0)
        return false;
    bool held = held_by_other(fd);
    close(fd);
    return held;
}

void instance_lock_close(InstanceLock *lock)
{
    if (lock->fd >= 0)
        close(lock->fd);
    lock->fd = -1;
}
