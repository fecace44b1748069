#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

// A folder that only this user can add names to: owned by the user, no access for others.
static bool folder_is_private(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// The temporary folder as GLib would find it; TMPDIR is read afresh, not from GLib's cache.
static const char *temporary_folder(void)
{
    const char *tmp = g_getenv("TMPDIR");
    return tmp && g_path_is_absolute(tmp) ? tmp : g_get_tmp_dir();
}

// The user's private folder for the lock: $XDG_RUNTIME_DIR when it is private, else
// "gardora-<uid>" in the temporary folder (created private), else "gardora" in the user's cache
// folder when a name in the shared temporary folder was taken by someone else. Newly allocated.
static char *lock_folder(void)
{
    const char *runtime_dir = g_getenv("XDG_RUNTIME_DIR");
    if (runtime_dir && g_path_is_absolute(runtime_dir) && folder_is_private(runtime_dir))
        return g_strdup(runtime_dir);

    char *name = g_strdup_printf("gardora-%u", (unsigned)getuid());
    char *shared = g_build_filename(temporary_folder(), name, NULL);
    g_free(name);
    g_mkdir(shared, 0700);
    if (folder_is_private(shared))
        return shared;
    g_free(shared);

    const char *cache = g_getenv("XDG_CACHE_HOME");
    char *own = cache && g_path_is_absolute(cache)
                    ? g_build_filename(cache, "gardora", NULL)
                    : g_build_filename(g_get_home_dir(), ".cache", "gardora", NULL);
    g_mkdir_with_parents(own, 0700);
    return own;
}

char *instance_lock_path(const char *name)
{
    char *folder = lock_folder();
    char *path = g_build_filename(folder, name, NULL);
    g_free(folder);
    return path;
}

// Opens the lock file without following a link and without waiting; only a regular file of
// this user's counts.
static int open_lock_file(const char *name)
{
    char *path = instance_lock_path(name);
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    g_free(path);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Open-file-description locks over the whole file: they belong to the open file, vanish when
// it is closed (also by process end), and can be tested without being taken, so that asking
// never disturbs a holder or another asker.
static struct flock whole_file(short type)
{
    struct flock region = {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    return region;
}

static bool held_by_other(int fd)
{
    struct flock region = whole_file(F_WRLCK);
    while (fcntl(fd, F_OFD_GETLK, &region) != 0) {
        if (errno != EINTR)
            return false;
    }
    return region.l_type != F_UNLCK;
}

InstanceLock instance_lock_open(const char *name)
{
    InstanceLock lock = {open_lock_file(name), false};
    if (lock.fd < 0)
        return lock;
    lock.already_existed = held_by_other(lock.fd);
    // Never waits: only an exclusive lock could refuse this one, and no Gardora program takes
    // one; the calendar then runs all the same.
    struct flock region = whole_file(F_RDLCK);
    while (fcntl(lock.fd, F_OFD_SETLK, &region) != 0 && errno == EINTR) {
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
