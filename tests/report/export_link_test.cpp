// Which symbolic links an export is written through: the kernel's protected-symlink rule, as
// root and as a plain user, whatever the system's own setting.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/report/export_file.h"
#include "tests/report/report_process.h"

namespace
{

// A user that is neither the caller nor anyone else here.
const uid_t STRANGER_UID = 4242;

std::string contents_of(const std::string &path)
{
    char *text = NULL;
    std::string result = g_file_get_contents(path.c_str(), &text, NULL, NULL) ? text : "<none>";
    g_free(text);
    return result;
}

// Runs body in a child process as uid (and its group), its exit status the result.
int run_as(uid_t uid, const std::function<int()> &body)
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0))
            _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ExportLinkRule : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "links of other users can only be made by root";
        struct passwd *nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        nobody_uid_ = nobody->pw_uid;
        // In /tmp itself: the tests' own temporary folder is private to root.
        char dir[] = "/tmp/gardora-links-XXXXXX";
        ASSERT_NE(g_mkdtemp(dir), nullptr);
        scratch_ = dir;
        ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (!scratch_.empty()) {
            std::string command = "rm -rf '" + scratch_ + "'";
            EXPECT_EQ(system(command.c_str()), 0);
        }
    }
    // A fresh folder of mode and owner below the scratch folder.
    std::string folder(const char *name, mode_t mode, uid_t owner)
    {
        const std::string path = scratch_ + "/" + name;
        EXPECT_EQ(g_mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(chown(path.c_str(), owner, owner), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    uid_t nobody_uid_ = 0;
    std::string scratch_;
};

// As the kernel's fs.protected_symlinks has it: one's own link is followed anywhere, another
// user's link in a sticky folder that anyone may write only when the folder is that user's, and
// anywhere else always. A link that is not followed is refused, and nothing is written.
TEST_F(ExportLinkRule, LinksAreFollowedAsTheProtectedSymlinkRuleAllows)
{
    enum Owner { CALLER, STRANGER };
    struct Case {
        const char *what;
        Owner link_owner;
        mode_t folder_mode;
        uid_t folder_owner;
        bool followed;
    } cases[] = {
        {"own link in a sticky shared folder", CALLER, 01777, STRANGER_UID, true},
        {"foreign link in a sticky shared folder", STRANGER, 01777, 0, false},
        {"foreign link in a shared folder that is not sticky", STRANGER, 0777, 0, true},
        {"foreign link in a sticky folder only its owner writes", STRANGER, 01755, 0, true},
        {"foreign link in the link owner's sticky shared folder", STRANGER, 01777, STRANGER_UID,
         true},
    };
    int row = 0;
    for (uid_t caller : {(uid_t)0, nobody_uid_}) {
        for (const Case &c : cases) {
            const std::string shown =
                std::string(caller == 0 ? "root: " : "nobody: ") + c.what;
            // The caller's own file, readable by nobody else, in a folder of the caller's.
            const std::string name = "case" + std::to_string(row++);
            const std::string own = folder((name + "-own").c_str(), 0700, caller);
            const std::string target = own + "/private.txt";
            ASSERT_TRUE(g_file_set_contents(target.c_str(), "old", -1, NULL));
            ASSERT_EQ(chown(target.c_str(), caller, caller), 0);
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
            const std::string shared =
                folder((name + "-shared").c_str(), c.folder_mode, c.folder_owner);
            const std::string link = shared + "/report.txt";
            ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
            const uid_t link_owner = c.link_owner == CALLER ? caller : STRANGER_UID;
            ASSERT_EQ(lchown(link.c_str(), link_owner, link_owner), 0);

            const int status = run_as(caller, [&] {
                GError *error = NULL;
                const bool written = write_export_file(link.c_str(), "new", &error);
                const bool refused = !written && error && error->code == G_FILE_ERROR_ACCES;
                if (error)
                    g_error_free(error);
                return written ? 0 : refused ? 1 : 2;
            });
            EXPECT_EQ(status, c.followed ? 0 : 1) << shown;
            EXPECT_EQ(contents_of(target), c.followed ? "new" : "old") << shown;
            struct stat st;
            ASSERT_EQ(lstat(link.c_str(), &st), 0) << shown;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << shown << ": the link was replaced";
            ASSERT_EQ(stat(target.c_str(), &st), 0) << shown;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << shown;
        }
    }
}

// gardora-report run by root refuses a link that nobody planted in a sticky shared folder,
// with status 2 and the reason, and the file it points at keeps its contents.
TEST_F(ExportLinkRule, ReportRefusesAPlantedLinkWithStatusTwo)
{
    const std::string own = folder("root-own", 0700, 0);
    const std::string target = own + "/secret";
    ASSERT_TRUE(g_file_set_contents(target.c_str(), "root only", -1, NULL));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string shared = folder("tmp", 01777, 0);
    const std::string link = shared + "/garden.ics";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), nobody_uid_, nobody_uid_), 0);

    const ReportRun run = gardora_report({"--year", "2009", "--month", "3", "--work", "0",
                                          "--plant", "7", "--format", "ics", "--output", link});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gardora-report: cannot write '" + link +
                           "': another user's link in a shared folder is not followed\n");
    EXPECT_EQ(contents_of(target), "root only");
}

} // namespace
