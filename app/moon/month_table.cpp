// The displayed month in Moon terms.
#include "app/moon/month_table.h"

#include <glib.h>
#include <math.h>

#include "app/moon/sign_phase_search.h"

// A new or full moon marks the 24 hours centred on it.
static const double EVENT_HALF_SPAN_DAYS = 0.5;
// New and full moons follow each other at least this far apart (13.9 days at the shortest).
static const double LEAST_EVENT_GAP_DAYS = 13.5;
// A point inside the next sign after an ingress: the Moon stays 1.9 to 2.6 days in a sign.
static const double INTO_NEXT_SIGN_DAYS = 1.1;
// New and full moons whose 24 hours can touch one month (32 days at most).
enum { MAX_MONTH_EVENTS = 3 };

namespace
{

struct PhaseEvent {
    Instant when;
    MoonPhaseKind kind; // PHASE_NEW_MOON or PHASE_FULL_MOON
};

MoonPhaseKind kind_before(MoonPhaseKind event)
{
    return event == PHASE_NEW_MOON ? PHASE_WANING : PHASE_WAXING;
}

MoonPhaseKind kind_after(MoonPhaseKind event)
{
    return event == PHASE_NEW_MOON ? PHASE_WAXING : PHASE_WANING;
}

double angle_of(MoonPhaseKind event)
{
    return event == PHASE_NEW_MOON ? 0.0 : 180.0;
}

// Every new and full moon whose 24 hours touch the month, earliest first; at most three fit.
// The last of each kind at or before the month end are found first. Another event of the
// later one's kind is looked for before them only while the earlier of the two leaves room
// for it before the month start, and one of the earlier one's kind after the month end only
// while the later of the two leaves room for it before the month end.
int month_events(const MonthTable *table, PhaseEvent events[MAX_MONTH_EVENTS])
{
    const Instant new_moon = find_phase_time(table->month_end, 0.0);
    const Instant full_moon = find_phase_time(table->month_end, 180.0);
    const PhaseEvent new_event = {new_moon, PHASE_NEW_MOON};
    const PhaseEvent full_event = {full_moon, PHASE_FULL_MOON};
    const PhaseEvent later = full_moon > new_moon ? full_event : new_event;
    const PhaseEvent earlier = full_moon > new_moon ? new_event : full_event;
    const double room_days = LEAST_EVENT_GAP_DAYS - EVENT_HALF_SPAN_DAYS;
    PhaseEvent found[MAX_MONTH_EVENTS + 1];
    int count = 0;
    if (earlier.when - table->month_start >= room_days)
        found[count++] = {find_phase_time(earlier.when - 1.0, angle_of(later.kind)), later.kind};
    found[count++] = earlier;
    found[count++] = later;
    if (table->month_end - later.when >= room_days) {
        // The last of that kind up to half a day past the month end: a new one when it is
        // later than the two found.
        const Instant next =
            find_phase_time(table->month_end + EVENT_HALF_SPAN_DAYS, angle_of(earlier.kind));
        if (next > later.when)
            found[count++] = {next, earlier.kind};
    }
    int kept = 0;
    for (int i = 0; i < count && kept < MAX_MONTH_EVENTS; i++)
        if (found[i].when + EVENT_HALF_SPAN_DAYS >= table->month_start &&
            found[i].when - EVENT_HALF_SPAN_DAYS < table->month_end)
            events[kept++] = found[i];
    return kept;
}

void append_phase(MonthTable *table, Instant start, Instant end, MoonPhaseKind kind)
{
    if (table->phase_period_count < MAX_PHASE_PERIODS)
        table->phase_periods[table->phase_period_count++] = {start, end, kind};
}

void lay_out_phases(MonthTable *table)
{
    PhaseEvent events[MAX_MONTH_EVENTS];
    const int count = month_events(table, events);
    const PhaseEvent &first = events[0];
    Instant first_start = first.when - EVENT_HALF_SPAN_DAYS;
    if (first_start >= table->month_start)
        append_phase(table, table->month_start - 1.0, first_start, kind_before(first.kind));
    else
        first_start = table->month_start;
    for (int i = 0; i < count; i++) {
        const Instant start = i == 0 ? first_start : events[i].when - EVENT_HALF_SPAN_DAYS;
        append_phase(table, start, events[i].when + EVENT_HALF_SPAN_DAYS, events[i].kind);
        if (i + 1 < count)
            append_phase(table, events[i].when + EVENT_HALF_SPAN_DAYS,
                         events[i + 1].when - EVENT_HALF_SPAN_DAYS, kind_after(events[i].kind));
    }
    const PhaseEvent &last = events[count - 1];
    if (last.when + EVENT_HALF_SPAN_DAYS <= table->month_end)
        append_phase(table, last.when + EVENT_HALF_SPAN_DAYS, table->month_end + 1.0,
                     kind_after(last.kind));
}

// Consecutive signs of the Moon from the month start: each sign begins where the last ended.
void lay_out_signs(MonthTable *table)
{
    Instant start = table->month_start;
    Instant t = table->month_start;
    while (table->sign_period_count < MAX_SIGN_PERIODS) {
        Instant end;
        const ZodiacSign sign = find_sign_end('m', t, &end);
        if (end < start)
            end = start;
        const bool last = end >= table->month_end;
        if (last)
            end = table->month_end;
        table->sign_periods[table->sign_period_count++] = {start, end, (int8_t)(sign - 1)};
        if (last)
            break;
        start = end;
        t = end + INTO_NEXT_SIGN_DAYS;
    }
}

} // namespace

void compute_month_table(int month, int year, MonthTable *table)
{
    // Outside GLib's calendar there is no month to lay out: the table stays as it was.
    if (month < 1 || month > 12 || year < 1)
        return;
    MonthTable built = {};
    built.month = month;
    built.year = year;
    built.days_in_month = local_month_day_starts(year, month, built.day_start, &built.clock_change);
    built.month_start = built.day_start[0];
    built.month_end = built.day_start[built.days_in_month];
    lay_out_phases(&built);
    lay_out_signs(&built);
    *table = built;
}

double month_day_value(const MonthTable *table, Instant t)
{
    if (!table->clock_change)
        return t - table->month_start;
    const int days = table->days_in_month;
    if (t < table->day_start[0])
        return t - table->day_start[0];
    if (t >= table->day_start[days])
        return days + (t - table->day_start[days]);
    int d = 0;
    while (d + 1 < days && t >= table->day_start[d + 1])
        d++;
    return d + (t - table->day_start[d]) / (table->day_start[d + 1] - table->day_start[d]);
}

Instant month_value_instant(const MonthTable *table, double v)
{
    if (!table->clock_change)
        return table->month_start + v;
    const int days = table->days_in_month;
    if (v < 0.0)
        return table->day_start[0] + v;
    if (v >= days)
        return table->day_start[days] + (v - days);
    const int d = (int)v;
    return table->day_start[d] + (v - d) * (table->day_start[d + 1] - table->day_start[d]);
}

int month_day_of(const MonthTable *table, Instant t)
{
    if (t < table->month_start || t >= table->month_end)
        return 0;
    int d = 1;
    while (d < table->days_in_month && t >= table->day_start[d])
        d++;
    return d;
}

double month_clock_value(const MonthTable *table, double v)
{
    if (!table->clock_change)
        return v;
    const Instant t = month_value_instant(table, v);
    // Counted from the start of t's own day, so that a day's start reads exactly 00:00.
    const int days = table->days_in_month;
    const int d = v < 0.0 ? 0 : v >= days ? days : (int)v;
    const Instant day_start = table->day_start[d];
    const int64_t start_s = instant_unix_seconds(day_start);
    const long start_offset_s = zone_utc_offset_seconds(start_s);
    const double into_day =
        (t - day_start) + (utc_offset_hours(t) - hours_of_offset_seconds(start_offset_s)) / 24.0;
    // The clock at the day's start, in whole seconds: past 00:00 only when a change skipped
    // midnight.
    const DateTimeRecord midnight = {(double)table->year, (double)table->month, 1.0 + d, 0, 0, 0};
    const int64_t reading_s =
        start_s + start_offset_s - instant_unix_seconds(datetime_to_instant(&midnight));
    const double start_reading = (double)reading_s / 86400.0;
    return d + start_reading + into_day;
}
