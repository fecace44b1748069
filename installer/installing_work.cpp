/*
 * Connects the wizard's Installing page to an install work. installing_work_hooks stores the
 * payload and hands back start and cancel hooks. start gathers the user's choices and a set of
 * window callbacks, then creates and starts the work. cancel stops the work and rolls it back, and
 * installing_work_end drops the work and the payload. Both live in file-scope variables, so the
 * hooks must be made before start runs, and only the latest started work is reachable.
 */
#include "installer/installing_work.h"

#include "installer/pages.h"
#include "installer/texts.h"

static void start_installing_work(Wizard *wizard);
static void cancel_installing_work(Wizard *wizard);

namespace
{

// One install work per installer run, driven from the main thread.
InstallPayload installing_payload;
InstallWorkPtr installing;

} // namespace

InstallWorkHooks installing_work_hooks(const InstallPayload &payload)
{
    // Kept for start_installing_work, which reads it when the page is activated rather than at
    // hook time.
    installing_payload = payload;
    InstallWorkHooks hooks;
    hooks.start = start_installing_work;
    hooks.cancel = cancel_installing_work;
    return hooks;
}

void installing_work_end()
{
    installing.reset();
    installing_payload = InstallPayload();
}

static void start_installing_work(Wizard *wizard)
{
    InstallChoices choices;
    // True only when both the Start Menu page and the Installing page were built.
    choices.pages_found = wizard->start_menu.page && wizard->installing.page;
    choices.folder_text = wizard_destination(wizard);
    choices.start_menu_folder = wizard_start_menu_folder_wanted(wizard);
    choices.start_menu_name = wizard_start_menu_folder_name(wizard);
    choices.all_users = wizard_for_all_users(wizard);
    choices.desktop_icon = wizard_desktop_icon_wanted(wizard);
    choices.russian_help = wizard_russian_active();
    // Both translators turn the C strings from the text tables into std::string for the work.
    choices.lookup = [](const std::string &english) {
        return std::string(text_lookup(english.c_str()));
    };
    choices.russian = [](const std::string &english) {
        return std::string(text_russian(english.c_str()));
    };

    InstallWindow window;
    window.set_status = [wizard](const char *english) {
        installing_page_set_status(wizard, english);
    };
    window.set_progress = [wizard](int percent) { installing_page_set_progress(wizard, percent); };
    // Reads the failure, skipped links and folder flag from the file-scope work that start created
    // below.
    window.store_result = [wizard](int result) {
        wizard->install_result = result;
        wizard->install_failure = install_work_failure(installing.get());
        wizard->install_note.clear();
        for (const std::string &path : install_work_skipped_links(installing.get())) {
            char *note = g_strdup_printf(
                text_lookup("The command %s was not made: a file of yours or of another "
                            "program is in its place."),
                path.c_str());
            // Notes are joined by newlines with none before the first, so two skipped paths give
            // "note1\nnote2".
            wizard->install_note += std::string(wizard->install_note.empty() ? "" : "\n") + note;
            g_free(note);
        }
        wizard->destination_existed = install_work_folder_existed(installing.get()) ? 1 : 0;
    };
    window.stop_timer = [wizard] { installing_page_stop_timer(wizard); };
    window.navigate_next = [wizard] { wizard_navigate(wizard, 10); };
    // The work is told to hold its finish while a message box is open.
    window.finish_held = [wizard] { return wizard->message_box != NULL; };

    // Replaces any work held from an earlier start; the payload is the one stored by
    // installing_work_hooks.
    installing = install_work_new(installing_payload, window);
    install_work_start(installing.get(), choices);
}

static void cancel_installing_work(Wizard *wizard)
{
    // The progress timer is stopped even when no work exists, so the page never keeps ticking
    // after Cancel.
    installing_page_stop_timer(wizard);
    if (installing)
        install_work_stop(installing.get());
    wizard->install_result = INSTALL_RESULT_INTERRUPTED;
    if (installing) {
        // Whether the folder existed is read before the roll-back runs.
        wizard->destination_existed = install_work_folder_existed(installing.get()) ? 1 : 0;
        install_work_roll_back(installing.get());
    }
    // Leaves the page the same way store_result's navigate_next does after a finished work.
    wizard_navigate(wizard, 10);
}
