// Writing an export to the file the user named, whole or not at all; and the whole-file
// replacement beneath it, which the settings file uses too.
#pragma once

#include <glib.h>
#include <sys/stat.h>

// Writes text into a fresh file beside path and renames it over path, so that a reader never
// sees a half-written export and a failure leaves whatever stood at path untouched. A symbolic
// link is written through to its target where may_follow_link allows it, a file that is replaced
// keeps its mode, and anything but a regular file (a folder, a FIFO, a device, a socket) is
// refused. On failure returns false and sets error (G_FILE_ERROR) to the reason alone, without
// a name.
bool write_export_file(const char *path, const char *text, GError **error);

// The kernel's protected-symlink rule (fs.protected_symlinks), whatever the system's setting:
// the link at link_path, whose lstat is link, is followed when the caller owns it, when its
// folder is not both sticky and writable by all (as /tmp is), or when the folder's owner owns
// it. So nobody can plant a link in a shared folder that makes us write into a file of ours.
bool may_follow_link(const char *link_path, const struct stat &link);

// The file a symbolic link at path finally names (a copy of path when it is no link), so that a
// write replaces the target and keeps the link. NULL with errno ELOOP for a loop of links and
// EACCES for a link that may_follow_link refuses. Free with g_free.
char *resolve_links(const char *path);

// Replaces the regular file at path (or makes it) with length bytes of text: they go into a
// fresh file named by the g_mkstemp template fresh_name in the same folder, which is held locked
// while it is written and then renamed over path, so that a reader sees the old file or the new
// one whole, whenever the writer is stopped. A file that is replaced keeps its mode; a new one
// is 0666 less the umask. On failure returns false and sets error (G_FILE_ERROR) to the reason.
bool replace_file(const char *path, const char *text, gsize length, const char *fresh_name,
                  GError **error);

// Removes from folder the fresh files of replace_file that a killed writer left: names of prefix
// and six letters or digits, regular files of the caller's own that no writer holds.
void remove_stale_fresh_files(const char *folder, const char *prefix);
