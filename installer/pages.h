// The wizard's pages: building them, their texts, what each does when activated, and the
// choices the install work reads from them.
#pragma once

#include <string>

#include "installer/wizard.h"

// Builders: each makes its page (a fixed of 322×137 dialog units, hidden) and its controls.
void welcome_page_build(Wizard *wizard);
void license_page_build(Wizard *wizard);
void destination_page_build(Wizard *wizard);
void start_menu_page_build(Wizard *wizard);
void ready_page_build(Wizard *wizard);
void installing_page_build(Wizard *wizard);
void finish_page_build(Wizard *wizard);
void pages_free(Wizard *wizard);

// Sets the control texts of every page that exists, in the active language.
void pages_set_texts(Wizard *wizard);

// Page-activated notifications, sent right before the page is shown.
void ready_page_on_activated(Wizard *wizard);
void installing_page_on_activated(Wizard *wizard);
void finish_page_on_activated(Wizard *wizard);
// The Finish button: starts the calendar when "Launch Gardora Now" is checked.
void finish_page_on_finish_request(Wizard *wizard);

// Installing page, for the install work. Like every function here they run on the main thread
// only; a worker carries its calls over (g_main_context_invoke).
void installing_page_set_status(Wizard *wizard, const char *english);
void installing_page_set_progress(Wizard *wizard, int position);
void installing_page_stop_timer(Wizard *wizard);

// Free-space and requirement lines of the Destination page for path (null: the default
// folder); false, with the lines unchanged, when the disk cannot be queried.
bool destination_refresh_free_space(Wizard *wizard, const char *path);
// The real query: statvfs of the nearest existing folder along an absolute path, the bytes
// available to the user (available blocks times the fragment size; root's reserve left out).
bool disk_free_space(const char *path, guint64 *free_bytes, std::string *mount_point);
// "Free space on a disk  <mount point> 12.34 Gb." in the active language and C locale.
std::string free_space_line(const std::string &mount_point, guint64 free_bytes);
// "Requirements to install program: 17 Mb.": the room the installation needs in whole
// mebibytes, rounded up; 10 when it is not known (0).
std::string requirement_line(guint64 required_bytes = 0);
// Checks that the file system of folder (through its nearest existing folder) has room for the
// installation's peak need; the message, in the active language, or "" when there is room or
// the need or the disk's figure is not known.
std::string destination_room_problem(Wizard *wizard, const std::string &folder);
// The destination for a folder chosen in the folder browser: the chosen folder with the default
// folder's last name ("Gardora") appended, unless the chosen folder already has that name.
std::string browsed_destination(const std::string &chosen, const std::string &default_folder);
// The default installation folder: "ProgramFilesDir" + "Gardora".
std::string default_destination_folder();

// Checks the Destination page's folder text: trimmed, with a leading "~" taken as the home
// folder, it must be an absolute path without a line break (the install log holds one path a
// line). Returns the English key of the refusal, or null with the folder in *folder.
const char *destination_folder_problem(const std::string &text, std::string *folder);
// Checks that the absolute folder may be installed into: not the root folder, a system folder
// or the home folder itself, and either empty (or missing) or an earlier installation of Gardora.
// Returns the English key of the refusal, a format with "%s" for the folder and then for the
// proposal, which is set to a folder "Gardora" inside it; null when the folder may be used.
const char *destination_ownership_problem(const std::string &folder, std::string *proposal);
// Checks a Start Menu folder name: it must stay inside the menu folder (no leading "/", no "."
// or ".." part, no empty part) and hold no line break. The English key of the refusal, or null.
const char *start_menu_name_problem(const std::string &name);

// The Ready page's summary, CR LF line ends.
std::string ready_summary(const std::string &destination, bool start_menu_folder, bool all_users,
                          const std::string &folder_name, bool desktop_icon);

// The painted headings of the Welcome page and of the Finish page for an install result.
std::string welcome_heading();
std::string finish_heading(int install_result);
// A heading is centred in the page less its left 135 and top 10 pixels, in the heading font;
// the caller frees the layout.
const int HEADING_LEFT_PX = 135;
const int HEADING_TOP_PX = 10;
PangoLayout *heading_layout(GtkWidget *page, const HeadingArt &art, const std::string &heading);

// Widgets shared by the page sources.
GtkWidget *new_page_fixed();
GtkWidget *new_static_text(GtkWidget *page, int x, int y, int w, int h,
                           GtkWidget *moves_with = NULL);
void set_static_text(GtkWidget *label, const char *english);

// The choices, as the install work reads them.
std::string wizard_destination(const Wizard *wizard);            // Destination 1024, verbatim
bool wizard_start_menu_folder_wanted(const Wizard *wizard);      // 1023
bool wizard_for_all_users(const Wizard *wizard);                 // 1015
std::string wizard_start_menu_folder_name(const Wizard *wizard); // 1025, verbatim
bool wizard_desktop_icon_wanted(const Wizard *wizard);           // 1009
bool wizard_launch_wanted(const Wizard *wizard);                 // Finish 1020
bool wizard_russian_active();                                    // the Russian table is active
