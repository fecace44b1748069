// Shared helpers of the uninstaller's tests: scratch folders, files, waiting, and the
// environment a test installation lives in.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <string>

// Spawns rm -rf, found through PATH, and waits for it. Errors are ignored, so a failed removal
// leaves the folder without notice.
inline void remove_folder(const std::string &path)
{
    gchar *argv[] = {const_cast<gchar *>("rm"), const_cast<gchar *>("-rf"),
                     const_cast<gchar *>(path.c_str()), nullptr};
    g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
}

// Makes a fresh folder under the system temp folder, with unique characters in place of XXXXXX,
// and deletes it with all its contents when destroyed. Copying is deleted so that two objects
// never remove the same tree.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        gchar *made = g_dir_make_tmp("gardora-uninstall-test-XXXXXX", nullptr);
        // If the folder cannot be made, every path built on it points under /nonexistent.
        path = made ? made : "/nonexistent";
        g_free(made);
    }
    ~ScratchFolder() { remove_folder(path); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
};

inline void write_file(const std::string &path, const std::string &text)
{
    // Replaces the whole file; a failure is ignored.
    g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

inline std::string read_file(const std::string &path)
{
    gchar *data = nullptr;
    gsize size = 0;
    // On failure a marker string comes back, so a comparison with the expected text fails visibly
    // instead of matching empty text.
    if (!g_file_get_contents(path.c_str(), &data, &size, nullptr))
        return "<unreadable>";
    std::string text(data, size);
    g_free(data);
    return text;
}

inline bool path_exists(const std::string &path)
{
    struct stat info;
    // lstat rather than stat, so a symbolic link counts as present even when its target is gone.
    return lstat(path.c_str(), &info) == 0;
}

inline std::string path_folder(const std::string &path)
{
    // For example /a/b/c gives /a/b. With no slash, rfind gives npos and the whole string comes
    // back.
    return path.substr(0, path.rfind('/'));
}

// Polls condition for up to 30 s; ends as soon as it holds.
template <typename Condition> bool wait_until(Condition condition)
{
    gint64 end_us = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!condition()) {
        if (g_get_monotonic_time() > end_us)
            return false;
        g_usleep(20000);
    }
    return true;
}

// Sets an environment variable for the life of the object.
class EnvOverride
{
  public:
    // Remembers whether the variable existed and its old value, so the destructor can restore it
    // or unset it. name is kept as a pointer and must outlive the object, as the string literals
    // passed here do.
    EnvOverride(const char *name, const std::string &value) : name_(name)
    {
        const char *old = g_getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        g_setenv(name, value.c_str(), TRUE);
    }
    ~EnvOverride()
    {
        if (had_)
            g_setenv(name_, old_.c_str(), TRUE);
        else
            g_unsetenv(name_);
    }
    EnvOverride(const EnvOverride &) = delete;
    EnvOverride &operator=(const EnvOverride &) = delete;

  private:
    const char *name_;
    bool had_;
    std::string old_;
};
