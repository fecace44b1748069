// The install work of the setup wizard: a worker thread writes the payload into the
// installation folder D, runs the extractor on the archive, records every installed path in the
// install log, makes the shortcuts (with the program's icons in the icon theme and its commands
// on the search path), registers the program and removes its temporary files.
// Cancel stops the worker, kills the extractor and rolls back what the log records.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of the install work; the wizard shows its failure texts for every negative one.
constexpr int INSTALL_WORK_INSTALLED = 0;
constexpr int INSTALL_WORK_INTERRUPTED = 1;
constexpr int INSTALL_WORK_NO_PAGES = -1;
constexpr int INSTALL_WORK_DESTINATION_BUSY = -2; // another run installs into the same folder
constexpr int INSTALL_WORK_FOLDER_NOT_CREATED = -3;
constexpr int INSTALL_WORK_FILE_NOT_CREATED = -5;
constexpr int INSTALL_WORK_WRITE_FAILED = -6;
constexpr int INSTALL_WORK_SHORT_WRITE = -7;
constexpr int INSTALL_WORK_TEMPORARY_FILE_KEPT = -8;
constexpr int INSTALL_WORK_EXTRACTION_FAILED = -9;
constexpr int INSTALL_WORK_NO_DESKTOP_FOLDER = -10;
constexpr int INSTALL_WORK_NO_PROGRAMS_FOLDER = -11;
constexpr int INSTALL_WORK_START_MENU_NOT_CREATED = -12;
constexpr int INSTALL_WORK_SHORTCUT_NOT_SAVED = -13;
constexpr int INSTALL_WORK_NOT_REGISTERED = -14; // the uninstall entry could not be written
// D holds files that are not an earlier installation of Gardora: they are the user's.
constexpr int INSTALL_WORK_FOREIGN_FOLDER = -15;
// An earlier run killed half way left what could be neither finished nor undone.
constexpr int INSTALL_WORK_INTERRUPTED_RUN_LEFT = -16;

// Names of the temporary payload files and of the log in D.
constexpr char INSTALL_EXTRACTOR_NAME[] = "7za";
constexpr char INSTALL_ARCHIVE_NAME[] = "data.7z";
constexpr char INSTALL_LOG_FILE_NAME[] = "uninstall.txt";

// The three payload resources; each holder keeps a reference.
struct InstallPayload {
    GBytes *extractor = nullptr; // written to E: a 7-Zip console program
    GBytes *archive = nullptr;   // written to A: the installation tree, 7z
    GBytes *list = nullptr;      // written to L: the tree's folders and files, one a line
    // Room the unpacked tree takes: every file's size rounded up to whole blocks of
    // INSTALL_BLOCK_BYTES, and a block for every folder; 0 when not known.
    guint64 unpacked_bytes = 0;

    InstallPayload() = default;
    InstallPayload(GBytes *extractor_bytes, GBytes *archive_bytes, GBytes *list_bytes);
    InstallPayload(const InstallPayload &other);
    InstallPayload &operator=(const InstallPayload &other);
    ~InstallPayload();
};

// The block that the room of a file is counted in.
constexpr guint64 INSTALL_BLOCK_BYTES = 4096;

// Room the work needs at its peak in the file system of D: the extractor, the archive and the
// log written into D (each in whole blocks, and a block for the lines appended to the log), and
// the tree unpacked beside them into a folder of its own before the first two are deleted.
// 0 when the unpacked tree's room is not known.
guint64 install_payload_peak_bytes(const InstallPayload &payload);

// What the wizard's pages hold when the installation starts.
struct InstallChoices {
    bool pages_found = true;       // the Start Menu and Installing pages exist
    std::string folder_text;       // the Destination page's folder field
    bool start_menu_folder = true; // "Create the Start Menu folder"
    std::string start_menu_name = "Gardora";
    bool all_users = false;    // "For all users"; decides the desktop icon's scope too
    bool desktop_icon = true;  // "Create a desktop icon"
    bool russian_help = false; // the Russian texts are active: the help link opens Gardora_ru.chm
    // The wizard's text lookup, for the shortcuts' descriptions.
    std::function<std::string(const std::string &english)> lookup;
    // The Russian text of an English one whatever language is active, for the entries' Name[ru]
    // and Comment[ru]; without it the entries have no Russian texts.
    std::function<std::string(const std::string &english)> russian;
};

// The window operations of the work. The worker runs each on the main thread and waits for it;
// none runs after a Cancel.
struct InstallWindow {
    std::function<void(const char *english)> set_status; // status line: the text to look up
    std::function<void(int percent)> set_progress;
    std::function<void(int result)> store_result;
    std::function<void()> stop_timer;
    std::function<void()> navigate_next; // on to the Finish page
    // True while the move to the Finish page must wait (the user is asked whether to cancel);
    // the worker asks again until it is false or a Cancel comes.
    std::function<bool()> finish_held;
};

// The installation folder from the folder field's text: absolute, ending in "/".
std::string install_folder_from_text(const std::string &text);

// Creates folder with every missing parent; true when it is a folder afterwards.
bool create_folder_with_parents(const std::string &folder);

// Reads a shell folder: "Common Desktop" and "Common Programs" from the machine's key, others
// from the user's. On failure *path is "/" and the result false.
bool read_shell_folder(const std::string &name, std::string *path);

// Whether folder (ending in "/") holds an earlier installation of Gardora, or a run of one that
// was interrupted: the registry's uninstall entry names its uninstaller, or its install log has
// the lines the install work writes (the log itself, the folder's own line, the uninstaller and
// the calendar), or it holds the journal of an unfinished run. Anything else in it is not
// Gardora's.
bool install_folder_is_gardoras(const std::string &folder);
// Whether folder holds nothing (a missing folder holds nothing) but this run's own journal.
bool install_folder_is_empty(const std::string &folder);

// Registers the program under the uninstall key and the application paths for folder D; false
// when a key or value could not be written.
bool register_program(const std::string &install_folder);

// Deletes what register_program wrote.
void unregister_program();

// The install work of one installer run.
struct InstallWork;
struct InstallWorkDeleter {
    void operator()(InstallWork *work) const;
};
using InstallWorkPtr = std::unique_ptr<InstallWork, InstallWorkDeleter>;

InstallWorkPtr install_work_new(const InstallPayload &payload, const InstallWindow &window);
// Main thread: forms D from the choices and starts the worker.
void install_work_start(InstallWork *work, const InstallChoices &choices);
// Main thread: stops the worker wherever it is (its window operations are dropped), kills the
// extractor's process group and waits for the worker to end. Harmless when it never started.
void install_work_stop(InstallWork *work);
// Main thread, after install_work_stop: undoes what this run put in place and nothing else:
// the files it placed go, the earlier files it replaced come back, the folders it made go once
// empty (and D when its own line was logged and it is empty), the registry entries are as they
// were. A failed run has already rolled itself back; a complete run has nothing left to undo.
void install_work_roll_back(InstallWork *work);

// The installation folder D, once started.
const std::string &install_work_folder(const InstallWork *work);
// Whether D existed before the work; 1 until the work has looked.
bool install_work_folder_existed(const InstallWork *work);
// After a failed run: the step that failed, with the path it worked on, and the system's
// reason, in the language of the choices' lookup ("Could not create the folder /opt/Gardora:
// Permission denied"). Empty until a step fails.
const std::string &install_work_failure(const InstallWork *work);
// The command links the work left out because another program's file was in their place (or
// the folder for them, when it could not be made).
const std::vector<std::string> &install_work_skipped_links(const InstallWork *work);
// Runs the work's steps on the calling thread, without the pauses, and returns the result; a
// failed run is rolled back. A complete run is final unless keep_undo asks to keep what a
// rollback needs. For the benchmark, which times a whole installation, and tests.
int install_work_run_now(InstallWork *work, const InstallChoices &choices, bool with_pauses,
                         bool keep_undo = false);
