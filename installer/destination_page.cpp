// The Destination page: the installation folder, its free space and the room the installation
// needs, checked on Next.
#include "installer/pages.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>

#include "installer/dialog_units.h"
#include "installer/install_work.h"
#include "installer/page_layout.h"
#include "installer/texts.h"
#include "platform/registry.h"

static void on_folder_1024_changed(GtkEditable *entry, Wizard *wizard);
static void on_by_default_1008_clicked(GtkButton *button, Wizard *wizard);
static void on_browse_1021_clicked(GtkButton *button, Wizard *wizard);

const guint64 MEBIBYTES_10 = 10485760ull;
const guint64 GIBIBYTES_10 = 10737418240ull;
// The requirement the page states when the payload does not tell its own.
const int REQUIRED_MEBIBYTES = 10;

// One "%s" each for the mount point, the room needed and the free room, in that order.
const char NOT_ENOUGH_ROOM[] =
    "There is not enough free space on the disk %s to install Gardora: Setup needs %s, and %s "
    "are free. Please choose another folder or free some space.";

std::string default_destination_folder()
{
    std::string folder;
    if (!registry_read_value(RegistryRoot::local_machine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                             &folder))
        folder = "/";
    // A backslash is a file-name character here, not a separator.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "Gardora";
}

const char *destination_folder_problem(const std::string &text, std::string *folder)
{
    gchar *trimmed = g_strstrip(g_strdup(text.c_str()));
    std::string path = trimmed;
    g_free(trimmed);
    if (path.empty())
        return "Please enter the folder to install Gardora in.";
    if (path.find_first_of("\n\r") != std::string::npos)
        return "The folder name must not contain a line break.";
    if (path == "~" || g_str_has_prefix(path.c_str(), "~/"))
        path = std::string(g_get_home_dir()) + path.substr(1);
    if (!g_path_is_absolute(path.c_str()))
        return "The folder must be a full path that begins with / or ~/.";
    *folder = path;
    return nullptr;
}

// Folders that belong to the system: installing into one would mix Gardora's files with the
// system's (and the uninstaller would have to tell them apart).
static const char *const SYSTEM_FOLDERS[] = {
    "/",
    "/bin",
    "/boot",
    "/dev",
    "/etc",
    "/home",
    "/lib",
    "/lib32",
    "/lib64",
    "/libx32",
    "/media",
    "/mnt",
    "/opt",
    "/proc",
    "/root",
    "/run",
    "/sbin",
    "/srv",
    "/sys",
    "/tmp",
    "/usr",
    "/usr/bin",
    "/usr/games",
    "/usr/include",
    "/usr/lib",
    "/usr/lib32",
    "/usr/lib64",
    "/usr/libexec",
    "/usr/local",
    "/usr/local/bin",
    "/usr/local/etc",
    "/usr/local/games",
    "/usr/local/include",
    "/usr/local/lib",
    "/usr/local/sbin",
    "/usr/local/share",
    "/usr/local/src",
    "/usr/sbin",
    "/usr/share",
    "/usr/src",
    "/var",
    "/var/lib",
    "/var/local",
    "/var/opt",
    "/var/tmp",
};

// The folder as a plain absolute path: no "." parts, no doubled or trailing "/", and the part
// that exists resolved through its links, so that "/usr/./" or a link to /usr is /usr.
static std::string plain_folder(const std::string &folder)
{
    std::string path;
    gchar **parts = g_strsplit(folder.c_str(), "/", -1);
    for (gchar **part = parts; *part; ++part) {
        if (!**part || g_str_equal(*part, "."))
            continue;
        if (g_str_equal(*part, "..")) {
            size_t slash = path.rfind('/');
            path = slash == std::string::npos ? "" : path.substr(0, slash);
            continue;
        }
        path += std::string("/") + *part;
    }
    g_strfreev(parts);
    if (path.empty())
        path = "/";
    char *resolved = realpath(path.c_str(), NULL);
    if (resolved) {
        path = resolved;
        free(resolved);
    }
    return path;
}

const char *destination_ownership_problem(const std::string &folder, std::string *proposal)
{
    std::string path = plain_folder(folder);
    *proposal = (path == "/" ? "" : path) + "/Gardora";
    if (path == plain_folder(g_get_home_dir()))
        return "The folder %s is your home folder: Setup does not install Gardora there. The "
               "field now proposes %s; click Next to install there.";
    for (const char *system : SYSTEM_FOLDERS)
        if (path == system || path == plain_folder(system))
            return "The folder %s is the root folder or a system folder: Setup does not install "
                   "Gardora there. The field now proposes %s; click Next to install there.";
    std::string with_slash = path == "/" ? path : path + "/";
    if (!install_folder_is_empty(with_slash) && !install_folder_is_gardoras(with_slash))
        return "The folder %s already holds files that are not an earlier installation of "
               "Gardora, and Setup does not mix Gardora's files with them. The field now proposes "
               "%s; click Next to install there.";
    return nullptr;
}

const char *start_menu_name_problem(const std::string &name)
{
    const char *refusal = "The Start Menu folder name must be a folder name inside the menu: "
                          "not empty, not beginning with /, without . or .. and without a line "
                          "break.";
    if (name.empty() || name[0] == '/' || name.find_first_of("\n\r") != std::string::npos)
        return refusal;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        // A trailing "/" is allowed, as the folder's line in the log keeps it.
        if ((part.empty() && slash != name.size()) || part == "." || part == "..")
            return refusal;
        start = slash + 1;
    }
    return nullptr;
}

// The mount point of the file system that holds the existing folder: the last folder upward
// on the same device.
static std::string mount_point_of(const std::string &folder)
{
    char *resolved = realpath(folder.c_str(), NULL);
    std::string path = resolved ? resolved : folder;
    free(resolved);
    struct stat here;
    if (stat(path.c_str(), &here) != 0)
        return path;
    while (path != "/") {
        char *parent = g_path_get_dirname(path.c_str());
        struct stat above;
        bool same_device = stat(parent, &above) == 0 && above.st_dev == here.st_dev;
        if (!same_device) {
            g_free(parent);
            break;
        }
        path = parent;
        g_free(parent);
    }
    return path;
}

bool disk_free_space(const char *path, guint64 *free_bytes, std::string *mount_point)
{
    if (!path || !g_path_is_absolute(path))
        return false;
    std::string folder = path;
    while (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        char *parent = g_path_get_dirname(folder.c_str());
        folder = parent;
        g_free(parent);
    }
    struct statvfs disk;
    if (statvfs(folder.c_str(), &disk) != 0)
        return false;
    // The blocks a user may fill: those kept for root are not counted.
    *free_bytes = (guint64)disk.f_bavail * (guint64)disk.f_frsize;
    *mount_point = mount_point_of(folder);
    return true;
}

// "12.34 Gb": the amount in the unit that suits it, in the active language (whose locale gives
// the decimal separator).
static std::string amount_text(guint64 bytes)
{
    const char *unit = "Gb";
    double value = bytes / 1073741824.0;
    if (bytes < MEBIBYTES_10) {
        unit = "Kb";
        value = bytes / 1024.0;
    } else if (bytes < GIBIBYTES_10) {
        unit = "Mb";
        value = bytes / 1048576.0;
    }
    char *text = g_strdup_printf("%.2f %s", value, text_lookup(unit));
    std::string result = text;
    g_free(text);
    return result;
}

std::string free_space_line(const std::string &mount_point, guint64 free_bytes)
{
    // The mount point stands where a drive letter and colon would.
    char *line = g_strdup_printf("%s %s %s.", text_lookup("Free space on a disk "),
                                 mount_point.c_str(), amount_text(free_bytes).c_str());
    std::string result = line;
    g_free(line);
    return result;
}

std::string requirement_line(guint64 required_bytes)
{
    // Whole mebibytes, rounded up, so that the figure shown is never below the need.
    int mebibytes = required_bytes ? int((required_bytes + 1048575) / 1048576) : REQUIRED_MEBIBYTES;
    char *line = g_strdup_printf("%s %d %s.", text_lookup("Requirements to install program:"),
                                 mebibytes, text_lookup("Mb"));
    std::string result = line;
    g_free(line);
    return result;
}

std::string destination_room_problem(Wizard *wizard, const std::string &folder)
{
    DestinationPage &p = wizard->destination;
    guint64 free_bytes = 0;
    std::string mount_point;
    // A disk that cannot be asked is not refused: the work itself fails cleanly if it fills.
    if (p.required_bytes == 0 || !p.free_space_query(folder.c_str(), &free_bytes, &mount_point) ||
        free_bytes >= p.required_bytes)
        return "";
    char *text =
        g_strdup_printf(text_lookup(NOT_ENOUGH_ROOM), mount_point.c_str(),
                        amount_text(p.required_bytes).c_str(), amount_text(free_bytes).c_str());
    std::string result = text;
    g_free(text);
    return result;
}

bool destination_refresh_free_space(Wizard *wizard, const char *path)
{
    DestinationPage &p = wizard->destination;
    if (!path)
        path = p.default_folder.empty() ? NULL : p.default_folder.c_str();
    if (!path)
        return false;
    guint64 free_bytes = 0;
    std::string mount_point;
    if (!p.free_space_query(path, &free_bytes, &mount_point))
        return false;
    gtk_label_set_text(GTK_LABEL(p.free_space_1012),
                       free_space_line(mount_point, free_bytes).c_str());
    gtk_label_set_text(GTK_LABEL(p.requirement_1013), requirement_line(p.required_bytes).c_str());
    return true;
}

void destination_page_build(Wizard *wizard)
{
    DestinationPage &p = wizard->destination;
    p.page = new_page_fixed();
    p.intro_1022 = new_static_text(p.page, 0, 1, 305, 8);
    p.folder_1024 = gtk_entry_new();
    page_place(p.page, p.folder_1024, 0, 13, 258, 14, PageFit::fixed);
    p.browse_1021 = gtk_button_new_with_label("");
    page_place(p.page, p.browse_1021, 264, 13, 56, 14, PageFit::fixed);
    p.by_default_1008 = gtk_button_new_with_label("");
    page_place(p.page, p.by_default_1008, 264, 32, 56, 14, PageFit::fixed);
    p.hints_1010 = new_static_text(p.page, 0, 34, 258, 66);
    p.free_space_1012 = new_static_text(p.page, 2, 111, 311, 8);
    p.requirement_1013 = new_static_text(p.page, 2, 126, 316, 8);

    p.default_folder = default_destination_folder();
    gtk_entry_set_text(GTK_ENTRY(p.folder_1024), p.default_folder.c_str());
    if (!destination_refresh_free_space(wizard, NULL)) {
        char *line = g_strdup_printf("0 %s.", text_lookup("Kb"));
        gtk_label_set_text(GTK_LABEL(p.free_space_1012), line);
        g_free(line);
    }
    g_signal_connect(p.folder_1024, "changed", G_CALLBACK(on_folder_1024_changed), wizard);
    g_signal_connect(p.by_default_1008, "clicked", G_CALLBACK(on_by_default_1008_clicked), wizard);
    g_signal_connect(p.browse_1021, "clicked", G_CALLBACK(on_browse_1021_clicked), wizard);
}

static void on_folder_1024_changed(GtkEditable *entry, Wizard *wizard)
{
    std::string path = gtk_entry_get_text(GTK_ENTRY(entry));
    destination_refresh_free_space(wizard, path.c_str());
}

static void on_by_default_1008_clicked(GtkButton *, Wizard *wizard)
{
    gtk_entry_set_text(GTK_ENTRY(wizard->destination.folder_1024),
                       wizard->destination.default_folder.c_str());
}

// The folder the browser opens at: the one in the field, or the nearest existing folder above
// it (the default folder's when the field holds no usable path).
static std::string browser_start_folder(Wizard *wizard)
{
    std::string folder;
    if (destination_folder_problem(wizard_destination(wizard), &folder))
        folder = wizard->destination.default_folder;
    while (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        char *parent = g_path_get_dirname(folder.c_str());
        bool top = folder == parent;
        folder = parent;
        g_free(parent);
        if (top)
            break;
    }
    return folder;
}

std::string browsed_destination(const std::string &chosen, const std::string &default_folder)
{
    // The program's own folder name, as the default folder ends in it.
    char *own = g_path_get_basename(default_folder.c_str());
    char *name = g_path_get_basename(chosen.c_str());
    std::string folder = chosen;
    if (strcmp(own, name) != 0) {
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        folder += own;
    }
    g_free(name);
    g_free(own);
    return folder;
}

static void on_browse_1021_clicked(GtkButton *, Wizard *wizard)
{
    DestinationPage &p = wizard->destination;
    GtkWidget *browser = gtk_file_chooser_dialog_new(
        text_lookup("Select directory for installing"), GTK_WINDOW(wizard->frame),
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OK,
        GTK_RESPONSE_ACCEPT, NULL);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(browser), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(browser),
                                        browser_start_folder(wizard).c_str());
    p.folder_browser = browser;
    if (gtk_dialog_run(GTK_DIALOG(browser)) == GTK_RESPONSE_ACCEPT) {
        char *folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(browser));
        // A folder chosen to install into gets a folder of the program's own inside it.
        if (folder)
            gtk_entry_set_text(GTK_ENTRY(p.folder_1024),
                               browsed_destination(folder, p.default_folder).c_str());
        g_free(folder);
    }
    p.folder_browser = NULL;
    gtk_widget_destroy(browser);
}
