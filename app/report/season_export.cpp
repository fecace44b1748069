#include "app/report/season_export.h"

#include <string.h>

#include <initializer_list>

#include "app/moon/intl.h"

const char *const WORK_FILE_WORDS[8] = {
    N_("sowing"),   N_("harvesting"), N_("harvesting for keeping"), N_("weeding"),
    N_("thinning"), N_("watering"),   N_("haymaking"),              N_("firewood")};

namespace
{

const glong FILE_NAME_PART_MAX_CHARS = 48;

} // namespace

char *file_name_part(const char *text)
{
    GString *part = g_string_new(NULL);
    if (text && g_utf8_validate(text, -1, NULL)) {
        char *lower = g_utf8_strdown(text, -1);
        bool hyphen = false;
        glong chars = 0;
        for (const char *p = lower; *p && chars < FILE_NAME_PART_MAX_CHARS;
             p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            if (!g_unichar_isalnum(c)) {
                hyphen = part->len > 0;
                continue;
            }
            if (hyphen) {
                g_string_append_c(part, '-');
                chars++;
                hyphen = false;
            }
            g_string_append_unichar(part, c);
            chars++;
        }
        g_free(lower);
    }
    return g_string_free(part, FALSE);
}

char *season_file_name(int work, const char *plant_name, int first_month, int first_year,
                       int month_count)
{
    const int last = first_year * 12 + first_month - 1 + month_count - 1;
    char *plant = file_name_part(plant_name);
    char *work_word =
        file_name_part(work >= 0 && work < (int)G_N_ELEMENTS(WORK_FILE_WORDS)
                           ? _(WORK_FILE_WORDS[work])
                           : "");
    GString *name = g_string_new("gardora");
    for (const char *part : {plant, work_word}) {
        if (*part)
            g_string_append_printf(name, "-%s", part);
    }
    g_string_append_printf(name, "-%04d-%02d-to-%04d-%02d.ics", first_year, first_month,
                           last / 12, last % 12 + 1);
    g_free(work_word);
    g_free(plant);
    return g_string_free(name, FALSE);
}
