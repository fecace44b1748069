#include "app/ui/day_almanac.h"

#include <math.h>

#include "app/moon/almanac.h"
#include "app/moon/intl.h"
#include "app/ui/day_tooltip.h"

enum { MINUTES_PER_DAY = 24 * 60 };

// The almanac of table: the engine's when it belongs to table, else one worked out for it and
// kept until another month is asked for.
static const MonthAlmanac *almanac_of(const MonthTable *table)
{
    if (almanac_matches_table(&month_almanac, table))
        return &month_almanac;
    static MonthAlmanac own = {};
    if (!almanac_matches_table(&own, table))
        compute_month_almanac(table, &own);
    return &own;
}

// "14:21": local time of day of t to the nearest minute, kept within its own day.
static char *local_clock_text(Instant t)
{
    DateTimeRecord civil;
    instant_to_datetime(t + utc_offset_hours(t) / 24.0, &civil);
    const double day_frac = (civil.hour * 60.0 + civil.minute + civil.second / 60.0) / 1440.0;
    int minutes = (int)floor(day_frac * MINUTES_PER_DAY + 0.5);
    minutes = CLAMP(minutes, 0, MINUTES_PER_DAY - 1);
    return g_strdup_printf("%02d:%02d", minutes / 60, minutes % 60);
}

void day_almanac_lines(const MonthTable *table, int day, GPtrArray *lines)
{
    const MonthAlmanac *almanac = almanac_of(table);
    if (day < 1 || day > almanac->day_count)
        return;
    const DayFacts &facts = almanac->days[day - 1];
    g_ptr_array_add(lines, g_strdup_printf("%s, %s", _(day_element_title(facts.element)),
                                           _(moon_course_title(facts.course))));
    GString *events = g_string_new(NULL);
    for (int i = 0; i < almanac->event_count; i++) {
        const AlmanacEvent &event = almanac->events[i];
        if (event.day != day)
            continue;
        char *clock = local_clock_text(event.when);
        g_string_append_printf(events, "%s%s %s", events->len ? ", " : "",
                               _(moon_event_title(&event)), clock);
        g_free(clock);
    }
    if (events->len)
        g_ptr_array_add(lines, g_string_free(events, FALSE));
    else
        g_string_free(events, TRUE);
}

char *day_light_line(const MonthTable *table, int day)
{
    const MonthAlmanac *almanac = almanac_of(table);
    if (day < 1 || day > almanac->day_count)
        return NULL;
    const DayFacts &facts = almanac->days[day - 1];
    const int percent = (int)floor(CLAMP(facts.illumination, 0.0, 1.0) * 100.0 + 0.5);
    // The age with one decimal in the locale's own way of writing it.
    return g_strdup_printf(_("Illumination at noon: %d%%, Moon's age %.1f days"), percent,
                           facts.age_days);
}

void attach_day_almanac(void)
{
    static bool attached = false;
    if (!attached)
        add_day_tooltip_lines(day_almanac_lines);
    attached = true;
}
