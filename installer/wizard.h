// The setup wizard: one frame with a banner, three buttons and seven pages shown one at a time.
// The wizard state is one instance for the whole run; the pages read each other's controls
// through it, and the install work reaches the pages through it too.
#pragma once

#include <gtk/gtk.h>

#include <string>

enum PageCode : int {
    PAGE_WELCOME = 10,
    PAGE_LICENSE = 15,
    PAGE_DESTINATION = 20,
    PAGE_START_MENU = 30,
    PAGE_READY = 40,
    PAGE_INSTALLING = 50,
    PAGE_FINISH = 60,
};

// Install results, stored by the install work and shown by the Finish page.
const int INSTALL_RESULT_INSTALLED = 0;
const int INSTALL_RESULT_INTERRUPTED = 1;
const int INSTALL_RESULT_NOT_RUN = -1;
const int INSTALL_RESULT_DESTINATION_BUSY = -2; // another Setup installs into the same folder

// Name of the lock a running calendar holds.
const char CALENDAR_LOCK_NAME[] = "MutexGardora";

// Free bytes of the file system that holds path (through the nearest existing folder along it)
// and that file system's mount point; false when it cannot be queried.
typedef bool (*FreeSpaceQuery)(const char *path, guint64 *free_bytes, std::string *mount_point);

struct Wizard;

// Where the install work plugs in. start runs when the Installing page has been activated
// (its progress bar at 0, for the work to move); the work stores wizard->install_result and
// navigates with +10 on the main thread when it ends. cancel runs for Cancel pressed on page 50.
struct InstallWorkHooks {
    void (*start)(Wizard *wizard);
    void (*cancel)(Wizard *wizard);
};

struct HeadingArt {
    GdkPixbuf *side_picture;            // white is transparent
    PangoFontDescription *heading_font; // 16 point
};

struct WelcomePage {
    GtkWidget *page;
    GtkWidget *intro_1006;
    GtkWidget *how_to_go_on_1007;
    GtkWidget *language_label_1004;
    GtkWidget *language_list_1003; // "English" index 0, "Russian" index 1
    HeadingArt art;
};

struct LicensePage {
    GtkWidget *page;
    GtkWidget *instruction_1005;
    GtkWidget *licence_1000; // read-only text view
    GtkWidget *how_to_accept_1006;
};

struct DestinationPage {
    GtkWidget *page;
    GtkWidget *intro_1022;
    GtkWidget *folder_1024; // entry
    GtkWidget *browse_1021;
    GtkWidget *by_default_1008;
    GtkWidget *hints_1010;
    GtkWidget *free_space_1012;
    GtkWidget *requirement_1013;
    GtkWidget *folder_browser; // the open folder chooser, else null
    std::string default_folder;
    FreeSpaceQuery free_space_query;
    guint64 required_bytes; // room the installation needs at its peak; 0 when not known
};

struct StartMenuPage {
    GtkWidget *page;
    GtkWidget *create_folder_1023;
    GtkWidget *instruction_1016;
    GtkWidget *folder_name_1025; // the edit field of the folder combo
    GtkWidget *folder_list_1025; // its list, always open
    GtkListStore *folders;       // one column, the folder names, sorted without regard to case
    GtkWidget *scope_box;
    GtkWidget *current_user_1014;
    GtkWidget *all_users_1015;
    GtkWidget *desktop_icon_1009;
    // The user can write the folders that an installation for all users needs.
    bool all_users_allowed = false;
    // The desktop icon box is greyed and unticked: for all users there is no desktop to put the
    // icon on. Whether it was ticked before, for going back to the current user.
    bool desktop_icon_held = false;
    bool desktop_icon_was_wanted = true;
};

struct ReadyPage {
    GtkWidget *page;
    GtkWidget *ready_1018;
    GtkWidget *summary_1012; // read-only text view
    GtkWidget *how_to_go_on_1019;
    std::string summary; // as built, with CR LF line ends
};

struct InstallingPage {
    GtkWidget *page;
    GtkWidget *currently_installing_1014;
    GtkWidget *status_1013;
    GtkWidget *progress_1002; // range 0..100, step 1
    int progress_position;
    guint progress_timer; // a timer moving the bar, 0 when none runs (the work moves it now)
};

struct FinishPage {
    GtkWidget *page;
    GtkWidget *outcome_1011;
    GtkWidget *failure_reason; // below the outcome: the failed step and why, after a failure
    GtkWidget *launch_1020;
    GtkWidget *how_to_finish_1010;
    HeadingArt art;
};

struct WizardOptions {
    FreeSpaceQuery free_space_query; // null: the disk's own figure
    guint64 required_bytes;          // room the installation needs at its peak; 0: not known
    InstallWorkHooks install_work;   // null members: move on to the Finish page at once
};

struct Wizard {
    int page_code;
    GtkWidget *frame;
    GtkWidget *banner;
    GtkWidget *back_1005;
    GtkWidget *next_1001;
    GtkWidget *cancel_2;
    GtkWidget *current_page;
    WelcomePage welcome;
    LicensePage license;
    DestinationPage destination;
    StartMenuPage start_menu;
    ReadyPage ready;
    InstallingPage installing;
    FinishPage finish;
    int install_result;          // 0 installed, 1 interrupted, negative a failure code
    std::string install_failure; // after a failure: the step that failed and the system's reason
    std::string install_note;    // after an installation: the commands left out, and why
    int destination_existed;     // 0 when the install work made the installation folder
    InstallWorkHooks install_work;
    guint move_on_source;   // the stand-in install work's pending move to the Finish page
    GtkWidget *message_box; // the message box now open, else null
    bool ended;             // Cancel confirmed or Finish pressed
};

// Builds the frame and its seven pages, chooses the language from the locale, shows the
// Welcome page and the frame.
Wizard *wizard_new(const WizardOptions &options);
void wizard_free(Wizard *wizard);

// Moves by step: +10 Next, -10 Back, 0 shows the current page again (see wizard.cpp).
void wizard_navigate(Wizard *wizard, int step);
// Language list index: 0 English, 1 Russian, -1 nothing selected.
void wizard_apply_language(Wizard *wizard, int index);
// Sets the text of every control, the frame buttons and the title in the active language.
void wizard_set_texts(Wizard *wizard);
void wizard_set_title(Wizard *wizard);
// The frame's Next button (with the running-calendar check on page 40).
void wizard_next_command(Wizard *wizard);
// The frame's Cancel button, Escape and the close box.
void wizard_cancel_command(Wizard *wizard);

// The title key of a page, "" for any other code.
const char *page_title_key(int page_code);
// The title key of the Finish page for an install result: the page's own after a complete
// installation, an honest one after an interrupted or failed one.
const char *finish_title_key(int install_result);
// Russian for a locale name whose language is Russian, Ukrainian, Belarusian, Lithuanian,
// Kazakh, Kyrgyz or Uzbek ("uk_UA.UTF-8"); English for any other.
bool locale_prefers_russian(const char *locale_name);
