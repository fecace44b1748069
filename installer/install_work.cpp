#include "installer/install_work.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "app/shell/web_addresses.h"
#include "install_log/install_log.h"
#include "installer/shortcut.h"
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
}

InstallPayload &InstallPayload::operator=(const InstallPayload &other)
{
    if (this != &other) {
        InstallPayload copy(other);
        std::swap(extractor, copy.extractor);
        std::swap(archive, copy.archive);
        std::swap(list, copy.list);
    }
    return *this;
}

InstallPayload::~InstallPayload()
{
    for (GBytes *bytes : {extractor, archive, list})
        if (bytes)
            g_bytes_unref(bytes);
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

void register_program(const std::string &install_folder)
{
    const std::string product_key = std::string(UNINSTALL_KEY) + "\\Gardora";
    if (!registry_create_key(RegistryRoot::local_machine, product_key))
        return;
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
    // A value that cannot be written is skipped; the others are still tried.
    for (const auto &value : uninstall_values)
        registry_write_value(RegistryRoot::local_machine, product_key, value.first, value.second);

    const std::string path_key = std::string(APP_PATHS_KEY) + "\\Gardora.exe";
    if (!registry_create_key(RegistryRoot::local_machine, path_key))
        return;
    registry_write_value(RegistryRoot::local_machine, path_key, "", install_folder + "bin/Gardora");
    registry_write_value(RegistryRoot::local_machine, path_key, "Path", install_folder + "bin");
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

struct InstallWork {
    std::shared_ptr<InstallShared> shared;
    InstallPayload payload;
    GThread *worker = nullptr;
    InstallChoices choices;
    bool pauses = true;
    std::string folder;         // D
    bool folder_existed = true; // written by the worker before it writes anything into D
    bool registered = false;    // the worker has written the registry entries
    std::string extractor_path; // E
    std::string archive_path;   // A
    std::string log_path;       // L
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
bool pause_ms(InstallWork *work, int duration_ms)
{
    if (!work->pauses)
        return !stopping(work);
    InstallShared &shared = *work->shared;
    gint64 end = g_get_monotonic_time() + gint64(duration_ms) * G_TIME_SPAN_MILLISECOND;
    g_mutex_lock(&shared.mutex);
    while (!shared.stop && g_cond_wait_until(&shared.changed, &shared.mutex, end)) {
    }
    bool stop = shared.stop;
    g_mutex_unlock(&shared.mutex);
    return !stop;
}

void set_status(InstallWork *work, const char *english)
{
    InstallWindow &window = work->shared->window;
    if (window.set_status)
        on_main_thread(work, [&window, english] { window.set_status(english); });
}

// Result of writing one payload file; 1 when a Cancel stopped it.
int write_payload_file(InstallWork *work, const std::string &path, GBytes *bytes, mode_t mode)
{
    int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return INSTALL_WORK_FILE_NOT_CREATED;
    gsize size = 0;
    const char *data = bytes ? static_cast<const char *>(g_bytes_get_data(bytes, &size)) : "";
    int result = INSTALL_WORK_INSTALLED;
    while (size > 0 && result == INSTALL_WORK_INSTALLED) {
        if (work && stopping(work)) {
            result = INSTALL_WORK_INTERRUPTED;
            break;
        }
        ssize_t written = write(fd, data, MIN(size, WRITE_CHUNK_BYTES));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            result = INSTALL_WORK_WRITE_FAILED;
        else if (written == 0)
            result = INSTALL_WORK_SHORT_WRITE;
        else {
            data += written;
            size -= gsize(written);
        }
    }
    if (close(fd) != 0 && result == INSTALL_WORK_INSTALLED)
        result = INSTALL_WORK_WRITE_FAILED;
    // Created with the mode asked for, whatever the umask left of it.
    if (result == INSTALL_WORK_INSTALLED)
        g_chmod(path.c_str(), mode);
    return result;
}

// Runs the extractor in a process group of its own, so that Cancel can kill it with anything it
// started. True when it ran and reported success; false after a Cancel too.
bool run_extractor(InstallWork *work)
{
    std::string output_option = "-o" + work->folder;
    char *argv[] = {const_cast<char *>(work->extractor_path.c_str()),
                    const_cast<char *>("x"),
                    const_cast<char *>("-y"),
                    const_cast<char *>(output_option.c_str()),
                    const_cast<char *>(work->archive_path.c_str()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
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
    if (spawned != 0)
        return false;

    // Wait without reaping: while the finished process is not reaped its id cannot be reused,
    // so a Cancel that still sees it kills nothing else.
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    g_mutex_lock(&shared.mutex);
    shared.extractor_pid = 0;
    g_mutex_unlock(&shared.mutex);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !stopping(work);
}

ShortcutEntry program_shortcut(InstallWork *work, const std::string &name)
{
    ShortcutEntry entry;
    entry.name = name;
    entry.comment =
        work->choices.lookup ? work->choices.lookup(PROGRAM_DESCRIPTION) : PROGRAM_DESCRIPTION;
    entry.command = {work->folder + "bin/Gardora"};
    entry.working_folder = work->folder;
    entry.icon = work->folder + "share/icons/hicolor/48x48/apps/gardora.png";
    return entry;
}

// Saves one shortcut and logs it; like the log, a shortcut that could not be saved is logged.
void make_shortcut(InstallWork *work, const std::string &path, const ShortcutEntry &entry,
                   bool executable)
{
    desktop_entry_save(path, entry, executable);
    install_log_append(work->log_path, path);
}

std::string looked_up(InstallWork *work, const char *english)
{
    return work->choices.lookup ? work->choices.lookup(english) : english;
}

int make_shortcuts(InstallWork *work)
{
    const InstallChoices &choices = work->choices;
    const char *desktop_name = choices.all_users ? "Common Desktop" : "Desktop";
    const char *programs_name = choices.all_users ? "Common Programs" : "Programs";
    if (choices.desktop_icon) {
        std::string desktop;
        if (!read_shell_folder(desktop_name, &desktop))
            return INSTALL_WORK_NO_DESKTOP_FOLDER;
        // A Linux desktop folder, unlike the system's own, may not have been made yet.
        create_folder_with_parents(desktop);
        make_shortcut(work, with_trailing_slash(desktop) + "Gardora.desktop",
                      program_shortcut(work, "Gardora"), true);
    }
    if (choices.start_menu_folder) {
        std::string programs;
        if (!read_shell_folder(programs_name, &programs))
            return INSTALL_WORK_NO_PROGRAMS_FOLDER;
        std::string menu_folder = with_trailing_slash(programs) + choices.start_menu_name;
        if (!create_folder_with_parents(menu_folder))
            return INSTALL_WORK_START_MENU_NOT_CREATED;
        install_log_append(work->log_path, menu_folder);
        menu_folder = with_trailing_slash(menu_folder);

        make_shortcut(work, menu_folder + "Gardora.desktop", program_shortcut(work, "Gardora"),
                      false);

        ShortcutEntry help = program_shortcut(work, "Gardora Help");
        help.comment = format_with_version(looked_up(work, "Gardora %s Help"));
        help.command = {work->folder + "bin/hh",
                        work->folder +
                            (choices.russian_help ? "bin/Gardora_ru.chm" : "bin/Gardora.chm")};
        make_shortcut(work, menu_folder + "Gardora Help.desktop", help, false);

        ShortcutEntry home = program_shortcut(work, "Gardora Home Page");
        home.comment = format_with_version(looked_up(work, "Gardora %s Home page"));
        home.command.clear();
        home.url = GARDORA_SITE_INTERNATIONAL HOME_PAGE_PATH;
        make_shortcut(work, menu_folder + "Gardora Home Page.desktop", home, false);
    }
    return INSTALL_WORK_INSTALLED;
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

    if (!exists(work->folder)) {
        work->folder_existed = false;
        if (!create_folder_with_parents(work->folder))
            return INSTALL_WORK_FOLDER_NOT_CREATED;
    } else {
        work->folder_existed = true;
    }

    const std::pair<const std::string *, GBytes *> files[] = {
        {&work->extractor_path, work->payload.extractor},
        {&work->archive_path, work->payload.archive},
        {&work->log_path, work->payload.list},
    };
    for (const auto &file : files) {
        mode_t mode = file.first == &work->extractor_path ? 0755 : 0644;
        int result = write_payload_file(work, *file.first, file.second, mode);
        if (result != INSTALL_WORK_INSTALLED)
            return result;
    }
    install_log_append(work->log_path, INSTALL_LOG_FILE_NAME);
    install_log_append(work->log_path, work->folder);

    set_status(work, "Unpacking files...");
    if (!run_extractor(work))
        return stopping(work) ? INSTALL_WORK_INTERRUPTED : INSTALL_WORK_EXTRACTION_FAILED;

    set_status(work, "Creating shortcuts...");
    if (!pause_ms(work, 500))
        return INSTALL_WORK_INTERRUPTED;
    int result = make_shortcuts(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    if (stopping(work))
        return INSTALL_WORK_INTERRUPTED;
    register_program(work->folder);
    work->registered = true;

    set_status(work, "Removing temporality files...");
    for (const std::string *path : {&work->extractor_path, &work->archive_path})
        if (g_unlink(path->c_str()) != 0 && exists(*path))
            return INSTALL_WORK_TEMPORARY_FILE_KEPT;
    return INSTALL_WORK_INSTALLED;
}

// The worker: the steps, then the result shown and, after a second, the Finish page.
gpointer run_worker(gpointer data)
{
    InstallWork *work = static_cast<InstallWork *>(data);
    int result = install(work);
    if (stopping(work))
        return nullptr;
    InstallWindow &window = work->shared->window;
    on_main_thread(work, [&window, result] {
        if (window.store_result)
            window.store_result(result);
        if (window.set_progress)
            window.set_progress(98);
    });
    if (!pause_ms(work, 1000))
        return nullptr;
    on_main_thread(work, [&window] {
        if (window.stop_timer)
            window.stop_timer();
        if (window.navigate_next)
            window.navigate_next();
    });
    return nullptr;
}

} // namespace

void InstallWorkDeleter::operator()(InstallWork *work) const
{
    install_work_stop(work);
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

int install_work_run_now(InstallWork *work, const InstallChoices &choices, bool with_pauses)
{
    work->choices = choices;
    work->pauses = with_pauses;
    work->folder = install_folder_from_text(choices.folder_text);
    return install(work);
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
    if (work->folder.empty())
        return;
    if (work->log_path.empty()) {
        work->extractor_path = work->folder + INSTALL_EXTRACTOR_NAME;
        work->archive_path = work->folder + INSTALL_ARCHIVE_NAME;
        work->log_path = work->folder + INSTALL_LOG_FILE_NAME;
    }
    if (!exists(work->log_path))
        write_payload_file(nullptr, work->log_path, work->payload.list, 0644);
    if (!exists(work->log_path))
        return;
    g_unlink(work->extractor_path.c_str());
    g_unlink(work->archive_path.c_str());
    std::string log_text;
    install_log_read(work->log_path, &log_text);
    g_unlink(work->log_path.c_str());
    install_log_remove_paths(log_text, work->folder);
    if (!work->folder_existed)
        g_rmdir(work->folder.c_str());
    // The program list must not offer a program whose files are gone.
    if (work->registered)
        unregister_program();
}

const std::string &install_work_folder(const InstallWork *work)
{
    return work->folder;
}

bool install_work_folder_existed(const InstallWork *work)
{
    return work->folder_existed;
}
