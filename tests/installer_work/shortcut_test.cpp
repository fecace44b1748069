#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "installer/shortcut.h"

namespace
{

// Exec lines are read back as desktops read them: the string value unescaped by the key file
// reader, then split into arguments by shell quoting rules.
std::vector<std::string> exec_arguments_read_back(const ShortcutEntry &entry)
{
    std::string text = desktop_entry_text(entry);
    GKeyFile *file = g_key_file_new();
    EXPECT_TRUE(
        g_key_file_load_from_data(file, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
    gchar *exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar **argv = nullptr;
    std::vector<std::string> out;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
        for (gchar **arg = argv; *arg; ++arg)
            out.emplace_back(*arg);
        g_strfreev(argv);
    }
    g_free(exec);
    g_key_file_free(file);
    return out;
}

TEST(DesktopEntryExec, ArgumentsSurviveQuotingAndEscaping)
{
    const std::vector<std::vector<std::string>> commands = {
        {"/opt/Gardora/bin/Gardora"},
        {"/home/me/Program Files/Gardora/bin/Gardora"},
        {"/srv/a$HOME/`id`/bin/hh", "/srv/\"quoted\"/bin/Gardora.chm"},
        {"/srv/back\\slash/it's (here) & there;#~|<>*?/bin/Gardora"},
    };
    for (const auto &command : commands) {
        ShortcutEntry entry;
        entry.name = "Gardora";
        entry.command = command;
        entry.working_folder = "/opt/Gardora/";
        EXPECT_EQ(exec_arguments_read_back(entry), command) << desktop_entry_text(entry);
    }
}

TEST(DesktopEntryExec, QuotesOnlyWhatNeedsItAndDoublesPercentSigns)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/Gardora/bin/Gardora", "/opt/Gardora/bin/Gardora"},
        {"/opt/My Apps/bin/Gardora", "\"/opt/My Apps/bin/Gardora\""},
        {"/opt/100%/bin/Gardora", "/opt/100%%/bin/Gardora"},
        {"/opt/a$b", "\"/opt/a\\$b\""},
        {"/opt/a\\b", "\"/opt/a\\\\b\""},
    };
    for (const auto &[argument, quoted] : cases)
        EXPECT_EQ(desktop_entry_exec_argument(argument), quoted) << argument;
    // In the file the backslashes of a string value are escaped once more.
    ShortcutEntry entry;
    entry.name = "Gardora";
    entry.command = {"/opt/a\\b"};
    entry.working_folder = "/opt/a\\b/";
    std::string text = desktop_entry_text(entry);
    EXPECT_NE(text.find("\nExec=\"/opt/a\\\\\\\\b\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPath=/opt/a\\\\b/\n"), std::string::npos) << text;
}

bool validates(const std::string &path, std::string *output)
{
    const char *argv[] = {"desktop-file-validate", path.c_str(), nullptr};
    gchar *out = nullptr;
    gchar *err = nullptr;
    int status = -1;
    bool ran = g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                            nullptr, nullptr, &out, &err, &status, nullptr);
    *output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return ran && g_spawn_check_wait_status(status, nullptr) &&
           output->find("error") == std::string::npos;
}

TEST(DesktopEntrySave, ProgramAndWebLinkEntriesValidateAndOnlyTheDesktopOneIsExecutable)
{
    char *made = g_dir_make_tmp("shortcut-XXXXXX", nullptr);
    std::string folder = made;
    g_free(made);

    ShortcutEntry program;
    program.name = "Gardora";
    program.comment = "Гардора служит для расчёта благоприятных дней";
    program.command = {"/opt/My Apps/Gardora/bin/Gardora"};
    program.working_folder = "/opt/My Apps/Gardora/";
    program.icon = "/opt/My Apps/Gardora/share/icons/hicolor/48x48/apps/gardora.png";
    program.categories = "Science;Astronomy;";
    program.localized_names["ru"] = "Гардора";
    program.localized_comments["en"] = "Gardora serves for calculation of favorable days";
    ShortcutEntry link;
    link.name = "Gardora Home Page";
    link.comment = "Gardora 1.0 Home page";
    link.url = "https://www.gardora.example/gardora";
    link.icon = program.icon;

    std::string program_path = folder + "/Gardora.desktop";
    std::string link_path = folder + "/Gardora Home Page.desktop";
    ASSERT_TRUE(desktop_entry_save(program_path, program, true));
    ASSERT_TRUE(desktop_entry_save(link_path, link, false));
    std::string output;
    EXPECT_TRUE(validates(program_path, &output)) << output;
    EXPECT_TRUE(validates(link_path, &output)) << output;
    // A desktop in Russian reads the Russian name, one in English the English description.
    GKeyFile *file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, program_path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS,
                                          nullptr));
    const struct {
        const char *key;
        const char *locale;
        const char *text;
    } localized[] = {
        {"Name", "ru_RU.UTF-8", "Гардора"},
        {"Name", "en_US.UTF-8", "Gardora"},
        {"Comment", "en_GB.UTF-8", "Gardora serves for calculation of favorable days"},
        {"Comment", "de_DE.UTF-8", "Гардора служит для расчёта благоприятных дней"},
    };
    for (const auto &l : localized) {
        gchar *text = g_key_file_get_locale_string(file, "Desktop Entry", l.key, l.locale, nullptr);
        EXPECT_STREQ(text, l.text) << l.key << " " << l.locale;
        g_free(text);
    }
    gchar *categories = g_key_file_get_string(file, "Desktop Entry", "Categories", nullptr);
    EXPECT_STREQ(categories, "Science;Astronomy;");
    g_free(categories);
    g_key_file_free(file);
    struct stat info;
    ASSERT_EQ(stat(program_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(stat(link_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u);

    EXPECT_FALSE(desktop_entry_save(folder + "/missing/Gardora.desktop", program, true));
    g_unlink(program_path.c_str());
    g_unlink(link_path.c_str());
    g_rmdir(folder.c_str());
}

} // namespace
