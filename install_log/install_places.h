// What the setup programs consider theirs outside the installation folder: the places where the
// install work puts desktop entries, theme icons and command links, and the test that decides
// whether an absolute path in a log or a journal names something the work makes there.
#pragma once

#include <string>
#include <vector>

// The places outside the installation folder where the install work puts things.
struct WorkPlaces {
    std::vector<std::string> shortcut_roots; // the desktop and applications-menu folders
    std::vector<std::string> icon_roots;     // the icon theme bases (".../icons")
    std::vector<std::string> command_roots;  // the folders of the command links
};

// The places of the current registry and user: the shell folders the registry names, and the
// icon theme bases and command link folders for the user and for all users.
WorkPlaces work_places();

// Whether an absolute log line names something the install work makes: the installation folder
// (base) or a path in it; a real folder above base (made for it); a desktop entry or folder in
// one of the shortcut roots, or that root itself when a real folder; the theme icon or a folder
// in one of the icon roots (or that root); a command link in one of the command roots that is
// still a symbolic link into base (or that root itself, a folder). Any other absolute line is
// someone else's and stays.
bool absolute_line_is_ours(const std::string &line, const std::string &base,
                           const WorkPlaces &places);
// The same with shortcut roots only.
bool absolute_line_is_ours(const std::string &line, const std::string &base,
                           const std::vector<std::string> &roots);
