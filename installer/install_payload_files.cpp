#include "installer/install_work.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <algorithm>

#include "installer/install_steps.h"

using namespace install_steps;

namespace
{

// Payload files are written in pieces so that a Cancel is noticed between them.
const gsize WRITE_CHUNK_BYTES = 256 * 1024;
// The settings file of an earlier installation is the user's: a re-install keeps it.
const char SETTINGS_FILE[] = "bin/gardora.ini";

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

namespace install_steps
{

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
    // A run killed while it writes leaves no stray copy: the journal names it.
    if (!journal_note(work, {PlacedPath::temporary, temporary, ""})) {
        int error = errno;
        close(fd);
        g_unlink(temporary.c_str());
        return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE, path, error);
    }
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

// Moves the unpacked tree from the staging folder into D, entry by entry in the order of the
// list (folders before their contents), each file by a rename.
int move_into_place(InstallWork *work)
{
    gsize size = 0;
    const char *data = work->payload.list
                           ? static_cast<const char *>(g_bytes_get_data(work->payload.list, &size))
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
            struct stat there;
            bool present = g_lstat(path.c_str(), &there) == 0;
            // Files go only through real folders: through a link they would land elsewhere, and
            // the uninstaller, which never follows one, could not take them again.
            if (present && S_ISLNK(there.st_mode))
                return failed_because(work, INSTALL_WORK_FOLDER_NOT_CREATED, STEP_LINKED_FOLDER,
                                      path, looked_up(work, REASON_LINKED_FOLDER));
            if (present && S_ISDIR(there.st_mode)) {
                work->kept_folders.insert(line);
                continue;
            }
            if (present && !set_aside(work, path))
                return failed(work, INSTALL_WORK_FILE_NOT_CREATED, STEP_PLACE_FILE, path, errno);
            if (g_mkdir(path.c_str(), 0755) != 0)
                return failed(work, INSTALL_WORK_FOLDER_NOT_CREATED, STEP_CREATE_FOLDER, path,
                              errno);
            work->placed.push_back({PlacedPath::made_folder, path, ""});
            if (!journal_note(work, work->placed.back()))
                return failed(work, INSTALL_WORK_WRITE_FAILED, STEP_WRITE_FILE,
                              run_journal_path(work->folder), errno);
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
    if (!journal_note(work, {PlacedPath::temporary, temporary, ""})) {
        g_unlink(temporary.c_str());
        return false;
    }
    bool placed = g_file_set_contents(temporary.c_str(), data, gssize(size), nullptr) &&
                  g_chmod(temporary.c_str(), 0644) == 0 && put_in_place(work, temporary, path);
    if (!placed)
        g_unlink(temporary.c_str());
    return placed;
}

// Copies the installed tree's theme icons into the icon theme, so that the entries name the

} // namespace install_steps
