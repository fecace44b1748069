#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/registry.h"

namespace
{

const char UNINSTALL_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora";
const char SHELL_FOLDERS[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string slurp(const std::string &path)
{
    char *text = NULL;
    if (!g_file_get_contents(path.c_str(), &text, NULL, NULL))
        return "";
    std::string result = text;
    g_free(text);
    return result;
}

// Points the registry, HOME and the XDG folders at a private tree and restores them afterwards.
class Registry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char *made = g_dir_make_tmp("registry-test-XXXXXX", NULL);
        ASSERT_NE(made, nullptr);
        root_ = made;
        g_free(made);
        for (const char *name :
             {"GARDORA_REGISTRY_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
            const char *value = g_getenv(name);
            saved_.push_back({name, value ? value : "", value != NULL});
        }
        registry_ = root_ + "/registry";
        g_setenv("GARDORA_REGISTRY_DIR", registry_.c_str(), TRUE);
        g_setenv("HOME", (root_ + "/home").c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (root_ + "/home/data").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (root_ + "/home/config").c_str(), TRUE);
    }
    void TearDown() override
    {
        for (const Saved &saved : saved_) {
            if (saved.set)
                g_setenv(saved.name.c_str(), saved.value.c_str(), TRUE);
            else
                g_unsetenv(saved.name.c_str());
        }
        const char *argv[] = {"rm", "-rf", root_.c_str(), NULL};
        g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL,
                     NULL);
    }
    std::string read(RegistryRoot root, const std::string &key, const std::string &name)
    {
        std::string data = "<none>";
        registry_read_value(root, key, name, &data);
        return data;
    }

    struct Saved {
        std::string name, value;
        bool set;
    };
    std::vector<Saved> saved_;
    std::string root_, registry_;
};

TEST_F(Registry, FolderComesFromTheEnvironmentElseTheUserDataFolder)
{
    EXPECT_EQ(registry_folder(), registry_);
    g_unsetenv("GARDORA_REGISTRY_DIR");
    if (geteuid() == 0)
        EXPECT_EQ(registry_folder(), "/var/lib/gardora/registry");
    else
        EXPECT_EQ(registry_folder(), root_ + "/home/data/gardora/registry");
}

TEST_F(Registry, ValuesComeBackAsWritten)
{
    struct Case {
        const char *key, *name, *data;
    } cases[] = {
        {UNINSTALL_KEY, "DisplayName", "Gardora 1.0"},
        {UNINSTALL_KEY, "", "default value"},
        {UNINSTALL_KEY, "UninstallString", "/opt/Gardora/uninstall"},
        {"SOFTWARE\\Test", "Two words", "  leading blanks, a \\ backslash\nand a line break\t"},
        {"SOFTWARE\\Test", "Cyrillic", "Установка Gardora"},
        {"SOFTWARE\\Test", "Empty", ""},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, c.key, c.name, c.data))
            << c.name;
    for (const Case &c : cases)
        EXPECT_EQ(read(RegistryRoot::local_machine, c.key, c.name), c.data) << c.name;
}

TEST_F(Registry, KeysAndNamesMatchWithoutRegardToCaseAndTrailingBackslash)
{
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, UNINSTALL_KEY, "Path", "a"));
    EXPECT_EQ(read(RegistryRoot::local_machine,
                   "software\\microsoft\\windows\\currentversion\\uninstall\\GARDORA\\", "path"),
              "a");
    // Rewriting under another spelling replaces the value instead of adding a second one.
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine,
                                     "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\Uninstall\\"
                                     "gardora",
                                     "PATH", "b"));
    EXPECT_EQ(read(RegistryRoot::local_machine, UNINSTALL_KEY, "Path"), "b");
    std::string file = slurp(registry_ + "/HKEY_LOCAL_MACHINE.ini");
    EXPECT_EQ(file.find("PATH"), std::string::npos) << file;
    EXPECT_NE(file.find("Path=b"), std::string::npos) << file;
}

TEST_F(Registry, EachRootKeepsItsOwnFileWrittenAtomically)
{
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, UNINSTALL_KEY, "", "machine"));
    ASSERT_TRUE(registry_write_value(RegistryRoot::current_user, "Software\\Gardora", "", "user"));
    EXPECT_EQ(read(RegistryRoot::current_user, UNINSTALL_KEY, ""), "<none>");
    EXPECT_EQ(read(RegistryRoot::local_machine, "Software\\Gardora", ""), "<none>");

    std::string machine = slurp(registry_ + "/HKEY_LOCAL_MACHINE.ini");
    EXPECT_NE(machine.find(std::string("[") + UNINSTALL_KEY + "]\n@=machine"), std::string::npos)
        << machine;
    std::string user = slurp(registry_ + "/HKEY_CURRENT_USER.ini");
    EXPECT_NE(user.find("[Software\\Gardora]\n@=user"), std::string::npos) << user;

    // Nothing but the two files: no temporary file of the whole-file writes is left behind.
    GDir *dir = g_dir_open(registry_.c_str(), 0, NULL);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (const char *name = g_dir_read_name(dir))
        names.push_back(name);
    g_dir_close(dir);
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(Registry, AFileLeftWithoutKeysGoesAndRewritesPileUpNoBlankLines)
{
    const std::string machine = registry_ + "/HKEY_LOCAL_MACHINE.ini";
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, "Software\\Other", "", "kept"));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, UNINSTALL_KEY, "A", "1"));
        ASSERT_TRUE(registry_delete_key(RegistryRoot::local_machine, UNINSTALL_KEY));
    }
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, UNINSTALL_KEY, "A", "1"));
    std::string text = slurp(machine);
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << text;
    EXPECT_FALSE(g_str_has_suffix(text.c_str(), "\n\n")) << text;
    EXPECT_EQ(read(RegistryRoot::local_machine, "Software\\Other", ""), "kept");

    ASSERT_TRUE(registry_delete_key(RegistryRoot::local_machine, UNINSTALL_KEY));
    ASSERT_TRUE(registry_delete_key(RegistryRoot::local_machine, "Software\\Other"));
    EXPECT_FALSE(g_file_test(machine.c_str(), G_FILE_TEST_EXISTS))
        << "an empty registry file stayed";
    EXPECT_EQ(read(RegistryRoot::local_machine, UNINSTALL_KEY, "A"), "<none>");
}

TEST_F(Registry, CreatedKeysExistWithTheirParentsButNotTheirNamesakes)
{
    const std::string app_path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, app_path + "\\Gardora"));
    ASSERT_TRUE(registry_create_key(RegistryRoot::local_machine, app_path + "\\Gardora"));
    EXPECT_TRUE(registry_key_exists(RegistryRoot::local_machine, app_path + "\\Gardora"));
    EXPECT_TRUE(registry_key_exists(RegistryRoot::local_machine, app_path + "\\"));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, app_path + "\\Gard"));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, app_path + "\\Gardora.exe"));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::current_user, app_path + "\\Gardora"));
    // The system's own keys are always there.
    EXPECT_TRUE(registry_key_exists(RegistryRoot::current_user, SHELL_FOLDERS));
    EXPECT_TRUE(registry_key_exists(RegistryRoot::local_machine, "SOFTWARE\\Microsoft"));
}

TEST_F(Registry, DeletingAKeyTakesItsSubkeysAndLeavesItsNamesakes)
{
    const std::string base = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, base + "Gardora", "", "x"));
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, base + "Gardora\\Sub", "a", "y"));
    ASSERT_TRUE(registry_write_value(RegistryRoot::local_machine, base + "Gardora.exe", "", "z"));

    EXPECT_TRUE(registry_delete_key(RegistryRoot::local_machine, base + "GARDORA"));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, base + "Gardora"));
    EXPECT_FALSE(registry_key_exists(RegistryRoot::local_machine, base + "Gardora\\Sub"));
    EXPECT_EQ(read(RegistryRoot::local_machine, base + "Gardora.exe", ""), "z");
    // Already gone counts as done; the system's keys cannot be deleted.
    EXPECT_TRUE(registry_delete_key(RegistryRoot::local_machine, base + "Gardora"));
    EXPECT_FALSE(registry_delete_key(RegistryRoot::current_user, SHELL_FOLDERS));
}

TEST_F(Registry, DeletingAValueLeavesTheOthers)
{
    ASSERT_TRUE(registry_write_value(RegistryRoot::current_user, "Software\\Run", "", "d"));
    ASSERT_TRUE(registry_write_value(RegistryRoot::current_user, "Software\\Run", "Gardora", "g"));
    ASSERT_TRUE(registry_write_value(RegistryRoot::current_user, "Software\\Run", "Other", "o"));

    EXPECT_TRUE(registry_delete_value(RegistryRoot::current_user, "Software\\Run", "gardora"));
    EXPECT_TRUE(registry_delete_value(RegistryRoot::current_user, "Software\\Run", ""));
    EXPECT_TRUE(registry_delete_value(RegistryRoot::current_user, "Software\\Run", "Missing"));
    EXPECT_TRUE(registry_delete_value(RegistryRoot::current_user, "Software\\None", "Missing"));
    EXPECT_EQ(read(RegistryRoot::current_user, "Software\\Run", "Gardora"), "<none>");
    EXPECT_EQ(read(RegistryRoot::current_user, "Software\\Run", ""), "<none>");
    EXPECT_EQ(read(RegistryRoot::current_user, "Software\\Run", "Other"), "o");
    EXPECT_TRUE(registry_key_exists(RegistryRoot::current_user, "Software\\Run"));
}

TEST_F(Registry, SystemValuesAreAnsweredForTheirOwnRootOnly)
{
    const std::string home = root_ + "/home";
    // Programs go to /opt when root installs them for everyone.
    EXPECT_EQ(read(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                   "ProgramFilesDir"),
              geteuid() == 0 ? "/opt" : home + "/data");
    EXPECT_EQ(read(RegistryRoot::current_user, SHELL_FOLDERS, "Programs"),
              home + "/data/applications");
    EXPECT_EQ(read(RegistryRoot::local_machine, SHELL_FOLDERS, "Common Programs"),
              "/usr/local/share/applications");
    EXPECT_EQ(read(RegistryRoot::current_user, SHELL_FOLDERS, "Desktop"), home + "/Desktop");
    // Root's own desktop is nobody else's: for root there is no common desktop.
    EXPECT_EQ(read(RegistryRoot::local_machine, SHELL_FOLDERS, "Common Desktop"),
              geteuid() == 0 ? "<none>" : home + "/Desktop");

    EXPECT_EQ(read(RegistryRoot::local_machine, SHELL_FOLDERS, "Programs"), "<none>");
    EXPECT_EQ(read(RegistryRoot::current_user, SHELL_FOLDERS, "Common Programs"), "<none>");
    EXPECT_EQ(read(RegistryRoot::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                   "ProgramFilesDir"),
              "<none>");
    EXPECT_FALSE(registry_delete_value(RegistryRoot::current_user, SHELL_FOLDERS, "Programs"));
}

TEST_F(Registry, DesktopFollowsTheUserDirsFile)
{
    const std::string config = root_ + "/home/config";
    ASSERT_EQ(g_mkdir_with_parents(config.c_str(), 0700), 0);
    ASSERT_TRUE(g_file_set_contents((config + "/user-dirs.dirs").c_str(),
                                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", -1, NULL));
    EXPECT_EQ(read(RegistryRoot::current_user, SHELL_FOLDERS, "Desktop"),
              root_ + "/home/Schreibtisch");
}

TEST_F(Registry, AStoredValueTakesThePlaceOfTheAnsweredOne)
{
    ASSERT_TRUE(registry_write_value(RegistryRoot::current_user, SHELL_FOLDERS, "Programs", "/p"));
    EXPECT_EQ(read(RegistryRoot::current_user, SHELL_FOLDERS, "Programs"), "/p");
}

TEST_F(Registry, AnUnreadableFileIsNeverOverwritten)
{
    ASSERT_EQ(g_mkdir_with_parents(registry_.c_str(), 0700), 0);
    const std::string path = registry_ + "/HKEY_LOCAL_MACHINE.ini";
    const char broken[] = "this is not a key file\n[unclosed\n";
    ASSERT_TRUE(g_file_set_contents(path.c_str(), broken, -1, NULL));
    EXPECT_FALSE(registry_write_value(RegistryRoot::local_machine, UNINSTALL_KEY, "a", "b"));
    EXPECT_FALSE(registry_create_key(RegistryRoot::local_machine, UNINSTALL_KEY));
    EXPECT_FALSE(registry_delete_key(RegistryRoot::local_machine, UNINSTALL_KEY));
    EXPECT_EQ(slurp(path), broken);
}

TEST_F(Registry, NamesAKeyFileCannotHoldAreRefused)
{
    EXPECT_FALSE(registry_write_value(RegistryRoot::current_user, "Software\\[x]", "a", "b"));
    EXPECT_FALSE(registry_write_value(RegistryRoot::current_user, "", "a", "b"));
    EXPECT_FALSE(registry_write_value(RegistryRoot::current_user, "Software", "a=b", "c"));
    EXPECT_FALSE(registry_write_value(RegistryRoot::current_user, "Software", "@", "c"));
    EXPECT_FALSE(registry_create_key(RegistryRoot::current_user, "Soft\nware"));
    EXPECT_FALSE(g_file_test((registry_ + "/HKEY_CURRENT_USER.ini").c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
