#include "app/ui/day_sky_text.h"

#include <glib.h>
#include <math.h>

#include "app/moon/intl.h"

enum { MINUTES_PER_DAY = 24 * 60 };

// Local clock time of t, to the nearest minute, as "14:31".
static char *local_clock_text(Instant t)
{
    DateTimeRecord local;
    instant_to_datetime(t + utc_offset_hours(t) / 24.0, &local);
    int minutes = (int)floor(local.hour * 60.0 + local.minute + local.second / 60.0 + 0.5);
    // A moment in the day's last half minute stays on that day.
    minutes = CLAMP(minutes, 0, MINUTES_PER_DAY - 1);
    return g_strdup_printf("%02d:%02d", minutes / 60, minutes % 60);
}

static void append_crossing(GString *text, const char *format, double when)
{
    char *clock = isnan(when) ? g_strdup(_("none")) : local_clock_text(when);
    g_string_append_c(text, '\n');
    g_string_append_printf(text, format, clock);
    g_free(clock);
}

char *day_sky_lines(const MonthSky *sky, int day)
{
    if (!sky)
        return g_strdup(_("Moonrise, moonset and lunar day: no location is set; choose one with "
                          "“Garden location…” in the calendar's right-click menu"));
    if (day < 1 || day > sky->days)
        return NULL;
    const DayRiseSet &moon = sky->day[day - 1];
    const Instant day_start = sky->day_start[day - 1], day_end = sky->day_start[day];
    GString *text = g_string_new(NULL);
    if (moon.up_all_day) {
        g_string_append(text, _("The Moon stays above the horizon all day"));
    } else if (moon.down_all_day) {
        g_string_append(text, _("The Moon stays below the horizon all day"));
    } else if (!isnan(moon.set) && (isnan(moon.rise) || moon.set < moon.rise)) {
        // In the order they happen.
        append_crossing(text, _("Moonset: %s"), moon.set);
        append_crossing(text, _("Moonrise: %s"), moon.rise);
        g_string_erase(text, 0, 1);
    } else {
        append_crossing(text, _("Moonrise: %s"), moon.rise);
        append_crossing(text, _("Moonset: %s"), moon.set);
        g_string_erase(text, 0, 1);
    }

    bool begun = false;
    for (int i = 0; i < sky->lunar_day_count; i++) {
        const LunarDay &lunar = sky->lunar_days[i];
        if (lunar.start < day_start || lunar.start >= day_end)
            continue;
        char *clock = local_clock_text(lunar.start);
        g_string_append_c(text, '\n');
        g_string_append_printf(text, _("Lunar day %d from %s"), lunar.number, clock);
        g_free(clock);
        begun = true;
    }
    if (!begun) {
        const LunarDay lunar = month_sky_lunar_day(sky, day_start);
        if (lunar.number > 0) {
            g_string_append_c(text, '\n');
            g_string_append_printf(text, _("Lunar day %d all day"), lunar.number);
        }
    }
    return g_string_free(text, FALSE);
}
