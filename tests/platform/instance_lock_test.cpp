#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_lock.h"

namespace
{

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

// Sets an environment variable for the scope and restores it afterwards.
class ScopedEnv
{
  public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        const char *old = g_getenv(name);
        had_ = old != NULL;
        old_ = old ? old : "";
        if (value)
            g_setenv(name, value, TRUE);
        else
            g_unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            g_setenv(name_.c_str(), old_.c_str(), TRUE);
        else
            g_unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool had_ = false;
};

std::string scratch_folder()
{
    char *dir = g_dir_make_tmp("gardora-lock-XXXXXX", NULL);
    std::string path = dir ? dir : "";
    g_free(dir);
    return path;
}

void remove_tree(const std::string &path)
{
    std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

bool is_private_folder_of_user(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

TEST(InstanceLock, PathFollowsAPrivateRuntimeFolderElseAPrivateTemporaryFolder)
{
    std::string root = scratch_folder();
    std::string runtime = root + "/runtime", tmp = root + "/tmp";
    ASSERT_EQ(g_mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(g_mkdir(tmp.c_str(), 01777), 0);
    ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        char *path = instance_lock_path("MutexGardora");
        EXPECT_EQ(std::string(path), runtime + "/MutexGardora");
        g_free(path);
    }
    std::string own = tmp + "/gardora-" + std::to_string(getuid());
    for (const char *runtime_value : {(const char *)NULL, "", "relative/run"}) {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime_value);
        char *path = instance_lock_path("MutexGardora");
        EXPECT_EQ(std::string(path), own + "/MutexGardora");
        g_free(path);
        EXPECT_TRUE(is_private_folder_of_user(own));
    }
    // A runtime folder that others may write is not used.
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        char *path = instance_lock_path("MutexGardora");
        EXPECT_EQ(std::string(path), own + "/MutexGardora");
        g_free(path);
    }
    remove_tree(root);
}

// Whatever another user planted under the private folder's name in the shared temporary folder,
// the lock lives in a folder of the user's own, and a second opener sees the first.
TEST(InstanceLock, NamePlantedInTheSharedFolderMovesTheLockToAPrivateFolder)
{
    struct Case {
        const char *what;
        void (*plant)(const std::string &name, const std::string &root);
    } cases[] = {
        {"someone else's folder",
         [](const std::string &name, const std::string &) {
             ASSERT_EQ(g_mkdir(name.c_str(), 0777), 0);
             ASSERT_EQ(chmod(name.c_str(), 0777), 0);
             if (getuid() == 0) {
                 ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
             }
         }},
        {"a link to a folder",
         [](const std::string &name, const std::string &root) {
             std::string elsewhere = root + "/elsewhere";
             ASSERT_EQ(g_mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(symlink(elsewhere.c_str(), name.c_str()), 0);
         }},
        {"a file",
         [](const std::string &name, const std::string &) {
             ASSERT_TRUE(g_file_set_contents(name.c_str(), "", 0, NULL));
         }},
    };
    for (const Case &c : cases) {
        std::string root = scratch_folder();
        std::string tmp = root + "/tmp", cache = root + "/cache";
        ASSERT_EQ(g_mkdir(tmp.c_str(), 0777), 0);
        ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
        ScopedEnv tmpdir("TMPDIR", tmp.c_str());
        ScopedEnv runtime("XDG_RUNTIME_DIR", NULL);
        ScopedEnv cache_home("XDG_CACHE_HOME", cache.c_str());
        std::string planted = tmp + "/gardora-" + std::to_string(getuid());
        c.plant(planted, root);

        char *path = instance_lock_path("MutexGardora");
        std::string lock_path = path;
        g_free(path);
        EXPECT_EQ(lock_path, cache + "/gardora/MutexGardora") << c.what;
        EXPECT_TRUE(is_private_folder_of_user(cache + "/gardora")) << c.what;

        InstanceLock first = instance_lock_open("MutexGardora");
        EXPECT_GE(first.fd, 0) << c.what << ": the calendar would run without a lock";
        InstanceLock second = instance_lock_open("MutexGardora");
        EXPECT_TRUE(second.already_existed) << c.what;
        instance_lock_close(&second);
        instance_lock_close(&first);
        EXPECT_FALSE(instance_lock_is_held("MutexGardora")) << c.what;
        remove_tree(root);
    }
}

// Whoever holds an exclusive lock on the file, opening the lock returns at once.
TEST(InstanceLock, ExclusiveHolderNeverMakesTheOpenWait)
{
    std::string root = scratch_folder();
    ScopedEnv runtime("XDG_RUNTIME_DIR", root.c_str());
    std::string name = unique_name("exclusive");
    char *path = instance_lock_path(name.c_str());
    int holder = open(path, O_RDWR | O_CREAT, 0600);
    g_free(path);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    struct flock region = {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &region), 0);

    pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        InstanceLock lock = instance_lock_open(name.c_str());
        _exit(lock.fd >= 0 && lock.already_existed ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the open waited for the holder or missed it";
    close(holder);
    remove_tree(root);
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
