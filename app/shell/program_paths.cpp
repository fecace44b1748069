#include "app/shell/program_paths.h"

#include <glib.h>
#include <string.h>

char *program_folder(const char *path)
{
    if (!path)
        return NULL;
    long length = (long)strlen(path);
    for (long i = length - 3; i >= 1; i--) {
        if (path[i] == '/' || path[i] == '\\')
            return g_strndup(path, (gsize)i);
    }
    return NULL;
}
