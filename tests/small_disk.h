// A small file system for tests of a full disk: a tmpfs of a given size mounted on a folder in a
// child process that has a mount namespace of its own (a user namespace too when the test does
// not run as root), so nothing outside the child ever sees the mount and it ends with the child.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace small_disk
{

inline bool write_text(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    return close(fd) == 0 && ok;
}

// In the child: a private mount namespace with the tmpfs on folder; "" or why it failed.
inline std::string mount_small_disk(const std::string &folder, unsigned long long size_bytes)
{
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no mount namespace: ") + strerror(errno);
        // The caller's own ids become root's in the new namespace, as unshare -r does.
        write_text("/proc/self/setgroups", "deny");
        if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return std::string("no id map: ") + strerror(errno);
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts not private: ") + strerror(errno);
    std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("no tmpfs: ") + strerror(errno);
    return "";
}

// Runs body in a child process with a tmpfs of size_bytes (whole pages) on folder, an existing
// empty folder. True with body's report in *report; false with the reason in *report when the
// system gives no mount namespace (the caller skips).
inline bool run_on_small_disk(const std::string &folder, unsigned long long size_bytes,
                              const std::function<std::string()> &body, std::string *report)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        *report = "no pipe";
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string problem = mount_small_disk(folder, size_bytes);
        std::string text = problem.empty() ? "+" + body() : "-" + problem;
        const char *data = text.data();
        size_t left = text.size();
        while (left > 0) {
            ssize_t written = write(channel[1], data, left);
            if (written <= 0)
                break;
            data += written;
            left -= size_t(written);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, size_t(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (text.empty()) {
        *report = "the child ended without a report";
        return true;
    }
    *report = text.substr(1);
    return text[0] == '+';
}

} // namespace small_disk
