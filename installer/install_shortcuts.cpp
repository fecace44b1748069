#include <errno.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "app/shell/web_addresses.h"
#include "install_log/install_log.h"
#include "installer/install_steps.h"
#include "installer/shortcut.h"
#include "platform/desktop_folders.h"
#include "gardora_version.h"

namespace install_steps
{

namespace
{

const char VERSION_TEXT[] = GARDORA_VERSION;
const char PROGRAM_DESCRIPTION[] =
    "Gardora serves for calculation of favorable days for many garden activities";
const char UNINSTALL_NAME[] = "Uninstall Gardora";
const char UNINSTALL_DESCRIPTION[] = "Removes Gardora from this computer";
// The menus' place for the entries: the Moon's phases and signs are astronomy, an additional
// category that needs Education or Science beside it; one main category only, so that menus
// show each entry once.
const char MENU_CATEGORIES[] = "Science;Astronomy;";
// Where the installed tree keeps the icons of the "hicolor" theme.
const char TREE_THEME_ICONS[] = "share/icons/hicolor/";

std::string format_with_version(const std::string &format)
{
    // The looked-up text is a format with one "%s" for the version; nothing else is expanded.
    size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + VERSION_TEXT + format.substr(at + 2);
}

// An entry's Comment: the description in the wizard's language, and with it the English and
// Russian ones for desktops in those languages. english is a format with the version's "%s".
void describe(InstallWork *work, ShortcutEntry *entry, const char *english)
{
    entry->comment = format_with_version(looked_up(work, english));
    entry->localized_comments.clear();
    if (entry->comment != format_with_version(english))
        entry->localized_comments["en"] = format_with_version(english);
    if (work->choices.russian) {
        std::string russian = work->choices.russian(english);
        if (russian != english)
            entry->localized_comments["ru"] = format_with_version(russian);
    }
}

ShortcutEntry program_shortcut(InstallWork *work, const std::string &name)
{
    ShortcutEntry entry;
    entry.name = name;
    describe(work, &entry, PROGRAM_DESCRIPTION);
    entry.command = {work->folder + "bin/Gardora"};
    entry.working_folder = work->folder;
    entry.icon = work->icon.empty() ? work->folder + TREE_THEME_ICONS + "48x48/apps/gardora.png"
                                    : work->icon;
    entry.categories = MENU_CATEGORIES;
    return entry;
}

// Saves one shortcut (setting an earlier one aside) and logs it; a failure is noted as step.
bool make_shortcut(InstallWork *work, const std::string &path, const ShortcutEntry &entry,
                   bool executable, const char *step = STEP_MENU_ENTRY)
{
    if (exists(path) && !set_aside(work, path)) {
        failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, step, path, errno);
        return false;
    }
    PlacedPath placed{PlacedPath::placed_file, path, ""};
    if (!journal_note(work, placed)) {
        failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, run_journal_path(work->folder),
               errno);
        return false;
    }
    std::string problem;
    if (!desktop_entry_save(path, entry, executable, &problem)) {
        g_unlink(path.c_str());
        failed_because(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, step, path, problem);
        return false;
    }
    work->placed.push_back(placed);
    if (!install_log_append(work->log_path, path)) {
        failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        return false;
    }
    return true;
}

// Makes folder with its missing parents as make_folders does, and logs those it made at or below
// top, outermost first, so that the uninstaller takes them again once they are empty. False when
// it is no folder afterwards or the log could not take a line.
bool make_logged_folders(InstallWork *work, const std::string &folder, const std::string &top)
{
    size_t before = work->placed.size();
    bool made = make_folders(work, folder) == 0;
    for (size_t i = before; i < work->placed.size(); ++i) {
        const std::string &path = work->placed[i].path;
        if (work->placed[i].kind == PlacedPath::made_folder &&
            (path == top || g_str_has_prefix(path.c_str(), (top + "/").c_str())) &&
            !install_log_append(work->log_path, path))
            return false;
    }
    return made;
}

// Whether path is a symbolic link to something in the installation folder D.
bool link_into(const std::string &path, const std::string &folder)
{
    gchar *target = g_file_read_link(path.c_str(), nullptr);
    bool into = target && g_str_has_prefix(target, folder.c_str());
    g_free(target);
    return into;
}

// Puts the commands on the search path as symbolic links into the installation. Another
// program's file in a link's place (anything but a link into D) is never replaced: that command

// Whether the system's menu has the Debian package's entry: applications/gardora.desktop in
// one of the system data folders ($XDG_DATA_DIRS, else /usr/local/share and /usr/share).
bool packaged_menu_entry_exists()
{
    const char *dirs = g_getenv("XDG_DATA_DIRS");
    gchar **folders = g_strsplit(dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/", ":", -1);
    bool found = false;
    for (gchar **folder = folders; *folder && !found; ++folder) {
        if (!**folder)
            continue;
        std::string entry = with_trailing_slash(*folder) + "applications/gardora.desktop";
        found = g_file_test(entry.c_str(), G_FILE_TEST_IS_REGULAR);
    }
    g_strfreev(folders);
    return found;
}

} // namespace

int make_shortcuts(InstallWork *work)
{
    const InstallChoices &choices = work->choices;
    const char *desktop_name = choices.all_users ? "Common Desktop" : "Desktop";
    const char *programs_name = choices.all_users ? "Common Programs" : "Programs";
    std::string desktop;
    if (choices.desktop_icon && read_shell_folder(desktop_name, &desktop)) {
        // A Linux desktop folder, unlike the system's own, may not have been made yet: when this
        // run makes it, the log has it, so that the uninstaller takes it again once empty.
        desktop = without_trailing_slash(desktop);
        if (!make_logged_folders(work, desktop, desktop) &&
            g_file_test(desktop.c_str(), G_FILE_TEST_IS_DIR))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        if (!make_shortcut(work, with_trailing_slash(desktop) + "Gardora.desktop",
                           program_shortcut(work, "Gardora"), true, STEP_DESKTOP_ICON))
            return INSTALL_WORK_SHORTCUT_NOT_SAVED;
    } else if (choices.desktop_icon && !choices.all_users) {
        return failed(work, INSTALL_WORK_NO_DESKTOP_FOLDER, STEP_NO_DESKTOP, "", 0);
    }
    // For all users there may be no desktop at all: Linux has none shared by all users, and
    // root's own is nobody else's. The icon is then left out.
    if (choices.start_menu_folder) {
        std::string programs;
        if (!read_shell_folder(programs_name, &programs))
            return failed(work, INSTALL_WORK_NO_PROGRAMS_FOLDER, STEP_NO_PROGRAMS, "", 0);
        std::string menu_folder = with_trailing_slash(programs) + choices.start_menu_name;
        // Every folder this run makes for the entries is logged, the applications folder and a
        // nested menu folder's parents too; a folder that was there is not this run's.
        if (!make_logged_folders(work, menu_folder, without_trailing_slash(programs))) {
            if (!g_file_test(menu_folder.c_str(), G_FILE_TEST_IS_DIR))
                return failed(work, INSTALL_WORK_START_MENU_NOT_CREATED, STEP_CREATE_FOLDER,
                              menu_folder, errno);
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        }

        menu_folder = with_trailing_slash(menu_folder);

        // With the Debian package installed the menu already starts a Gardora: a second entry of
        // the same name would only confuse. The other entries (help, home page, uninstaller) are
        // this installation's own and stay.
        if (!packaged_menu_entry_exists() &&
            !make_shortcut(work, menu_folder + "Gardora.desktop", program_shortcut(work, "Gardora"),
                           false))
            return INSTALL_WORK_SHORTCUT_NOT_SAVED;

        ShortcutEntry help = program_shortcut(work, "Gardora Help");
        describe(work, &help, "Gardora %s Help");
        help.command = {work->folder + "bin/hh",
                        work->folder +
                            (choices.russian_help ? "bin/Gardora_ru.chm" : "bin/Gardora.chm")};
        if (!make_shortcut(work, menu_folder + "Gardora Help.desktop", help, false))
            return INSTALL_WORK_SHORTCUT_NOT_SAVED;

        // Menus leave out web links (Type=Link): the page is opened by a program entry.
        ShortcutEntry home = program_shortcut(work, "Gardora Home Page");
        describe(work, &home, "Gardora %s Home page");
        home.command = {"xdg-open", GARDORA_SITE_INTERNATIONAL HOME_PAGE_PATH};
        if (!make_shortcut(work, menu_folder + "Gardora Home Page.desktop", home, false))
            return INSTALL_WORK_SHORTCUT_NOT_SAVED;

        ShortcutEntry uninstall = program_shortcut(work, UNINSTALL_NAME);
        if (choices.russian)
            uninstall.localized_names["ru"] = choices.russian(UNINSTALL_NAME);
        uninstall.comment = UNINSTALL_DESCRIPTION;
        uninstall.localized_comments.clear();
        if (choices.russian)
            uninstall.localized_comments["ru"] = choices.russian(UNINSTALL_DESCRIPTION);
        uninstall.command = {work->folder + "uninstall"};
        if (!make_shortcut(work, menu_folder + UNINSTALL_NAME + ".desktop", uninstall, false))
            return INSTALL_WORK_SHORTCUT_NOT_SAVED;
    }
    return INSTALL_WORK_INSTALLED;
}

// Copies the installed tree's theme icons into the icon theme, so that the entries name the
// icon and each desktop takes the size it needs.
int install_theme_icons(InstallWork *work)
{
    std::string base = icon_theme_base(work->choices.all_users);
    std::string theme = base + "/hicolor/";
    bool placed = false;
    for (const std::string &line : list_lines(work)) {
        if (!g_str_has_prefix(line.c_str(), TREE_THEME_ICONS))
            continue;
        std::string installed = work->folder + line;
        if (!g_file_test(installed.c_str(), G_FILE_TEST_IS_REGULAR) ||
            g_file_test(installed.c_str(), G_FILE_TEST_IS_SYMLINK))
            continue;
        std::string path = theme + line.substr(sizeof TREE_THEME_ICONS - 1);
        gchar *folder = g_path_get_dirname(path.c_str());
        std::string icon_folder = folder;
        g_free(folder);
        if (!make_logged_folders(work, icon_folder, base))
            return failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, STEP_CREATE_FOLDER, icon_folder,
                          errno);
        gchar *data = nullptr;
        gsize size = 0;
        if (!g_file_get_contents(installed.c_str(), &data, &size, nullptr))
            return failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, STEP_READ_FILE, installed, errno);
        bool copied = place_copy(work, path, data, size);
        int error = errno;
        g_free(data);
        if (!copied)
            return failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, STEP_WRITE_FILE, path, error);
        if (!install_log_append(work->log_path, path))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        placed = true;
    }
    if (placed)
        work->icon = PROGRAM_ICON_NAME;
    return INSTALL_WORK_INSTALLED;
}

// is left out. Without a folder for the links (a file in its place) they are all left out.
int make_command_links(InstallWork *work)
{
    std::string folder = command_link_folder(work->choices.all_users);
    if (!make_logged_folders(work, folder, folder)) {
        if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) // made, but the log could not take it
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        work->skipped_links.push_back(folder);
        return INSTALL_WORK_INSTALLED;
    }
    for (const CommandLink &link : COMMAND_LINKS) {
        std::string target = work->folder + link.program;
        std::string path = folder + "/" + link.name;
        if (!exists(target))
            continue;
        if (exists(path)) {
            if (!link_into(path, work->folder)) {
                work->skipped_links.push_back(path);
                continue;
            }
            if (!set_aside(work, path))
                return failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, STEP_COMMAND_LINK, path,
                              errno);
        }
        PlacedPath placed{PlacedPath::placed_file, path, ""};
        if (!journal_note(work, placed))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE,
                          run_journal_path(work->folder), errno);
        if (symlink(target.c_str(), path.c_str()) != 0)
            return failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, STEP_COMMAND_LINK, path, errno);
        work->placed.push_back(placed);
        if (!install_log_append(work->log_path, path))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
    }
    return INSTALL_WORK_INSTALLED;
}

} // namespace install_steps
