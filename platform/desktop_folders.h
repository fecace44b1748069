// Where the install work puts what the desktop finds outside the installation folder: the
// program's icons in the icon theme and the command links on the search path, for the current
// user or for all users. The uninstaller looks in the same places.
#pragma once

#include <string>
#include <vector>

// The base folder of icon themes: $XDG_DATA_HOME/icons for the user, <prefix>/share/icons for
// all users. The program's icons go into its "hicolor" theme.
std::string icon_theme_base(bool all_users);

// The folder of the command links: ~/.local/bin for the user, <prefix>/bin for all users.
std::string command_link_folder(bool all_users);

// The folder that software installed for all users lives under: /usr/local, or
// $GARDORA_SYSTEM_PREFIX when set (tests).
std::string system_prefix();

// One command put on the search path: the link's name and the program it runs, relative to the
// installation folder.
struct CommandLink {
    const char *name;
    const char *program;
};
extern const CommandLink COMMAND_LINKS[2];

// The theme icon name of the program.
extern const char PROGRAM_ICON_NAME[];

// Whether the current user may make what an installation for all users makes: each folder, or
// the nearest one of its parents that exists, can be written to and entered.
bool folders_writable(const std::vector<std::string> &folders);
