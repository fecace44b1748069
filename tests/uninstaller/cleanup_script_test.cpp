/*
 * Tests the shell cleanup script that removes an uninstaller after it exits, and the launcher that
 * writes and starts that script. One test pins the exact script text. Others write that text with
 * the fixture helpers, run it under /bin/sh and check which paths remain. The launcher tests check
 * that each start gets a fresh 0700 folder under the given temporary folder. Because the script
 * then works on its own after start returns, those tests poll with wait_until.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/uninstaller/uninstall_fixture.h"
#include "uninstaller/cleanup_script.h"

namespace
{

TEST(CleanupScript, DeletesTheProgramItsEmptyFolderAndItself)
{
    // The loop tries to delete the program once a second, up to 600 tries, because the running
    // program may not be removable yet. Paths stay inside single quotes with blanks and non-ASCII
    // letters as they are. Only the rmdir of the program's folder hides its error, since a folder
    // that still holds files is meant to stay.
    std::string expected = "#!/bin/sh\n"
                           "n=0\n"
                           "while :; do\n"
                           "rm -f -- '/opt/My Apps/Гардора/uninstall'\n"
                           "[ -e '/opt/My Apps/Гардора/uninstall' ] || break\n"
                           "n=$((n + 1))\n"
                           "[ \"$n\" -lt 600 ] || break\n"
                           "sleep 1\n"
                           "done\n"
                           "rmdir -- '/opt/My Apps/Гардора' 2>/dev/null\n"
                           "rm -f -- '/tmp/gardora-uninstall-ab12cd/delself_CRVInstaller 2.1.sh'\n"
                           "rmdir -- '/tmp/gardora-uninstall-ab12cd'\n";
    EXPECT_EQ(cleanup_script_text("/opt/My Apps/Гардора/uninstall",
                                  "/tmp/gardora-uninstall-ab12cd/delself_CRVInstaller 2.1.sh"),
              expected);
}

// Runs the script with the shell as the uninstaller starts it, and waits for it to end.
int run_script(const std::string &script)
{
    // G_SPAWN_DEFAULT does not search PATH, so the shell is given by its full path.
    gchar *argv[] = {const_cast<gchar *>("/bin/sh"), const_cast<gchar *>(script.c_str()), nullptr};
    int status = -1;
    // A failed spawn yields -1, which no test accepts as success; otherwise status is the raw wait
    // status, so 0 means a normal exit with code 0.
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                      &status, nullptr))
        return -1;
    return status;
}

TEST(CleanupScript, PathsWithQuotesBlanksAndDollarsStayLiteral)
{
    ScratchFolder scratch;
    // A folder name that would run a command if the shell read it unquoted.
    std::string folder = scratch.path + "/it's $(touch pwned) `x` \"q\"";
    ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
    std::string program = folder + "/uninstall";
    write_file(program, "#!/bin/sh\n");
    std::string script_folder = scratch.path + "/private";
    ASSERT_EQ(g_mkdir(script_folder.c_str(), 0700), 0);
    std::string script = script_folder + "/" CLEANUP_SCRIPT_NAME;
    write_file(script, cleanup_script_text(program, script));

    // After running, the script has deleted itself and its private folder, so neither is left
    // behind.
    EXPECT_EQ(run_script(script), 0);
    EXPECT_FALSE(path_exists(program));
    EXPECT_FALSE(path_exists(folder));
    EXPECT_FALSE(path_exists(script_folder));
    // The missing file shows the $( ) inside the folder name was never run as a command.
    EXPECT_FALSE(path_exists(scratch.path + "/pwned"));
    EXPECT_TRUE(path_exists(scratch.path));
}

TEST(CleanupScript, AFolderThatStillHoldsFilesStays)
{
    ScratchFolder scratch;
    std::string program = scratch.path + "/uninstall";
    write_file(program, "");
    // This file keeps the folder non-empty, so its rmdir fails quietly, and the script still exits
    // 0 because its last rmdir succeeds.
    write_file(scratch.path + "/mine.txt", "the user's");
    std::string script_folder = scratch.path + "/private";
    ASSERT_EQ(g_mkdir(script_folder.c_str(), 0700), 0);
    std::string script = script_folder + "/" CLEANUP_SCRIPT_NAME;
    write_file(script, cleanup_script_text(program, script));

    EXPECT_EQ(run_script(script), 0);
    EXPECT_FALSE(path_exists(program));
    EXPECT_TRUE(path_exists(scratch.path + "/mine.txt"));
}

TEST(CleanupScript, IsWrittenIntoANewPrivateFolderNeverThroughAPlantedLink)
{
    ScratchFolder scratch;
    std::string tmp = scratch.path + "/tmp";
    ASSERT_EQ(g_mkdir(tmp.c_str(), 0700), 0);
    // A link planted where a fixed name in the shared temporary folder would be written.
    std::string victim = scratch.path + "/victim";
    write_file(victim, "keep me");
    // The link sits at the fixed name directly in tmp, where the launcher must not write; the
    // following checks show it used a new subfolder instead and left the victim's contents
    // untouched.
    ASSERT_EQ(symlink(victim.c_str(), (tmp + "/" CLEANUP_SCRIPT_NAME).c_str()), 0);
    std::string program = scratch.path + "/inst/uninstall";
    ASSERT_EQ(g_mkdir(path_folder(program).c_str(), 0700), 0);
    write_file(program, "");

    std::string script = start_cleanup_script(program, tmp);
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(path_folder(path_folder(script)), tmp);
    EXPECT_EQ(script.substr(script.rfind('/') + 1), CLEANUP_SCRIPT_NAME);

    // The script removes the program, its folder, itself and its private folder on its own.
    EXPECT_TRUE(wait_until([&] {
        return !path_exists(program) && !path_exists(path_folder(program)) &&
               !path_exists(path_folder(script));
    }));
    EXPECT_EQ(read_file(victim), "keep me");
}

TEST(CleanupScript, EachRunGetsAFolderOfItsOwnOnlyTheUserCanEnter)
{
    ScratchFolder scratch;
    // A folder in the program's place keeps both scripts retrying until the test removes it.
    std::string program = scratch.path + "/inst/uninstall";
    // A non-empty directory at the program's path makes rm -f fail, so both scripts keep looping.
    ASSERT_EQ(g_mkdir_with_parents((program + "/held").c_str(), 0700), 0);
    std::string a = start_cleanup_script(program, scratch.path);
    std::string b = start_cleanup_script(program, scratch.path);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(path_folder(a), path_folder(b));
    for (const std::string &script : {a, b}) {
        struct stat info;
        ASSERT_EQ(lstat(path_folder(script).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Only the owner may read, write or enter the folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << script;
        EXPECT_EQ(read_file(script), cleanup_script_text(program, script));
    }
    // Once the directory is gone, the next retry of each script succeeds and both finish their
    // cleanup.
    remove_folder(program);
    EXPECT_TRUE(wait_until([&] {
        return !path_exists(path_folder(a)) && !path_exists(path_folder(b)) &&
               !path_exists(path_folder(program));
    }));
}

} // namespace
