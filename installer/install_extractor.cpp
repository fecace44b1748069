#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib-unix.h>

#include <cstdlib>

#include "installer/install_steps.h"

extern char **environ;

namespace install_steps
{

namespace
{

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

} // namespace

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

} // namespace install_steps
