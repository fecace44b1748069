#include "installer/install_work.h"

#include <errno.h>
#include <signal.h>

#include <glib/gstdio.h>

#include "install_log/install_log.h"
#include "installer/install_steps.h"
#include "platform/registry.h"

using namespace install_steps;

namespace
{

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
    // What is already in D is the user's, unless an earlier Gardora installation: Setup neither
    // mixes its files with another's nor takes another's install log for its own.
    bool earlier_installation = install_folder_is_gardoras(work->folder);
    int result = start_journal(work);
    if (result != INSTALL_WORK_INSTALLED)
        return result;
    if (work->folder_existed && !install_folder_is_empty(work->folder) && !earlier_installation)
        return failed(work, INSTALL_WORK_FOREIGN_FOLDER, STEP_FOREIGN_FOLDER, work->folder, 0);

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
        if (file.first != &work->log_path &&
            !journal_note(work, {PlacedPath::temporary, *file.first, ""}))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE,
                          run_journal_path(work->folder), errno);
        result =
            write_payload_file(work, *file.first, file.second, mode, &written_bytes, total_bytes);
        if (result != INSTALL_WORK_INSTALLED)
            return result;
    }
    // A line the log could not take (a full disk) would leave something the uninstaller misses.
    if (!install_log_append(work->log_path, INSTALL_LOG_FILE_NAME))
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
    // The folders this run made above D go once D has gone.
    for (const PlacedPath &entry : work->placed)
        if (entry.kind == PlacedPath::made_folder && entry.path + "/" != work->folder &&
            !install_log_append(work->log_path, entry.path))
            return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);
    work->folder_logged = install_log_append(work->log_path, work->folder);
    if (!work->folder_logged)
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);

    set_status(work, "Unpacking files...");
    std::string staging = work->folder + ".gardora-unpacked-XXXXXX";
    if (!g_mkdtemp(&staging[0]))
        return failed(work, INSTALL_WORK_FOLDER_NOT_CREATED, STEP_CREATE_FOLDER, staging, errno);
    work->staging = with_trailing_slash(staging);
    if (!journal_note(work, {PlacedPath::staging, staging, ""}))
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE,
                      run_journal_path(work->folder), errno);
    result = run_extractor(work);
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
    // From here on, a run killed half way is completed by the next one, not undone.
    if (!journal_note(work, {PlacedPath::registered, work->folder, ""}))
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE,
                      run_journal_path(work->folder), errno);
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
