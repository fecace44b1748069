// Paths derived from the program file's own name.
#pragma once

// The folder of program_path: cut at the last separator found scanning back from the
// third-last character down to the second. Newly allocated; NULL when there is none.
char *program_folder(const char *program_path);

// The Debian package puts the calendar into /usr/bin, where nothing else of it may lie: its
// help viewer goes to ../lib/gardora/ and its help files, pictures and shipped settings to
// ../share/gardora/. Such a layout is recognised from the current folder (the program's own,
// after start-up): no shipped settings file here, one in ../share/gardora/.
bool packaged_layout(void);

// The folder of the package's shared files, relative to the program's folder.
#define PACKAGE_DATA_FOLDER "../share/gardora"
// The folder of the package's private programs, relative to the program's folder.
#define PACKAGE_PROGRAM_FOLDER "../lib/gardora"
