// Shortcuts as freedesktop desktop entries: a program entry (Type=Application) for a program and
// its arguments, and a web link (Type=Link) for an address. Menus show only program entries, so
// an address the menu offers is opened by a program entry that runs xdg-open on it.
#pragma once

#include <map>
#include <string>
#include <vector>

// One argument of an Exec line: quoted when it holds a reserved character, "%" doubled.
std::string desktop_entry_exec_argument(const std::string &argument);

// A value of type string with its backslashes, line ends and tabs escaped.
std::string desktop_entry_escape(const std::string &value);

struct ShortcutEntry {
    std::string name;                 // Name: the link's base name
    std::string comment;              // Comment: the description
    std::vector<std::string> command; // Exec: program and arguments; empty for a web link
    std::string working_folder;       // Path (program entries only)
    std::string url;                  // URL (web links only)
    std::string icon;                 // Icon: a file path or a theme icon name
    std::string categories;           // Categories (program entries only), ";" after each
    // Name[locale] and Comment[locale], by locale ("ru"); empty texts are left out.
    std::map<std::string, std::string> localized_names;
    std::map<std::string, std::string> localized_comments;
};

// The entry's text: "[Desktop Entry]" and its keys, one a line.
std::string desktop_entry_text(const ShortcutEntry &entry);

// Writes the entry to path, replacing it whole; executable ones are made runnable, as desktops
// require before they start an entry from the desktop folder. False when it could not be saved.
bool desktop_entry_save(const std::string &path, const ShortcutEntry &entry, bool executable);
