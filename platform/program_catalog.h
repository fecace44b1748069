// The message catalogs of a program started from an installation tree: bin/<program> finds them
// in ../share/locale beside its own folder, wherever the tree was installed.
#pragma once

// Binds and selects the "gardora" text domain (UTF-8) in the tree of the running program; argv0
// serves when /proc/self/exe cannot be read.
void bind_program_catalog(const char *argv0);
