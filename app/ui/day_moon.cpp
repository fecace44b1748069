#include "app/ui/day_moon.h"

#include <algorithm>

// A new or full moon's period spans the 24 hours centred on it.
static const double EVENT_HALF_SPAN_DAYS = 0.5;

namespace
{

bool is_event(int kind)
{
    return kind == PHASE_NEW_MOON || kind == PHASE_FULL_MOON;
}

// Appends the part of [start, end) (day offsets from the month start) that lies in day,
// joining it to the previous stretch when that holds the same value.
void add_stretch(int day, double start, double end, int value, DayStretch out[], int *count)
{
    const double s = std::max(start, (double)(day - 1)) - (day - 1);
    const double e = std::min(end, (double)day) - (day - 1);
    if (e <= s)
        return;
    if (*count > 0 && out[*count - 1].value == value && out[*count - 1].end_frac >= s) {
        out[*count - 1].end_frac = e;
        return;
    }
    if (*count < MAX_DAY_STRETCHES)
        out[(*count)++] = {s, e, value};
}

// The instant of the new or full moon of an event period. Only the first period of the month
// may have been cut at the month start and only the last at the month end, so one of its two
// ends is always half a day from the event.
Instant event_instant(const MonthTable *table, const PhasePeriod &period)
{
    if (period.start <= table->month_start)
        return period.end - EVENT_HALF_SPAN_DAYS;
    return period.start + EVENT_HALF_SPAN_DAYS;
}

} // namespace

int day_sign_stretches(const MonthTable *table, int day, DayStretch out[MAX_DAY_STRETCHES])
{
    int count = 0;
    for (int i = 0; i < table->sign_period_count; i++) {
        const SignPeriod &p = table->sign_periods[i];
        add_stretch(day, month_day_value(table, p.start), month_day_value(table, p.end),
                    p.sign_index, out, &count);
    }
    return count;
}

int day_phase_stretches(const MonthTable *table, int day, DayStretch out[MAX_DAY_STRETCHES])
{
    int count = 0;
    for (int i = 0; i < table->phase_period_count; i++) {
        const PhasePeriod &p = table->phase_periods[i];
        add_stretch(day, month_day_value(table, p.start), month_day_value(table, p.end), p.kind,
                    out, &count);
    }
    return count;
}

int day_rating_stretches(const RatedPeriod *periods, int count, int day,
                         DayStretch out[MAX_DAY_STRETCHES])
{
    int n = 0;
    for (int i = 0; i < count; i++)
        add_stretch(day, periods[i].start, periods[i].end, rating_class(periods[i].rating), out,
                    &n);
    return n;
}

bool day_phase_event(const MonthTable *table, int day, int *kind, double *at_frac)
{
    for (int i = 0; i < table->phase_period_count; i++) {
        const PhasePeriod &p = table->phase_periods[i];
        if (!is_event(p.kind))
            continue;
        const double offset = month_day_value(table, event_instant(table, p)) - (day - 1);
        if (offset >= 0.0 && offset < 1.0) {
            *kind = p.kind;
            *at_frac = offset;
            return true;
        }
    }
    return false;
}

MoonDisc day_disc(const MonthTable *table, int day)
{
    int kind = PHASE_WAXING;
    double at = 0.0;
    if (day_phase_event(table, day, &kind, &at))
        return kind == PHASE_NEW_MOON ? DISC_NEW : DISC_FULL;
    // Otherwise the phase at noon; the half day of an event's period that spills into this
    // day counts as the stretch leading to or from the event.
    const Instant noon = month_value_instant(table, day - 0.5);
    for (int i = 0; i < table->phase_period_count; i++) {
        const PhasePeriod &p = table->phase_periods[i];
        if (noon < p.start || noon >= p.end)
            continue;
        if (p.kind == PHASE_WANING)
            return DISC_WANING;
        if (p.kind == PHASE_WAXING)
            return DISC_WAXING;
        const bool event_later = event_instant(table, p) > noon;
        if (p.kind == PHASE_NEW_MOON)
            return event_later ? DISC_WANING : DISC_WAXING;
        return event_later ? DISC_WAXING : DISC_WANING;
    }
    return DISC_WAXING;
}
