#include "platform/program_catalog.h"

#include <glib.h>
#include <libintl.h>

void bind_program_catalog(const char *argv0)
{
    char *program = g_file_read_link("/proc/self/exe", NULL);
    if (!program)
        program = g_strdup(argv0);
    char *folder = g_path_get_dirname(program);
    char *locale_dir = g_build_filename(folder, "..", "share", "locale", NULL);
    // The package keeps the help viewer in lib/gardora/, one level deeper.
    if (!g_file_test(locale_dir, G_FILE_TEST_IS_DIR) && g_str_has_suffix(folder, "/lib/gardora")) {
        g_free(locale_dir);
        locale_dir = g_build_filename(folder, "..", "..", "share", "locale", NULL);
    }
    bindtextdomain("gardora", locale_dir);
    bind_textdomain_codeset("gardora", "UTF-8");
    textdomain("gardora");
    g_free(locale_dir);
    g_free(folder);
    g_free(program);
}
