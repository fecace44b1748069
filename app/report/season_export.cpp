/*
 * Builds the file names proposed for exported calendars. file_name_part turns any text into a
 * lower-case, hyphen-joined piece. export_file_stem joins a span, the translated work name and the
 * plant name onto the fixed prefix. season_file_name adds ".ics" to a stem whose span comes from
 * months_span_text. Every result is newly allocated for the caller.
 */
#include "app/report/season_export.h"

#include <string.h>

#include <initializer_list>

#include "app/moon/intl.h"
#include "app/moon/ratings.h"

namespace
{

const glong FILE_NAME_PART_MAX_CHARS = 48;

} // namespace

char *file_name_part(const char *text)
{
    GString *part = g_string_new(NULL);
    // Text that is not valid UTF-8, like NULL, gives "" instead of being walked character by
    // character.
    if (text && g_utf8_validate(text, -1, NULL)) {
        char *lower = g_utf8_strdown(text, -1);
        bool hyphen = false;
        glong chars = 0;
        // chars counts hyphens too, so the part stops at FILE_NAME_PART_MAX_CHARS characters in
        // all.
        for (const char *p = lower; *p && chars < FILE_NAME_PART_MAX_CHARS;
             p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            if (!g_unichar_isalnum(c)) {
                // A separator sets hyphen only once something has been kept, and the hyphen is
                // written only before the next kept character. Leading and trailing runs therefore
                // vanish, and a run in the middle becomes one hyphen.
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

char *export_file_stem(const char *span, int work, const char *plant_name)
{
    GString *stem = g_string_new("gardora");
    char *work_part = file_name_part(work >= 0 && work < GARDEN_WORK_COUNT
                                         ? _(GARDEN_WORK_NAMES[work])
                                         : "");
    char *plant_part = file_name_part(plant_name);
    // Empty parts are skipped, so a work or plant that leaves nothing after file_name_part adds no
    // doubled hyphen.
    for (const char *part : {span, (const char *)work_part, (const char *)plant_part}) {
        if (part && *part)
            g_string_append_printf(stem, "-%s", part);
    }
    g_free(plant_part);
    g_free(work_part);
    return g_string_free(stem, FALSE);
}

char *months_span_text(int first_month, int first_year, int month_count)
{
    if (month_count <= 1)
        return g_strdup_printf("%04d-%02d", first_year, first_month);
    // Months are counted from year zero so that one division yields the last month. March 2027
    // with 8 months gives 2027*12+2+7 = 24333, which is 2027 remainder 9, so October 2027.
    const int last = first_year * 12 + first_month - 1 + month_count - 1;
    // The word between the first and the last month of a span in a file name.
    char *to = file_name_part(_("to"));
    char *span = g_strdup_printf("%04d-%02d-%s-%04d-%02d", first_year, first_month, to,
                                 last / 12, last % 12 + 1);
    g_free(to);
    return span;
}

char *year_span_text(int year)
{
    // The word before the year in the file name of a year's planner.
    char *word = file_name_part(_("year"));
    char *span = g_strdup_printf("%s-%04d", word, year);
    g_free(word);
    return span;
}

char *season_file_name(int work, const char *plant_name, int first_month, int first_year,
                       int month_count)
{
    char *span = months_span_text(first_month, first_year, month_count);
    char *stem = export_file_stem(span, work, plant_name);
    char *name = g_strconcat(stem, ".ics", NULL);
    g_free(stem);
    g_free(span);
    return name;
}
