/*
 * Keeps a per-run journal of what an install run made, set aside or staged, and undoes or
 * completes that run from it. run_journal_create writes the header and returns an append
 * descriptor; run_journal_note appends one tab-separated entry per step; run_journal_read parses
 * them back. run_journal_undo reverses the entries, and run_journal_recover first keeps only the
 * entries that name the work's own things. It then undoes the run when no "registered" entry was
 * reached, else finishes the cleanup.
 */
#include "install_log/run_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>

#include "install_log/install_log.h"

namespace
{

const char HEADER[] = "gardora-install-journal 1";
// The position of each name is the JournalEntry::Kind value it stands for, both when writing
// (KIND_NAMES[entry.kind]) and when reading (Kind(kind)), so the order here must follow the enum.
const char *const KIND_NAMES[] = {"folder", "file", "aside", "staging", "registered", "temporary"};
const int KIND_COUNT = sizeof KIND_NAMES / sizeof KIND_NAMES[0];

// Each path escaped as a C string, so that no tab or line end in a name can split an entry.
std::string escaped(const std::string &text)
{
    gchar *escaped_text = g_strescape(text.c_str(), nullptr);
    std::string result = escaped_text;
    g_free(escaped_text);
    return result;
}

std::string compressed(const std::string &text)
{
    gchar *plain = g_strcompress(text.c_str());
    std::string result = plain;
    g_free(plain);
    return result;
}

bool write_all(int fd, const std::string &text)
{
    const char *data = text.data();
    size_t size = text.size();
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 would otherwise loop forever; it is reported as a full disk.
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool exists(const std::string &path)
{
    struct stat info;
    return g_lstat(path.c_str(), &info) == 0;
}

std::string without_trailing_slash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    // A nonzero result stops the nftw walk, so one failed removal leaves the rest of the tree in
    // place.
    return remove(path);
}

// Whether aside is the hidden name beside path that the work sets an earlier file aside to.
bool aside_of(const std::string &aside, const std::string &path)
{
    gchar *folder = g_path_get_dirname(path.c_str());
    gchar *base = g_path_get_basename(path.c_str());
    // For "/a/b/f.txt" the expected prefix is "/a/b/.f.txt.gardora-old";
    // "/a/b/.f.txt.gardora-old2" also matches, but anything with a further "/" after the prefix
    // does not.
    std::string expected = std::string(folder) + "/." + base + ".gardora-old";
    g_free(folder);
    g_free(base);
    return g_str_has_prefix(aside.c_str(), expected.c_str()) &&
           aside.find('/', expected.size()) == std::string::npos;
}

} // namespace

std::string run_journal_path(const std::string &folder)
{
    return folder + RUN_JOURNAL_NAME;
}

bool run_journal_exists(const std::string &folder)
{
    struct stat info;
    return g_lstat(run_journal_path(folder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int run_journal_create(const std::string &folder)
{
    // O_EXCL makes an existing journal, left by an earlier run, an error rather than something
    // overwritten; O_NOFOLLOW refuses a link in its place.
    int fd = g_open(run_journal_path(folder).c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    if (!write_all(fd, std::string(HEADER) + "\n")) {
        int error = errno;
        close(fd);
        // A journal without its full header would be rejected by run_journal_read, so it is
        // removed rather than left behind.
        g_unlink(run_journal_path(folder).c_str());
        errno = error;
        return -1;
    }
    return fd;
}

bool run_journal_note(int fd, const JournalEntry &entry)
{
    std::string line = std::string(KIND_NAMES[entry.kind]) + "\t" + escaped(entry.path) + "\t" +
                       escaped(entry.aside) + "\n";
    return write_all(fd, line);
}

bool run_journal_read(const std::string &folder, std::vector<JournalEntry> *entries)
{
    std::string text;
    if (!install_log_read(run_journal_path(folder), &text))
        return false;
    if (!g_str_has_prefix(text.c_str(), (std::string(HEADER) + "\n").c_str()))
        return false;
    entries->clear();
    // sizeof HEADER counts the terminating zero, so it equals the header length plus one: 26, the
    // offset just past the header's line end.
    size_t start = sizeof HEADER, end;
    // A last entry cut short was only about to be done: it is left out.
    while ((end = text.find('\n', start)) != std::string::npos) {
        std::string line = text.substr(start, end - start);
        start = end + 1;
        gchar **fields = g_strsplit(line.c_str(), "\t", 3);
        // Lines with fewer than three fields or an unknown kind name are skipped, not treated as
        // an error.
        if (g_strv_length(fields) == 3) {
            for (int kind = 0; kind < KIND_COUNT; ++kind)
                if (g_str_equal(fields[0], KIND_NAMES[kind]))
                    entries->push_back(
                        {JournalEntry::Kind(kind), compressed(fields[1]), compressed(fields[2])});
        }
        g_strfreev(fields);
    }
    return true;
}

void remove_tree(const std::string &folder)
{
    // FTW_DEPTH removes contents before their folder; FTW_PHYS removes links themselves without
    // entering what they point to.
    nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> run_journal_undo(const std::vector<JournalEntry> &entries,
                                          const std::string &folder,
                                          const std::string &journal_path, bool keep_folder,
                                          std::vector<std::string> *kept_folders)
{
    std::vector<std::string> left;
    std::string own = without_trailing_slash(folder);
    bool journal_gone = journal_path.empty();
    for (const JournalEntry &entry : entries) {
        // Staging trees go first, in journal order; everything else is then undone newest first,
        // so files leave a folder before the folder is tried.
        if (entry.kind == JournalEntry::staging) {
            remove_tree(entry.path);
            if (exists(entry.path))
                left.push_back(entry.path);
        }
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        switch (entry->kind) {
        case JournalEntry::placed_file:
        case JournalEntry::temporary:
            if (g_unlink(entry->path.c_str()) != 0 && errno != ENOENT)
                left.push_back(entry->path);
            break;
        case JournalEntry::set_aside:
            // A missing aside means there was nothing to restore and is not reported.
            if (exists(entry->aside) && g_rename(entry->aside.c_str(), entry->path.c_str()) != 0)
                left.push_back(entry->aside);
            break;
        case JournalEntry::made_folder: {
            bool holds_journal =
                entry->path == own || g_str_has_prefix(own.c_str(), (entry->path + "/").c_str());
            if (holds_journal && keep_folder) {
                // Inserting at the front while walking backwards keeps the kept folders in journal
                // order, outermost first.
                if (kept_folders)
                    kept_folders->insert(kept_folders->begin(), entry->path);
                break;
            }
            if (holds_journal && !journal_gone) {
                // The journal sits inside this folder, so it must go before g_rmdir can succeed on
                // the folder.
                g_unlink(journal_path.c_str());
                journal_gone = true;
            }
            // A folder that holds what someone else put there since stays.
            g_rmdir(entry->path.c_str());
            break;
        }
        case JournalEntry::staging:
        case JournalEntry::registered:
            break;
        }
    }
    if (!journal_gone)
        g_unlink(journal_path.c_str());
    return left;
}

JournalRecovery run_journal_recover(const std::string &folder, bool keep_folder,
                                    const std::function<bool(const std::string &)> &is_ours,
                                    const std::function<bool()> &register_again)
{
    JournalRecovery recovery;
    std::string journal = run_journal_path(folder);
    // A journal that exists but cannot be read or lacks its header is reported in left and nothing
    // is touched.
    recovery.found = exists(journal);
    std::vector<JournalEntry> entries;
    if (!run_journal_read(folder, &entries)) {
        if (recovery.found)
            recovery.left.push_back(journal);
        return recovery;
    }
    // Only what the work makes: a journal never leads the recovery to another's file.
    std::vector<JournalEntry> ours;
    bool registered = false;
    for (const JournalEntry &entry : entries) {
        bool safe = false;
        switch (entry.kind) {
        case JournalEntry::staging:
            // With folder "/opt/x/", "/opt/x/.gardora-unpacked-1" passes;
            // "/opt/x/.gardora-unpacked-1/sub" fails, since it has a "/" after the folder part.
            safe = g_str_has_prefix(entry.path.c_str(), (folder + ".gardora-unpacked-").c_str()) &&
                   entry.path.find('/', folder.size()) == std::string::npos;
            break;
        case JournalEntry::set_aside:
            safe = is_ours(entry.path) && aside_of(entry.aside, entry.path);
            break;
        case JournalEntry::registered:
            registered = true;
            break;
        default:
            safe = is_ours(entry.path);
            break;
        }
        if (safe)
            ours.push_back(entry);
    }
    if (!registered) {
        // Without a "registered" entry the run stopped before completion, so only the filtered
        // entries are undone.
        recovery.left =
            run_journal_undo(ours, folder, journal, keep_folder, &recovery.kept_folders);
        return recovery;
    }
    // Everything was in place and the registry entries begun: the run is completed.
    recovery.finished = true;
    // An empty register_again skips this step; a failed one reports the folder as left.
    if (register_again && !register_again())
        recovery.left.push_back(folder);
    for (const JournalEntry &entry : ours) {
        std::string gone;
        if (entry.kind == JournalEntry::staging)
            remove_tree(entry.path);
        else if (entry.kind == JournalEntry::set_aside)
            gone = entry.aside;
        else if (entry.kind == JournalEntry::temporary)
            gone = entry.path;
        if (!gone.empty() && g_unlink(gone.c_str()) != 0 && errno != ENOENT)
            recovery.left.push_back(gone);
    }
    g_unlink(journal.c_str());
    return recovery;
}
