#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/desktop_folders.h"

namespace
{

TEST(DesktopFolders, TheUsersPlacesFollowTheHomeAndTheSystemsThePrefix)
{
    g_setenv("HOME", "/home/u", TRUE);
    g_setenv("XDG_DATA_HOME", "/home/u/data", TRUE);
    g_unsetenv("GARDORA_SYSTEM_PREFIX");
    EXPECT_EQ(icon_theme_base(false), "/home/u/data/icons");
    EXPECT_EQ(command_link_folder(false), "/home/u/.local/bin");
    EXPECT_EQ(icon_theme_base(true), "/usr/local/share/icons");
    EXPECT_EQ(command_link_folder(true), "/usr/local/bin");
    g_unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(icon_theme_base(false), "/home/u/.local/share/icons");
    g_setenv("GARDORA_SYSTEM_PREFIX", "/tmp/prefix", TRUE);
    EXPECT_EQ(icon_theme_base(true), "/tmp/prefix/share/icons");
    EXPECT_EQ(command_link_folder(true), "/tmp/prefix/bin");
    g_unsetenv("GARDORA_SYSTEM_PREFIX");
}

// Whether each list of folders is writable for an unprivileged user: the test itself, or when
// it runs as root, a child that has become "nobody" (root may write anywhere).
std::vector<bool> writable_for_a_user(const std::vector<std::vector<std::string>> &lists)
{
    if (geteuid() != 0) {
        std::vector<bool> answers;
        for (const auto &folders : lists)
            answers.push_back(folders_writable(folders));
        return answers;
    }
    pid_t child = fork();
    if (child == 0) {
        int bits = 0;
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            for (size_t i = 0; i < lists.size(); ++i)
                bits |= folders_writable(lists[i]) ? 1 << i : 0;
        } else {
            bits = 255;
        }
        _exit(bits);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255) << "could not become nobody";
    std::vector<bool> answers;
    for (size_t i = 0; i < lists.size(); ++i)
        answers.push_back(WEXITSTATUS(status) & (1 << i));
    return answers;
}

TEST(DesktopFolders, AllUsersNeedEveryFolderOrItsNearestParentWritable)
{
    gchar *made = g_dir_make_tmp("desktop-folders-XXXXXX", nullptr);
    std::string root = made;
    g_free(made);
    g_chmod(root.c_str(), 0755);
    std::string open = root + "/open";
    std::string locked = root + "/locked";
    g_mkdir(open.c_str(), 0777);
    g_chmod(open.c_str(), 0777);
    g_mkdir(locked.c_str(), 0555);
    ASSERT_TRUE(g_file_set_contents((open + "/file").c_str(), "x", -1, nullptr));

    const std::vector<std::vector<std::string>> lists = {
        {open + "/share/applications", open + "/share/icons", open + "/bin"},
        {open, open + "/bin", locked + "/bin"},
        {locked},
        {open + "/file/bin"},
    };
    const std::vector<bool> expected = {true, false, false, false};
    EXPECT_EQ(writable_for_a_user(lists), expected);

    g_unlink((open + "/file").c_str());
    g_rmdir(open.c_str());
    g_rmdir(locked.c_str());
    g_rmdir(root.c_str());
}

} // namespace
