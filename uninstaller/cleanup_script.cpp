#include "uninstaller/cleanup_script.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Seconds the script keeps trying to delete an uninstaller that will not go.
constexpr int DELETE_TRIES = 600;

// Single quotes keep every byte of a path literal for the shell; a quote inside ends the
// quoting, adds an escaped quote and starts it again.
std::string shell_quoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool write_new_file(const std::string &path, const std::string &text)
{
    // O_EXCL with O_NOFOLLOW: never write through anything already at that name.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char *data = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return close(fd) == 0 && ok;
}

// Runs in the child before the shell starts: a session of its own, so that it outlives the
// uninstaller and its terminal, at the lowest priority.
void detach_at_idle_priority(gpointer)
{
    setsid();
    setpriority(PRIO_PROCESS, 0, 19);
}

} // namespace

std::string cleanup_script_text(const std::string &program_path, const std::string &script_path)
{
    std::string program = shell_quoted(program_path);
    std::string script = shell_quoted(script_path);
    std::string text = "#!/bin/sh\n"
                       "n=0\n"
                       "while :; do\n"
                       "rm -f -- " +
                       program + "\n" + "[ -e " + program + " ] || break\n" +
                       "n=$((n + 1))\n"
                       "[ \"$n\" -lt " +
                       std::to_string(DELETE_TRIES) + " ] || break\n" + "sleep 1\n" + "done\n" +
                       "rmdir -- " + shell_quoted(folder_of(program_path)) + " 2>/dev/null\n" +
                       "rm -f -- " + script + "\n" + "rmdir -- " +
                       shell_quoted(folder_of(script_path)) + "\n";
    return text;
}

std::string start_cleanup_script(const std::string &program_path, const std::string &temp_folder)
{
    // A new folder only this user can enter: nobody can have planted anything in it.
    gchar *folder_template =
        g_build_filename(temp_folder.c_str(), "gardora-uninstall-XXXXXX", NULL);
    gchar *folder = g_mkdtemp_full(folder_template, 0700);
    if (!folder) {
        g_free(folder_template);
        return std::string();
    }
    std::string script_path = std::string(folder) + "/" CLEANUP_SCRIPT_NAME;
    g_free(folder_template);
    if (!write_new_file(script_path, cleanup_script_text(program_path, script_path))) {
        g_unlink(script_path.c_str());
        g_rmdir(folder_of(script_path).c_str());
        return std::string();
    }
    gchar *argv[] = {const_cast<gchar *>("/bin/sh"), const_cast<gchar *>(script_path.c_str()),
                     nullptr};
    // Without an input of its own the child reads /dev/null.
    GSpawnFlags flags = GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    bool started = g_spawn_async("/", argv, nullptr, flags, detach_at_idle_priority, nullptr,
                                 nullptr, nullptr);
    if (!started) {
        g_unlink(script_path.c_str());
        g_rmdir(folder_of(script_path).c_str());
        return std::string();
    }
    return script_path;
}
