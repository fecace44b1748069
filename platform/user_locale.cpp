/*
 * Returns a GLib-allocated copy of the LC_MESSAGES locale name, or "C".
 */
#include "platform/user_locale.h"

#include <glib.h>
#include <locale.h>

char *user_locale_name(void)
{
    const char *name = setlocale(LC_MESSAGES, NULL);
    return g_strdup(name ? name : "C");
}
