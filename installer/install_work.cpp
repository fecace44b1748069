#include "installer/install_work.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "app/shell/web_addresses.h"
#include "install_log/install_log.h"
#include "installer/shortcut.h"
#include "platform/desktop_folders.h"
#include "platform/registry.h"

extern char **environ;

namespace
{

const char VERSION_TEXT[] = "1.0";
const char SHELL_FOLDERS_KEY[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char UNINSTALL_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char APP_PATHS_KEY[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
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
// Payload files are written in pieces so that a Cancel is noticed between them.
const gsize WRITE_CHUNK_BYTES = 256 * 1024;

std::string with_trailing_slash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

bool exists(const std::string &path)
{
    struct stat info;
    return g_lstat(path.c_str(), &info) == 0;
}

std::string format_with_version(const std::string &format)
{
    // The looked-up text is a format with one "%s" for the version; nothing else is expanded.
    size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + VERSION_TEXT + format.substr(at + 2);
}

} // namespace

InstallPayload::InstallPayload(GBytes *extractor_bytes, GBytes *archive_bytes, GBytes *list_bytes)
    : extractor(extractor_bytes ? g_bytes_ref(extractor_bytes) : nullptr),
      archive(archive_bytes ? g_bytes_ref(archive_bytes) : nullptr),
      list(list_bytes ? g_bytes_ref(list_bytes) : nullptr)
{
}

InstallPayload::InstallPayload(const InstallPayload &other)
    : InstallPayload(other.extractor, other.archive, other.list)
{
    unpacked_bytes = other.unpacked_bytes;
}

InstallPayload &InstallPayload::operator=(const InstallPayload &other)
{
    if (this != &other) {
        InstallPayload copy(other);
        std::swap(extractor, copy.extractor);
        std::swap(archive, copy.archive);
        std::swap(list, copy.list);
        unpacked_bytes = other.unpacked_bytes;
    }
    return *this;
}

InstallPayload::~InstallPayload()
{
    for (GBytes *bytes : {extractor, archive, list})
        if (bytes)
            g_bytes_unref(bytes);
}

guint64 install_payload_peak_bytes(const InstallPayload &payload)
{
    if (payload.unpacked_bytes == 0)
        return 0;
    // The staging folder the tree is unpacked into takes a block of its own, and the lines the
    // work appends to the log (its own name, D, the shortcuts) may take one more.
    guint64 bytes = payload.unpacked_bytes + 2 * INSTALL_BLOCK_BYTES;
    for (GBytes *file : {payload.extractor, payload.archive, payload.list}) {
        guint64 size = file ? g_bytes_get_size(file) : 0;
        bytes += (size + INSTALL_BLOCK_BYTES - 1) / INSTALL_BLOCK_BYTES * INSTALL_BLOCK_BYTES;
    }
    return bytes;
}

std::string install_folder_from_text(const std::string &text)
{
    std::string folder = text;
    if (!g_path_is_absolute(folder.c_str())) {
        gchar *current = g_get_current_dir();
        folder = with_trailing_slash(current) + folder;
        g_free(current);
    }
    return with_trailing_slash(folder);
}

bool create_folder_with_parents(const std::string &folder)
{
    g_mkdir_with_parents(folder.c_str(), 0755);
    return g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR);
}

bool read_shell_folder(const std::string &name, std::string *path)
{
    RegistryRoot root = g_str_has_prefix(name.c_str(), "Common ") ? RegistryRoot::local_machine
                                                                  : RegistryRoot::current_user;
    if (registry_read_value(root, SHELL_FOLDERS_KEY, name, path))
        return true;
    *path = "/";
    return false;
}

bool register_program(const std::string &install_folder)
{
    const std::string product_key = std::string(UNINSTALL_KEY) + "\\Gardora";
    if (!registry_create_key(RegistryRoot::local_machine, product_key))
        return false;
    const std::pair<const char *, std::string> uninstall_values[] = {
        {"DisplayName", std::string("Gardora ") + VERSION_TEXT},
        {"DisplayIcon", install_folder + "bin/Gardora"},
        {"UninstallString", install_folder + "uninstall"},
        {"DisplayVersion", VERSION_TEXT},
        {"Publisher", "Corvane (c)"},
        {"URLInfoAbout", GARDORA_SITE_INTERNATIONAL},
        {"URLUpdateInfo", GARDORA_SITE_INTERNATIONAL PROGRAMS_PAGE_PATH},
        {"HelpLink", GARDORA_SITE_INTERNATIONAL HOME_PAGE_PATH},
    };
    // Without its uninstall entry the program could not be removed: every value must be written.
    for (const auto &value : uninstall_values)
        if (!registry_write_value(RegistryRoot::local_machine, product_key, value.first,
                                  value.second))
            return false;

    const std::string path_key = std::string(APP_PATHS_KEY) + "\\Gardora.exe";
    return registry_create_key(RegistryRoot::local_machine, path_key) &&
           registry_write_value(RegistryRoot::local_machine, path_key, "",
                                install_folder + "bin/Gardora") &&
           registry_write_value(RegistryRoot::local_machine, path_key, "Path",
                                install_folder + "bin");
}

void unregister_program()
{
    registry_delete_key(RegistryRoot::local_machine, std::string(UNINSTALL_KEY) + "\\Gardora");
    registry_delete_key(RegistryRoot::local_machine, std::string(APP_PATHS_KEY) + "\\Gardora.exe");
}

// State shared by the main thread, the worker and window operations still queued for the main
// thread; the queued ones keep it alive.
struct InstallShared {
    GMutex mutex;
    GCond changed;
    bool stop = false;
    pid_t extractor_pid = 0; // the extractor's process and group while it runs
    InstallWindow window;

    InstallShared()
    {
        g_mutex_init(&mutex);
        g_cond_init(&changed);
    }
    ~InstallShared()
    {
        g_cond_clear(&changed);
        g_mutex_clear(&mutex);
    }
};

// One thing this run put in place, so that a rollback undoes exactly that and no more.
struct PlacedPath {
    enum Kind { made_folder, placed_file, set_aside } kind;
    std::string path;
    std::string aside; // set_aside: where the earlier file waits until the end
};

// A registry value as it was before the work wrote its own.
struct EarlierValue {
    std::string key;
    std::string name;
    bool existed = false;
    std::string data;
};

struct InstallWork {
    std::shared_ptr<InstallShared> shared;
    InstallPayload payload;
    GThread *worker = nullptr;
    InstallChoices choices;
    bool pauses = true;
    int progress = 0;           // the position last shown, 0..100; it only ever rises
    std::string folder;         // D
    bool folder_existed = true; // written by the worker before it writes anything into D
    bool registered = false;    // the worker has written the registry entries
    std::string extractor_path; // E
    std::string archive_path;   // A
    std::string log_path;       // L
    std::string staging;        // the fresh folder in D the extractor unpacks into
    bool folder_logged = false; // D's own line is in the log
    int lock_fd = -1;           // the destination's lock while this run holds it
    std::vector<PlacedPath> placed;
    std::string icon;                       // the entries' Icon: the theme name once installed
    std::vector<std::string> skipped_links; // command links left out: another's file is there
    bool keys_existed[2] = {false, false};
    std::vector<EarlierValue> earlier_values;
    std::string failure; // what a failed run could not do, and why
};

namespace
{

struct MainCall {
    std::shared_ptr<InstallShared> shared;
    std::function<void()> operation;
    bool done = false;
};

gboolean run_main_call(gpointer data)
{
    MainCall &call = **static_cast<std::shared_ptr<MainCall> *>(data);
    InstallShared &shared = *call.shared;
    // Cancel also runs on the main thread, so once it has set the flag no operation follows.
    g_mutex_lock(&shared.mutex);
    bool stopped = shared.stop;
    g_mutex_unlock(&shared.mutex);
    if (!stopped)
        call.operation();
    g_mutex_lock(&shared.mutex);
    call.done = true;
    g_cond_broadcast(&shared.changed);
    g_mutex_unlock(&shared.mutex);
    return G_SOURCE_REMOVE;
}

void free_main_call(gpointer data)
{
    delete static_cast<std::shared_ptr<MainCall> *>(data);
}

// Runs a window operation on the main thread and waits until it ran. A Cancel ends the wait at
// once: the main thread, joining the worker, cannot run the operation any more.
bool on_main_thread(InstallWork *work, std::function<void()> operation)
{
    InstallShared &shared = *work->shared;
    auto call = std::make_shared<MainCall>();
    call->shared = work->shared;
    call->operation = std::move(operation);
    g_mutex_lock(&shared.mutex);
    bool stopped = shared.stop;
    g_mutex_unlock(&shared.mutex);
    if (stopped)
        return false;
    // Always queued: invoking on the default context would run the operation right here
    // whenever the main thread happens not to hold the context.
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_main_call, new std::shared_ptr<MainCall>(call),
                          free_main_call);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    g_mutex_lock(&shared.mutex);
    while (!call->done && !shared.stop)
        g_cond_wait(&shared.changed, &shared.mutex);
    bool done = call->done;
    g_mutex_unlock(&shared.mutex);
    return done;
}

bool stopping(InstallWork *work)
{
    g_mutex_lock(&work->shared->mutex);
    bool stop = work->shared->stop;
    g_mutex_unlock(&work->shared->mutex);
    return stop;
}

// Waits duration_ms unless a Cancel comes first; false after a Cancel.
bool wait_unless_stopped(InstallWork *work, int duration_ms)
{
    InstallShared &shared = *work->shared;
    gint64 end = g_get_monotonic_time() + gint64(duration_ms) * G_TIME_SPAN_MILLISECOND;
    g_mutex_lock(&shared.mutex);
    while (!shared.stop && g_cond_wait_until(&shared.changed, &shared.mutex, end)) {
    }
    bool stop = shared.stop;
    g_mutex_unlock(&shared.mutex);
    return !stop;
}

// The pauses that let the user read the status line; none in a run without pauses.
bool pause_ms(InstallWork *work, int duration_ms)
{
    if (!work->pauses)
        return !stopping(work);
    return wait_unless_stopped(work, duration_ms);
}

void set_status(InstallWork *work, const char *english)
{
    InstallWindow &window = work->shared->window;
    if (window.set_status)
        on_main_thread(work, [&window, english] { window.set_status(english); });
}

// Where the steps stand on the progress bar: each step moves the bar through its own band, by
// the bytes or entries it has done. 100 is shown only once the whole work is done.
const int PROGRESS_WRITTEN = 20;   // the extractor, the archive and the log written into D
const int PROGRESS_UNPACKED = 90;  // the tree unpacked (by its bytes)
const int PROGRESS_PLACED = 95;    // the tree moved into D (by its entries)
const int PROGRESS_SHORTCUTS = 97; // the shortcuts made
const int PROGRESS_LAST_STEP = 99; // registered, the temporary files deleted

// Shows done of total of the band from..to; the bar never moves back.
void show_progress(InstallWork *work, int from, int to, guint64 done, guint64 total)
{
    int percent = to;
    if (total > 0 && done < total)
        percent = from + int((to - from) * (long double)done / total);
    if (percent <= work->progress)
        return;
    work->progress = percent;
    InstallWindow &window = work->shared->window;
    if (window.set_progress)
        on_main_thread(work, [&window, percent] { window.set_progress(percent); });
}

// The room the files below folder take, counted as the payload's unpacked figure counts it:
// every file's size in whole blocks and a block for every folder.
guint64 room_below(const std::string &folder)
{
    guint64 bytes = 0;
    GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return 0;
    while (const char *name = g_dir_read_name(dir)) {
        std::string path = folder + "/" + name;
        struct stat info;
        if (g_lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            bytes += INSTALL_BLOCK_BYTES + room_below(path);
        else
            bytes += (guint64(info.st_size) + INSTALL_BLOCK_BYTES - 1) / INSTALL_BLOCK_BYTES *
                     INSTALL_BLOCK_BYTES;
    }
    g_dir_close(dir);
    return bytes;
}

std::string looked_up(InstallWork *work, const char *english)
{
    return work->choices.lookup ? work->choices.lookup(english) : english;
}

// Notes why the run fails: the looked-up step with the path in place of its "%s", then the
// reason (the system's text for an error number; none for 0). The first failure is the one the
// user is told about; the steps after it only undo. Returns result, for the caller to return.
int failed_because(InstallWork *work, int result, const char *step, const std::string &path,
                   const std::string &reason)
{
    if (!work->failure.empty())
        return result;
    std::string shown = path;
    if (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    std::string text = looked_up(work, step);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text = text.substr(0, at) + shown + text.substr(at + 2);
    if (!reason.empty())
        text += ": " + reason;
    work->failure = text;
    return result;
}

// The system's text for error in the language shown now: g_strerror keeps the first text it
// gave for a number, which may be from before the user chose the language.
std::string system_text(int error)
{
    char buffer[256];
    const char *text = strerror_r(error, buffer, sizeof buffer);
    return g_utf8_validate(text, -1, nullptr) ? text : g_strerror(error);
}

int failed(InstallWork *work, int result, const char *step, const std::string &path, int error)
{
    return failed_because(work, result, step, path, error ? system_text(error) : "");
}

// A looked-up text with a number in place of its "%d".
std::string with_number(const std::string &format, int number)
{
    size_t at = format.find("%d");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
}

// The steps, as the failure names them.
const char STEP_CREATE_FOLDER[] = "Could not create the folder %s";
const char STEP_WRITE_FILE[] = "Could not write the file %s";
const char STEP_READ_FILE[] = "Could not read the file %s";
const char STEP_COMMAND_LINK[] = "Could not make the command %s";
const char STEP_PLACE_FILE[] = "Could not put the file %s in place";
const char STEP_START_EXTRACTOR[] = "Could not start the extractor %s";
const char STEP_UNPACK[] = "Could not unpack the archive into %s";
const char STEP_DESKTOP_ICON[] = "Could not save the desktop icon %s";
const char STEP_MENU_ENTRY[] = "Could not save the menu entry %s";
const char STEP_NO_DESKTOP[] = "Could not find the desktop folder";
const char STEP_NO_PROGRAMS[] = "Could not find the Start Menu folder";
const char STEP_REGISTER[] = "Could not register the program in %s";
const char STEP_DELETE_TEMPORARY[] = "Could not delete the temporary file %s";

// Creates folder and its missing parents from the top down, noting each one made, so that a
// rollback removes those and no folder that was there before. 0 when it is a folder after,
// else the system's error number.
int make_folders(InstallWork *work, const std::string &folder)
{
    int error = 0;
    std::string path;
    size_t from = 1;
    while (from <= folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos)
            slash = folder.size();
        path = folder.substr(0, slash);
        from = slash + 1;
        if (path.empty() || path.back() == '/')
            continue;
        if (g_mkdir(path.c_str(), 0755) == 0)
            work->placed.push_back({PlacedPath::made_folder, path, ""});
        else if (errno != EEXIST)
            error = errno;
    }
    if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
        return 0;
    return error ? error : ENOTDIR;
}

// Moves an earlier file at path aside, to a hidden name beside it, until the run ends: a
// rollback puts it back, the end of a complete run deletes it. A program that has the earlier
// file open or mapped keeps it.
bool set_aside(InstallWork *work, const std::string &path)
{
    gchar *folder = g_path_get_dirname(path.c_str());
    gchar *base = g_path_get_basename(path.c_str());
    std::string aside;
    for (int n = 0;; ++n) {
        aside = std::string(folder) + "/." + base + ".gardora-old" + (n ? std::to_string(n) : "");
        if (!exists(aside))
            break;
    }
    g_free(folder);
    g_free(base);
    if (g_rename(path.c_str(), aside.c_str()) != 0)
        return false;
    work->placed.push_back({PlacedPath::set_aside, path, aside});
    return true;
}

// Puts the file at from in the place of path by a rename, setting an earlier file aside; never
// writes into an existing file. A folder in the way is not replaced. False with errno set.
bool put_in_place(InstallWork *work, const std::string &from, const std::string &path)
{
    struct stat info;
    if (g_lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!set_aside(work, path))
            return false;
    }
    if (g_rename(from.c_str(), path.c_str()) != 0)
        return false;
    work->placed.push_back({PlacedPath::placed_file, path, ""});
    return true;
}

// Result of writing one payload file into a new file beside path and renaming it into place;
// 1 when a Cancel stopped it. *written counts its bytes into the total of all payload files.
int write_payload_file(InstallWork *work, const std::string &path, GBytes *bytes, mode_t mode,
                       guint64 *written_bytes, guint64 total_bytes)
{
    gchar *folder = g_path_get_dirname(path.c_str());
    std::string temporary = std::string(folder) + "/.gardora-new-XXXXXX";
    g_free(folder);
    int fd = g_mkstemp_full(&temporary[0], O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(work, INSTALL_WORK_FILE_NOT_CREATED, STEP_WRITE_FILE, path, errno);
    gsize size = 0;
    const char *data = bytes ? static_cast<const char *>(g_bytes_get_data(bytes, &size)) : "";
    int result = INSTALL_WORK_INSTALLED;
    while (size > 0 && result == INSTALL_WORK_INSTALLED) {
        if (stopping(work)) {
            result = INSTALL_WORK_INTERRUPTED;
            break;
        }
        ssize_t written = write(fd, data, MIN(size, WRITE_CHUNK_BYTES));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            result = failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, path, errno);
        else if (written == 0)
            result = failed(work, INSTALL_WORK_SHORT_WRITE, STEP_WRITE_FILE, path, EIO);
        else {
            data += written;
            size -= gsize(written);
            *written_bytes += guint64(written);
            show_progress(work, 0, PROGRESS_WRITTEN, *written_bytes, total_bytes);
        }
    }
    if (close(fd) != 0 && result == INSTALL_WORK_INSTALLED)
        result = failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, path, errno);
    // The mode asked for, whatever the umask leaves of it.
    if (result == INSTALL_WORK_INSTALLED && g_chmod(temporary.c_str(), mode) != 0)
        result = failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, path, errno);
    if (result == INSTALL_WORK_INSTALLED && !put_in_place(work, temporary, path))
        result = failed(work, INSTALL_WORK_FILE_NOT_CREATED, STEP_PLACE_FILE, path, errno);
    if (result != INSTALL_WORK_INSTALLED)
        g_unlink(temporary.c_str());
    return result;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Removes a folder this run made with all it holds, never following a link out of it.
void remove_tree(const std::string &folder)
{
    nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The settings file of an earlier installation is the user's: a re-install keeps it.
const char SETTINGS_FILE[] = "bin/gardora.ini";

// Moves the unpacked tree from the staging folder into D, entry by entry in the order of the
// list (folders before their contents), each file by a rename.
int move_into_place(InstallWork *work)
{
    gsize size = 0;
    const char *data =
        work->payload.list ? static_cast<const char *>(g_bytes_get_data(work->payload.list, &size))
                           : "";
    std::string list(data, size);
    guint64 entries = guint64(std::count(list.begin(), list.end(), '\n')), placed = 0;
    size_t start = 0;
    while (start < list.size()) {
        if (stopping(work))
            return INSTALL_WORK_INTERRUPTED;
        show_progress(work, PROGRESS_UNPACKED, PROGRESS_PLACED, placed++, entries);
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::string from = work->staging + line;
        std::string path = work->folder + line;
        struct stat info;
        if (g_lstat(from.c_str(), &info) != 0)
            return failed(work, INSTALL_WORK_EXTRACTION_FAILED, STEP_UNPACK, work->folder, errno);
        if (S_ISDIR(info.st_mode)) {
            if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
                if (exists(path) && !set_aside(work, path))
                    return failed(work, INSTALL_WORK_FILE_NOT_CREATED, STEP_PLACE_FILE, path,
                                  errno);
                if (g_mkdir(path.c_str(), 0755) != 0)
                    return failed(work, INSTALL_WORK_FOLDER_NOT_CREATED, STEP_CREATE_FOLDER, path,
                                  errno);
                work->placed.push_back({PlacedPath::made_folder, path, ""});
            }
            continue;
        }
        if (line == SETTINGS_FILE && exists(path))
            continue;
        if (!put_in_place(work, from, path))
            return failed(work, INSTALL_WORK_FILE_NOT_CREATED, STEP_PLACE_FILE, path, errno);
    }
    return INSTALL_WORK_INSTALLED;
}

// Undoes what this run put in place, newest first: its files go, earlier files come back,
// the folders it made go once empty.
void undo_placed(InstallWork *work)
{
    for (auto step = work->placed.rbegin(); step != work->placed.rend(); ++step) {
        switch (step->kind) {
        case PlacedPath::placed_file:
            g_unlink(step->path.c_str());
            break;
        case PlacedPath::set_aside:
            g_rename(step->aside.c_str(), step->path.c_str());
            break;
        case PlacedPath::made_folder:
            g_rmdir(step->path.c_str());
            break;
        }
    }
    work->placed.clear();
}

void unlock_destination(InstallWork *work);

// A complete run: the earlier files set aside are no longer needed, and nothing is left to undo.
void commit(InstallWork *work)
{
    for (const PlacedPath &step : work->placed)
        if (step.kind == PlacedPath::set_aside)
            g_unlink(step.aside.c_str());
    work->placed.clear();
    work->folder_logged = false;
    work->registered = false;
    unlock_destination(work);
}

// Why the extractor failed, from what it wrote to its error output: 7-Zip ends a system error
// with "errno=<number> : <text>", which is given in the user's language; another last line is
// given as it is. Empty when it wrote nothing.
std::string extractor_reason(const std::string &output)
{
    size_t at = output.rfind("errno=");
    if (at != std::string::npos) {
        int error = atoi(output.c_str() + at + 6);
        if (error > 0)
            return system_text(error);
    }
    std::string last;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        gchar *stripped = g_strstrip(g_strdup(line.c_str()));
        if (*stripped)
            last = stripped;
        g_free(stripped);
    }
    return g_utf8_validate(last.c_str(), -1, nullptr) ? last : std::string();
}

// Adds what the extractor has written to its error output so far to *output, without waiting
// (a child it left behind may hold the pipe open), keeping the last few kilobytes.
void read_extractor_output(int fd, std::string *output)
{
    const size_t KEPT_BYTES = 4096;
    char buffer[1024];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got <= 0)
            continue;
        output->append(buffer, size_t(got));
        if (output->size() > 2 * KEPT_BYTES)
            output->erase(0, output->size() - KEPT_BYTES);
    }
}

// Runs the extractor in a process group of its own, so that Cancel can kill it with anything it
// started. 0 when it ran and reported success; 1 after a Cancel; else a failed extraction, with
// the reason noted.
int run_extractor(InstallWork *work)
{
    std::string output_option = "-o" + work->staging;
    char *argv[] = {const_cast<char *>(work->extractor_path.c_str()),
                    const_cast<char *>("x"),
                    const_cast<char *>("-y"),
                    const_cast<char *>(output_option.c_str()),
                    const_cast<char *>(work->archive_path.c_str()),
                    nullptr};
    int error_pipe[2];
    if (!g_unix_open_pipe(error_pipe, FD_CLOEXEC, nullptr))
        return failed(work, INSTALL_WORK_EXTRACTION_FAILED, STEP_START_EXTRACTOR,
                      work->extractor_path, errno);
    fcntl(error_pipe[0], F_SETFL, fcntl(error_pipe[0], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);

    InstallShared &shared = *work->shared;
    pid_t pid = 0;
    g_mutex_lock(&shared.mutex);
    int spawned =
        shared.stop ? ECANCELED : posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    if (spawned == 0)
        shared.extractor_pid = pid;
    g_mutex_unlock(&shared.mutex);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(error_pipe[1]);
    if (spawned != 0) {
        close(error_pipe[0]);
        if (spawned == ECANCELED)
            return INSTALL_WORK_INTERRUPTED;
        return failed(work, INSTALL_WORK_EXTRACTION_FAILED, STEP_START_EXTRACTOR,
                      work->extractor_path, spawned);
    }
    std::string output;

    // Wait without reaping: while the finished process is not reaped its id cannot be reused,
    // so a Cancel that still sees it kills nothing else. Meanwhile the bar follows the bytes
    // unpacked so far against the payload's unpacked figure.
    for (;;) {
        siginfo_t info;
        info.si_pid = 0;
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        read_extractor_output(error_pipe[0], &output);
        if (info.si_pid == pid)
            break;
        if (work->payload.unpacked_bytes > 0)
            show_progress(work, PROGRESS_WRITTEN, PROGRESS_UNPACKED, room_below(work->staging),
                          work->payload.unpacked_bytes);
        // After a Cancel the killed extractor is gone in a moment.
        if (!wait_unless_stopped(work, 100))
            g_usleep(10000);
    }
    g_mutex_lock(&shared.mutex);
    shared.extractor_pid = 0;
    g_mutex_unlock(&shared.mutex);
    read_extractor_output(error_pipe[0], &output);
    close(error_pipe[0]);
    // Only a status the system reported counts: a failed wait is a failed extraction.
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (stopping(work))
        return INSTALL_WORK_INTERRUPTED;
    if (reaped != pid)
        return failed(work, INSTALL_WORK_EXTRACTION_FAILED, STEP_UNPACK, work->folder, errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return INSTALL_WORK_INSTALLED;
    std::string reason = extractor_reason(output);
    if (reason.empty() && WIFEXITED(status))
        reason = with_number(looked_up(work, "the extractor ended with exit code %d"),
                             WEXITSTATUS(status));
    else if (reason.empty())
        reason = with_number(looked_up(work, "the extractor was stopped by signal %d"),
                             WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return failed_because(work, INSTALL_WORK_EXTRACTION_FAILED, STEP_UNPACK, work->folder, reason);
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
    std::string problem;
    if (!desktop_entry_save(path, entry, executable, &problem)) {
        g_unlink(path.c_str());
        failed_because(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, step, path, problem);
        return false;
    }
    work->placed.push_back({PlacedPath::placed_file, path, ""});
    if (!install_log_append(work->log_path, path)) {
        failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        return false;
    }
    return true;
}

int make_shortcuts(InstallWork *work)
{
    const InstallChoices &choices = work->choices;
    const char *desktop_name = choices.all_users ? "Common Desktop" : "Desktop";
    const char *programs_name = choices.all_users ? "Common Programs" : "Programs";
    std::string desktop;
    if (choices.desktop_icon && read_shell_folder(desktop_name, &desktop)) {
        // A Linux desktop folder, unlike the system's own, may not have been made yet.
        make_folders(work, desktop);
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
        if (int error = make_folders(work, menu_folder))
            return failed(work, INSTALL_WORK_START_MENU_NOT_CREATED, STEP_CREATE_FOLDER,
                          menu_folder, error);
        if (!install_log_append(work->log_path, menu_folder))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
        menu_folder = with_trailing_slash(menu_folder);

        if (!make_shortcut(work, menu_folder + "Gardora.desktop",
                           program_shortcut(work, "Gardora"), false))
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

// The lines of the payload list, without line ends.
std::vector<std::string> list_lines(InstallWork *work)
{
    gsize size = 0;
    const char *data = work->payload.list
                           ? static_cast<const char *>(g_bytes_get_data(work->payload.list, &size))
                           : "";
    std::vector<std::string> lines;
    gchar **split = g_strsplit(std::string(data, size).c_str(), "\n", -1);
    for (gchar **line = split; *line; ++line) {
        std::string text = *line;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (!text.empty())
            lines.push_back(text);
    }
    g_strfreev(split);
    return lines;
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

// Writes a new file with data beside path and renames it into place, setting an earlier file
// aside; true when it is in place.
bool place_copy(InstallWork *work, const std::string &path, const char *data, gsize size)
{
    gchar *folder = g_path_get_dirname(path.c_str());
    std::string temporary = std::string(folder) + "/.gardora-new-XXXXXX";
    g_free(folder);
    int fd = g_mkstemp_full(&temporary[0], O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    bool placed = g_file_set_contents(temporary.c_str(), data, gssize(size), nullptr) &&
                  g_chmod(temporary.c_str(), 0644) == 0 && put_in_place(work, temporary, path);
    if (!placed)
        g_unlink(temporary.c_str());
    return placed;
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
        if (symlink(target.c_str(), path.c_str()) != 0)
            return failed(work, INSTALL_WORK_SHORTCUT_NOT_SAVED, STEP_COMMAND_LINK, path, errno);
        work->placed.push_back({PlacedPath::placed_file, path, ""});
        if (!install_log_append(work->log_path, path))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
    }
    return INSTALL_WORK_INSTALLED;
}

const char *const PRODUCT_VALUE_NAMES[] = {"DisplayName",    "DisplayIcon",  "UninstallString",
                                           "DisplayVersion", "Publisher",    "URLInfoAbout",
                                           "URLUpdateInfo",  "HelpLink"};
const char *const PATH_VALUE_NAMES[] = {"", "Path"};

std::string product_key()
{
    return std::string(UNINSTALL_KEY) + "\\Gardora";
}

std::string path_key()
{
    return std::string(APP_PATHS_KEY) + "\\Gardora.exe";
}

// Keeps the registry entries of an earlier installation, so a rollback can put them back.
void remember_registry(InstallWork *work)
{
    work->earlier_values.clear();
    work->keys_existed[0] = registry_key_exists(RegistryRoot::local_machine, product_key());
    work->keys_existed[1] = registry_key_exists(RegistryRoot::local_machine, path_key());
    for (const char *name : PRODUCT_VALUE_NAMES) {
        EarlierValue value{product_key(), name, false, ""};
        value.existed = registry_read_value(RegistryRoot::local_machine, value.key, name, &value.data);
        work->earlier_values.push_back(value);
    }
    for (const char *name : PATH_VALUE_NAMES) {
        EarlierValue value{path_key(), name, false, ""};
        value.existed = registry_read_value(RegistryRoot::local_machine, value.key, name, &value.data);
        work->earlier_values.push_back(value);
    }
}

void restore_registry(InstallWork *work)
{
    unregister_program();
    if (work->keys_existed[0])
        registry_create_key(RegistryRoot::local_machine, product_key());
    if (work->keys_existed[1])
        registry_create_key(RegistryRoot::local_machine, path_key());
    for (const EarlierValue &value : work->earlier_values)
        if (value.existed)
            registry_write_value(RegistryRoot::local_machine, value.key, value.name, value.data);
}

// Only one install work at a time may run for one destination: the lock is on the folder itself
// and ends with the run (or with the program).
bool lock_destination(InstallWork *work)
{
    int fd = g_open(work->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    work->lock_fd = fd;
    return true;
}

void unlock_destination(InstallWork *work)
{
    if (work->lock_fd >= 0) {
        close(work->lock_fd);
        work->lock_fd = -1;
    }
}

// The earlier log this run set aside, or "" on a first installation.
std::string earlier_log(const InstallWork *work)
{
    for (const PlacedPath &step : work->placed)
        if (step.kind == PlacedPath::set_aside && step.path == work->log_path)
            return step.aside;
    return "";
}

// A log line as the absolute path it names, without a trailing "/", for comparing lines.
std::string logged_path(const InstallWork *work, const std::string &line)
{
    std::string path = line[0] == '/' ? line : work->folder + line;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// On a re-install, what the earlier installation made and this run did not make again (a
// desktop icon no longer wanted, a menu folder of another name, folders that already existed
// this time) stays in the log, or the uninstaller would leave it behind. Each such line that
// still names something is put before the first line of this run below it, else at the end, so
// folders still come before what they hold. The uninstaller's own checks still guard each line.
int carry_earlier_lines(InstallWork *work)
{
    std::string aside = earlier_log(work);
    struct stat info;
    std::string earlier, current;
    if (aside.empty() || g_lstat(aside.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !install_log_read(aside, &earlier))
        return INSTALL_WORK_INSTALLED;
    if (!install_log_read(work->log_path, &current))
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);

    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = current.find('\n', start)) != std::string::npos) {
        lines.push_back(current.substr(start, end - start));
        start = end + 1;
    }
    std::string unfinished = current.substr(start);
    // Each path of this run's log with the first line that names it, sorted so that the paths
    // below a folder follow it.
    std::map<std::string, size_t> first_line;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty())
            first_line.emplace(logged_path(work, lines[i]), i);

    std::vector<std::vector<std::string>> carried(lines.size() + 1);
    bool any = false;
    start = 0;
    // Only complete lines: the uninstaller ignores a last line without its line end.
    while ((end = earlier.find('\n', start)) != std::string::npos) {
        std::string line = earlier.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        std::string path = logged_path(work, line);
        if (first_line.count(path) || !exists(path))
            continue;
        size_t before = lines.size();
        std::string below = path == "/" ? path : path + "/";
        for (auto it = first_line.lower_bound(below);
             it != first_line.end() && g_str_has_prefix(it->first.c_str(), below.c_str()); ++it)
            before = std::min(before, it->second);
        carried[before].push_back(line);
        first_line.emplace(path, lines.size());
        any = true;
    }
    if (!any)
        return INSTALL_WORK_INSTALLED;

    std::string text;
    for (size_t i = 0; i <= lines.size(); ++i) {
        for (const std::string &line : carried[i])
            text += line + "\n";
        if (i < lines.size())
            text += lines[i] + "\n";
    }
    text += unfinished;
    GBytes *bytes = g_bytes_new(text.data(), text.size());
    guint64 written = 0;
    int result = write_payload_file(work, work->log_path, bytes, 0644, &written, text.size());
    g_bytes_unref(bytes);
    return result;
}

// The steps of the work in order; 1 when a Cancel stopped it (the caller drops that result).
int install(InstallWork *work)
{
    if (!work->choices.pages_found)
        return INSTALL_WORK_NO_PAGES;
    work->extractor_path = work->folder + INSTALL_EXTRACTOR_NAME;
    work->archive_path = work->folder + INSTALL_ARCHIVE_NAME;
    work->log_path = work->folder + INSTALL_LOG_FILE_NAME;
    if (!pause_ms(work, 500))
        return INSTALL_WORK_INTERRUPTED;

    work->folder_existed = exists(work->folder);
    size_t made_before = work->placed.size();
    if (int error = make_folders(work, work->folder))
        return failed(work, INSTALL_WORK_FOLDER_NOT_CREATED, STEP_CREATE_FOLDER, work->folder,
                      error);
    if (!lock_destination(work)) {
        // The other run uses the folder: it is not this run's to remove.
        work->placed.resize(made_before);
        return INSTALL_WORK_DESTINATION_BUSY;
    }

    const std::pair<const std::string *, GBytes *> files[] = {
        {&work->extractor_path, work->payload.extractor},
        {&work->archive_path, work->payload.archive},
        {&work->log_path, work->payload.list},
    };
    guint64 total_bytes = 0, written_bytes = 0;
    for (const auto &file : files)
        total_bytes += file.second ? g_bytes_get_size(file.second) : 0;
    for (const auto &file : files) {
        mode_t mode = file.first == &work->extractor_path ? 0755 : 0644;
        int result =
            write_payload_file(work, *file.first, file.second, mode, &written_bytes, total_bytes);
        if (result != INSTALL_WORK_INSTALLED)
            return result;
    }
    // A line the log could not take (a full disk) would leave something the uninstaller misses.
    if (!install_log_append(work->log_path, INSTALL_LOG_FILE_NAME))
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
    work->folder_logged = install_log_append(work->log_path, work->folder);
    if (!work->folder_logged)
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);

    set_status(work, "Unpacking files...");
    std::string staging = work->folder + ".gardora-unpacked-XXXXXX";
    if (!g_mkdtemp(&staging[0]))
        return failed(work, INSTALL_WORK_FOLDER_NOT_CREATED, STEP_CREATE_FOLDER, staging, errno);
    work->staging = with_trailing_slash(staging);
    int result = run_extractor(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    show_progress(work, 0, PROGRESS_UNPACKED, 1, 1);
    result = move_into_place(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    show_progress(work, 0, PROGRESS_PLACED, 1, 1);
    remove_tree(work->staging);
    work->staging.clear();

    set_status(work, "Creating shortcuts...");
    if (!pause_ms(work, 500))
        return INSTALL_WORK_INTERRUPTED;
    result = install_theme_icons(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    result = make_shortcuts(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    result = make_command_links(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    result = carry_earlier_lines(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    show_progress(work, 0, PROGRESS_SHORTCUTS, 1, 1);
    if (stopping(work))
        return INSTALL_WORK_INTERRUPTED;
    remember_registry(work);
    work->registered = true;
    errno = 0;
    if (!register_program(work->folder))
        return failed(work, INSTALL_WORK_NOT_REGISTERED, STEP_REGISTER, registry_folder(), errno);

    set_status(work, "Removing temporality files...");
    for (const std::string *path : {&work->extractor_path, &work->archive_path})
        if (g_unlink(path->c_str()) != 0 && exists(*path))
            return failed(work, INSTALL_WORK_TEMPORARY_FILE_KEPT, STEP_DELETE_TEMPORARY, *path,
                          errno);
    show_progress(work, 0, PROGRESS_LAST_STEP, 1, 1);
    return INSTALL_WORK_INSTALLED;
}

// Undoes what the run put in place; on the worker after a failure, or on the main thread once
// the worker has ended. A second call finds nothing left to undo.
void roll_back(InstallWork *work)
{
    if (!work->staging.empty()) {
        remove_tree(work->staging);
        work->staging.clear();
    }
    undo_placed(work);
    // The log named D itself: it goes once empty, as the removal of the log would take it.
    if (work->folder_logged)
        g_rmdir(work->folder.c_str());
    work->folder_logged = false;
    if (work->registered)
        restore_registry(work);
    work->registered = false;
    unlock_destination(work);
}

// The worker: the steps, then the result shown and, after a second, the Finish page.
gpointer run_worker(gpointer data)
{
    InstallWork *work = static_cast<InstallWork *>(data);
    int result = install(work);
    if (stopping(work))
        return nullptr;
    if (result != INSTALL_WORK_INSTALLED)
        roll_back(work);
    InstallWindow &window = work->shared->window;
    on_main_thread(work, [&window, result] {
        if (window.store_result)
            window.store_result(result);
        // The bar is full only when everything is done; a failed run's bar stays where it
        // stopped.
        if (window.set_progress && result == INSTALL_WORK_INSTALLED)
            window.set_progress(100);
    });
    if (!pause_ms(work, 1000))
        return nullptr;
    bool shown = false;
    for (;;) {
        bool held = false;
        bool ran = on_main_thread(work, [&window, &held] {
            if (window.finish_held && window.finish_held()) {
                held = true;
                return;
            }
            if (window.stop_timer)
                window.stop_timer();
            if (window.navigate_next)
                window.navigate_next();
        });
        shown = ran && !held;
        if (!ran || !held || !pause_ms(work, 100))
            break;
    }
    // On the Finish page a Cancel can no longer roll the installation back.
    if (shown && result == INSTALL_WORK_INSTALLED)
        commit(work);
    return nullptr;
}

} // namespace

void InstallWorkDeleter::operator()(InstallWork *work) const
{
    install_work_stop(work);
    unlock_destination(work);
    delete work;
}

InstallWorkPtr install_work_new(const InstallPayload &payload, const InstallWindow &window)
{
    InstallWorkPtr work(new InstallWork);
    work->shared = std::make_shared<InstallShared>();
    work->shared->window = window;
    work->payload = payload;
    return work;
}

void install_work_start(InstallWork *work, const InstallChoices &choices)
{
    if (work->worker)
        return;
    work->choices = choices;
    work->folder = install_folder_from_text(choices.folder_text);
    work->worker = g_thread_new("install-work", run_worker, work);
}

int install_work_run_now(InstallWork *work, const InstallChoices &choices, bool with_pauses,
                         bool keep_undo)
{
    work->choices = choices;
    work->pauses = with_pauses;
    work->folder = install_folder_from_text(choices.folder_text);
    int result = install(work);
    if (result == INSTALL_WORK_INSTALLED) {
        if (!keep_undo)
            commit(work);
    } else {
        roll_back(work);
    }
    return result;
}

void install_work_stop(InstallWork *work)
{
    InstallShared &shared = *work->shared;
    g_mutex_lock(&shared.mutex);
    shared.stop = true;
    // Under the lock the worker cannot have reaped the extractor, so its id is still its own.
    if (shared.extractor_pid > 0)
        kill(-shared.extractor_pid, SIGKILL);
    g_cond_broadcast(&shared.changed);
    g_mutex_unlock(&shared.mutex);
    if (work->worker) {
        g_thread_join(work->worker);
        work->worker = nullptr;
    }
}

void install_work_roll_back(InstallWork *work)
{
    roll_back(work);
}

const std::string &install_work_folder(const InstallWork *work)
{
    return work->folder;
}

bool install_work_folder_existed(const InstallWork *work)
{
    return work->folder_existed;
}

const std::string &install_work_failure(const InstallWork *work)
{
    return work->failure;
}

const std::vector<std::string> &install_work_skipped_links(const InstallWork *work)
{
    return work->skipped_links;
}
