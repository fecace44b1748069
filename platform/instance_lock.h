// Named lock standing in for a system-wide named mutex: a lock file in a folder private to the
// user, on which a running calendar holds a shared lock of its open file for its whole run.
// The lock vanishes with the process that holds it. Nothing here ever waits for a lock.
#pragma once

struct InstanceLock {
    int fd;               // -1 when the lock file could not be opened
    bool already_existed; // another process held the lock when this one was opened
};

// Full path of the lock file for name: in $XDG_RUNTIME_DIR when it is the user's private
// folder, else in the private folder "gardora-<uid>" of the temporary folder, else (when that
// name is taken by someone else) in "gardora" of the user's cache folder. Creates the folder.
// Newly allocated; free with g_free.
char *instance_lock_path(const char *name);

// Opens (creating when absent) the lock called name and holds a shared lock on it until
// instance_lock_close or process end.
InstanceLock instance_lock_open(const char *name);

// True when some process holds the lock called name right now. Holds nothing afterwards.
bool instance_lock_is_held(const char *name);

void instance_lock_close(InstanceLock *lock);
