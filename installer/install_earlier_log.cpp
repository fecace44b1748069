#include <errno.h>
#include <sys/stat.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <map>

#include "install_log/install_log.h"
#include "installer/install_steps.h"
#include "platform/registry.h"

namespace install_steps
{

namespace
{

// The earlier log this run set aside, or "" on a first installation.
std::string earlier_log(const InstallWork *work)
{
    for (const PlacedPath &step : work->placed)
        if (step.kind == PlacedPath::set_aside && step.path == work->log_path)
            return step.aside;
    return "";
}

// The complete lines of a log's text.
std::vector<std::string> complete_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Whether a log's text is the log the install work writes into folder: it names itself, the
// folder, the uninstaller and the calendar.
bool log_is_gardoras(const std::string &text, const std::string &folder)
{
    std::vector<std::string> lines = complete_lines(text);
    for (const std::string &needed : {std::string(INSTALL_LOG_FILE_NAME), folder,
                                      std::string("uninstall"), std::string("bin/Gardora")})
        if (std::find(lines.begin(), lines.end(), needed) == lines.end())
            return false;
    return true;
}

// A log line as the absolute path it names, without a trailing "/", for comparing lines.
std::string logged_path(const InstallWork *work, const std::string &line)
{
    std::string path = line[0] == '/' ? line : work->folder + line;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// On a re-install, what the earlier installation made and this run did not make again (a
// desktop icon no longer wanted, a menu folder of another name, folders that already existed
// this time) stays in the log when it is Gardora's, or the uninstaller would leave it behind. Each
// such line that still names something is put before the first line of this run below it, else at
// the end, so folders still come before what they hold. The uninstaller's own checks still guard
// each line.
int carry_earlier_lines(InstallWork *work)
{
    std::string aside = earlier_log(work);
    struct stat info;
    std::string earlier, current;
    // Another program's log is not Gardora's to carry: its lines stay out.
    if (aside.empty() || g_lstat(aside.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !install_log_read(aside, &earlier) || !log_is_gardoras(earlier, work->folder))
        earlier.clear();
    if (!install_log_read(work->log_path, &current))
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, work->log_path, errno);

    // The payload's folders that were there before are not this run's: they are not logged.
    std::vector<std::string> lines;
    bool any = false;
    for (const std::string &line : complete_lines(current)) {
        if (work->kept_folders.count(line))
            any = true;
        else
            lines.push_back(line);
    }
    size_t start = current.rfind('\n') == std::string::npos ? 0 : current.rfind('\n') + 1, end;
    std::string unfinished = current.substr(start);
    // Each path of this run's log with the first line that names it, sorted so that the paths
    // below a folder follow it.
    std::map<std::string, size_t> first_line;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty())
            first_line.emplace(logged_path(work, lines[i]), i);

    std::vector<std::vector<std::string>> carried(lines.size() + 1);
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

} // namespace install_steps

bool install_folder_is_empty(const std::string &folder)
{
    GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return !install_steps::exists(folder);
    bool empty = true;
    while (const char *name = g_dir_read_name(dir))
        if (!g_str_equal(name, RUN_JOURNAL_NAME))
            empty = false;
    g_dir_close(dir);
    return empty;
}

bool install_folder_is_gardoras(const std::string &folder)
{
    if (run_journal_exists(folder))
        return true;
    std::string uninstaller;
    if (registry_read_value(RegistryRoot::local_machine,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora",
                            "UninstallString", &uninstaller) &&
        uninstaller == folder + "uninstall")
        return true;
    std::string text;
    return install_log_read(folder + INSTALL_LOG_FILE_NAME, &text) &&
           install_steps::log_is_gardoras(text, folder);
}
