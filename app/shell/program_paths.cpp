#include "app/shell/program_paths.h"

#include <glib.h>
#include <string.h>
#include <unistd.h>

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

bool packaged_layout(void)
{
    return access("gardora.ini", F_OK) != 0 &&
           access(PACKAGE_DATA_FOLDER "/gardora.ini", F_OK) == 0;
}
