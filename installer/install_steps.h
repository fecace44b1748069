// The steps of the install work and the state they share: the worker thread's window calls,
// the journal of what the run put in place (so a rollback undoes exactly that), the payload
// files, the extractor, the shortcuts, the registry and the earlier installation's log.
// Internal to the install work; the wizard uses install_work.h.
#pragma once

#include <sys/types.h>

#include <glib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "install_log/run_journal.h"
#include "installer/install_work.h"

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

// One thing this run put in place, so that a rollback undoes exactly that and no more; the same
// entries go into the journal on disk.
using PlacedPath = JournalEntry;

// A registry value as it was before the work wrote its own.
struct EarlierValue {
    std::string key;
    std::string name;
    bool existed = false;
    std::string data;
};

struct InstallWork {
    std::shared_ptr<InstallShared> shared;
    InstallPayload payload;
    GThread *worker = nullptr;
    InstallChoices choices;
    bool pauses = true;
    int progress = 0;                   // the position last shown, 0..100; it only ever rises
    std::string folder;                 // D
    bool folder_existed = true;         // written by the worker before it writes anything into D
    bool registered = false;            // the worker has written the registry entries
    std::string extractor_path;         // E
    std::string archive_path;           // A
    std::string log_path;               // L
    std::string staging;                // the fresh folder in D the extractor unpacks into
    bool folder_logged = false;         // D's own line is in the log
    int lock_fd = -1;                   // the destination's lock while this run holds it
    int journal_fd = -1;                // the journal on disk, once this run has made it
    std::set<std::string> kept_folders; // payload folders that were there before: not logged
    std::vector<PlacedPath> placed;
    std::string icon;                       // the entries' Icon: the theme name once installed
    std::vector<std::string> skipped_links; // command links left out: another's file is there
    bool keys_existed[2] = {false, false};
    std::vector<EarlierValue> earlier_values;
    std::string failure; // what a failed run could not do, and why
};

namespace install_steps
{

std::string with_trailing_slash(std::string path);
std::string without_trailing_slash(std::string path);
// Whether anything (a link included) is at path.
bool exists(const std::string &path);

// install_thread.cpp: the worker's window operations and its pauses.
// Runs a window operation on the main thread and waits until it ran; false after a Cancel.
bool on_main_thread(InstallWork *work, std::function<void()> operation);
bool stopping(InstallWork *work);
// Waits duration_ms unless a Cancel comes first; false after a Cancel.
bool wait_unless_stopped(InstallWork *work, int duration_ms);
// The pauses that let the user read the status line; none in a run without pauses.
bool pause_ms(InstallWork *work, int duration_ms);
void set_status(InstallWork *work, const char *english);

// Where the steps stand on the progress bar: each step moves the bar through its own band, by
// the bytes or entries it has done. 100 is shown only once the whole work is done.
constexpr int PROGRESS_WRITTEN = 20;   // the extractor, the archive and the log written into D
constexpr int PROGRESS_UNPACKED = 90;  // the tree unpacked (by its bytes)
constexpr int PROGRESS_PLACED = 95;    // the tree moved into D (by its entries)
constexpr int PROGRESS_SHORTCUTS = 97; // the shortcuts made
constexpr int PROGRESS_LAST_STEP = 99; // registered, the temporary files deleted
// Shows done of total of the band from..to; the bar never moves back.
void show_progress(InstallWork *work, int from, int to, guint64 done, guint64 total);

// install_journal.cpp: failures, and what the run put in place.
// The steps, as the failure names them.
constexpr char STEP_CREATE_FOLDER[] = "Could not create the folder %s";
constexpr char STEP_WRITE_FILE[] = "Could not write the file %s";
constexpr char STEP_READ_FILE[] = "Could not read the file %s";
constexpr char STEP_COMMAND_LINK[] = "Could not make the command %s";
constexpr char STEP_PLACE_FILE[] = "Could not put the file %s in place";
constexpr char STEP_START_EXTRACTOR[] = "Could not start the extractor %s";
constexpr char STEP_UNPACK[] = "Could not unpack the archive into %s";
constexpr char STEP_DESKTOP_ICON[] = "Could not save the desktop icon %s";
constexpr char STEP_MENU_ENTRY[] = "Could not save the menu entry %s";
constexpr char STEP_NO_DESKTOP[] = "Could not find the desktop folder";
constexpr char STEP_NO_PROGRAMS[] = "Could not find the Start Menu folder";
constexpr char STEP_REGISTER[] = "Could not register the program in %s";
constexpr char STEP_DELETE_TEMPORARY[] = "Could not delete the temporary file %s";
constexpr char STEP_FOREIGN_FOLDER[] =
    "The folder %s holds files that are not an earlier installation of Gardora";
constexpr char STEP_RECOVER[] = "Could not finish or undo the interrupted installation in %s";
constexpr char STEP_LINKED_FOLDER[] = "Could not put the folder %s in place";
constexpr char REASON_LINKED_FOLDER[] = "a symbolic link stands where Setup needs a folder";

std::string looked_up(InstallWork *work, const char *english);
// Notes why the run fails: the looked-up step with the path in place of its "%s", then the
// reason. The first failure is the one the user is told about. Returns result.
int failed_because(InstallWork *work, int result, const char *step, const std::string &path,
                   const std::string &reason);
// The same with the system's text for an error number as the reason (none for 0).
int failed(InstallWork *work, int result, const char *step, const std::string &path, int error);
// The system's text for error in the language shown now.
std::string system_text(int error);
// A looked-up text with a number in place of its "%d".
std::string with_number(const std::string &format, int number);

// Notes an entry in the journal on disk, when this run keeps one; false (errno set) when the
// disk did not take it. What is about to be put in place is noted before, a made folder after.
bool journal_note(InstallWork *work, const PlacedPath &entry);
// Creates folder and its missing parents from the top down, noting each one made. 0 when it is
// a folder after, else the system's error number.
int make_folders(InstallWork *work, const std::string &folder);
// Moves an earlier file at path aside until the run ends.
bool set_aside(InstallWork *work, const std::string &path);
// Puts the file at from in the place of path by a rename, setting an earlier file aside.
bool put_in_place(InstallWork *work, const std::string &from, const std::string &path);
// Only one install work at a time for one destination.
bool lock_destination(InstallWork *work);
void unlock_destination(InstallWork *work);
// Meets what an earlier run killed half way left (its journal in D): finishes or undoes it, then
// starts this run's journal with the folders made so far. A result other than 0 ends the run.
int start_journal(InstallWork *work);
// A complete run: nothing is left to undo.
void commit(InstallWork *work);
// Undoes what the run put in place. A second call finds nothing left to undo.
void roll_back(InstallWork *work);

// install_payload_files.cpp: the payload written into D and the tree moved into place.
int write_payload_file(InstallWork *work, const std::string &path, GBytes *bytes, mode_t mode,
                       guint64 *written_bytes, guint64 total_bytes);
// The room the files below folder take, as the payload's unpacked figure counts it.
guint64 room_below(const std::string &folder);
// The lines of the payload list, without line ends.
std::vector<std::string> list_lines(InstallWork *work);
int move_into_place(InstallWork *work);
// Writes a new file with data beside path and renames it into place; true when it is in place.
bool place_copy(InstallWork *work, const std::string &path, const char *data, gsize size);

// install_extractor.cpp
int run_extractor(InstallWork *work);

// install_shortcuts.cpp: desktop entries, theme icons and command links.
int install_theme_icons(InstallWork *work);
int make_shortcuts(InstallWork *work);
int make_command_links(InstallWork *work);

// install_registry.cpp
void remember_registry(InstallWork *work);
void restore_registry(InstallWork *work);

// install_earlier_log.cpp
int carry_earlier_lines(InstallWork *work);

} // namespace install_steps
