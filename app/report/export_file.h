// Writing an export to the file the user named, whole or not at all.
#pragma once

#include <glib.h>

// Writes text into a fresh file beside path and renames it over path, so that a reader never
// sees a half-written export and a failure leaves whatever stood at path untouched. On failure
// returns false and sets error (G_FILE_ERROR) to the system's reason alone, without a name.
bool write_export_file(const char *path, const char *text, GError **error);
