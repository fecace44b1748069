// Paths derived from the program file's own name.
#pragma once

// The folder of program_path: cut at the last separator found scanning back from the
// third-last character down to the second. Newly allocated; NULL when there is none.
char *program_folder(const char *program_path);
