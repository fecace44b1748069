#include <errno.h>
#include <sys/stat.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <map>

#include "install_log/install_log.h"
#include "installer/install_steps.h"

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

} // namespace install_steps
