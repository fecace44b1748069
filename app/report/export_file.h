// Writing an export to the file the user named, whole or not at all.
#pragma once

#include <glib.h>

// Writes text into a fresh file beside path and renames it over path, so that a reader never
// sees a half-written export and a failure leaves whatever stood at path untouched. A symbolic
// link is written through to its target, a file that is replaced keeps its mode, and anything
// but a regular file (a folder, a FIFO, a device, a socket) is refused. On failure returns false
// and sets error (G_FILE_ERROR) to the reason alone, without a name.
bool write_export_file(const char *path, const char *text, GError **error);

// The file a symbolic link at path finally names (a copy of path when it is no link), so that a
// write replaces the target and keeps the link. NULL with errno ELOOP for a loop of links. Free
// with g_free.
char *resolve_links(const char *path);
