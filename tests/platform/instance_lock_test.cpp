#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_lock.h"

namespace {

// Each test uses its own lock name so that parallel test runs do not meet.
std::string unique_name(const char *tag)
{
    return std::string("GardoraTest-") + tag + "-" + std::to_string(getpid());
}

// A child process that takes the lock and then waits for the parent to release or kill it.
pid_t hold_in_child(const std::string &name, int ready_pipe[2])
{
    pid_t pid = fork();
    if (pid == 0) {
        close(ready_pipe[0]);
        InstanceLock lock = instance_lock_open(name.c_str());
        char ok = lock.fd >= 0 ? 'y' : 'n';
        if (write(ready_pipe[1], &ok, 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    close(ready_pipe[1]);
    char ok = 0;
    EXPECT_EQ(read(ready_pipe[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    close(ready_pipe[0]);
    return pid;
}

TEST(InstanceLock, FirstOpenSeesNoOtherHolder)
{
    std::string name = unique_name("first");
    InstanceLock lock = instance_lock_open(name.c_str());
    ASSERT_GE(lock.fd, 0);
    EXPECT_FALSE(lock.already_existed);
    instance_lock_close(&lock);
    char *path = instance_lock_path(name.c_str());
    g_unlink(path);
    g_free(path);
}

TEST(InstanceLock, HeldByAnotherProcessUntilItEndsOrIsKilled)
{
    for (int signal_number : {SIGTERM, SIGKILL}) {
        std::string name = unique_name("other");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t holder = hold_in_child(name, ready);

        EXPECT_TRUE(instance_lock_is_held(name.c_str()));
        InstanceLock second = instance_lock_open(name.c_str());
        EXPECT_TRUE(second.already_existed);
        instance_lock_close(&second);
        // Opening and closing it again must not have released the holder's lock.
        EXPECT_TRUE(instance_lock_is_held(name.c_str()));

        kill(holder, signal_number);
        waitpid(holder, NULL, 0);
        EXPECT_FALSE(instance_lock_is_held(name.c_str())) << "signal " << signal_number;
        InstanceLock after = instance_lock_open(name.c_str());
        EXPECT_FALSE(after.already_existed);
        instance_lock_close(&after);
        char *path = instance_lock_path(name.c_str());
        g_unlink(path);
        g_free(path);
    }
}

TEST(InstanceLock, PathFollowsRuntimeFolderElsePerUserTemporaryName)
{
    char *saved = g_strdup(g_getenv("XDG_RUNTIME_DIR"));
    char *dir = g_dir_make_tmp("gardora-runtime-XXXXXX", NULL);
    g_setenv("XDG_RUNTIME_DIR", dir, TRUE);
    char *path = instance_lock_path("MutexGardora");
    char *expected = g_build_filename(dir, "MutexGardora", NULL);
    EXPECT_STREQ(path, expected);
    g_free(path);
    g_free(expected);

    g_unsetenv("XDG_RUNTIME_DIR");
    path = instance_lock_path("MutexGardora");
    std::string suffix = "MutexGardora-" + std::to_string(getuid());
    EXPECT_TRUE(g_str_has_suffix(path, suffix.c_str())) << path;
    g_free(path);

    if (saved)
        g_setenv("XDG_RUNTIME_DIR", saved, TRUE);
    g_rmdir(dir);
    g_free(dir);
    g_free(saved);
}

TEST(InstanceLock, PlantedLinkIsNotFollowed)
{
    char *dir = g_dir_make_tmp("gardora-runtime-XXXXXX", NULL);
    char *saved = g_strdup(g_getenv("XDG_RUNTIME_DIR"));
    g_setenv("XDG_RUNTIME_DIR", dir, TRUE);
    char *target = g_build_filename(dir, "victim", NULL);
    char *link = g_build_filename(dir, "Linked", NULL);
    ASSERT_EQ(symlink(target, link), 0);
    InstanceLock lock = instance_lock_open("Linked");
    EXPECT_LT(lock.fd, 0);
    EXPECT_FALSE(g_file_test(target, G_FILE_TEST_EXISTS));
    instance_lock_close(&lock);
    g_unlink(link);
    g_rmdir(dir);
    if (saved)
        g_setenv("XDG_RUNTIME_DIR", saved, TRUE);
    else
        g_unsetenv("XDG_RUNTIME_DIR");
    g_free(saved);
    g_free(target);
    g_free(link);
    g_free(dir);
}

} // namespace
