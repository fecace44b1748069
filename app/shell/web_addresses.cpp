/*
 * Builds a page address by putting the site that app_state's russian_locale picks before
 * page_path.
 */
#include "app/shell/web_addresses.h"

#include <glib.h>

#include "app/shell/app_state.h"

char *regional_page_address(const char *page_path)
{
    const char *site = app_state().russian_locale ? GARDORA_SITE_RUSSIAN : GARDORA_SITE_INTERNATIONAL;
    return g_strdup_printf("%s%s", site, page_path);
}
