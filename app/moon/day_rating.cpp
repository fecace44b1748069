#include "app/moon/day_rating.h"

#include <algorithm>

namespace
{

// Ratings lie between -32 and +6; the table holds every value of the 8-bit type.
const int RATING_SPAN = 256;
// Coverings that differ by less than a second count as equal.
const double TIE_DAYS = 1.0 / 86400.0;
// No sign's base rating exceeds this, so a phase modifier below MOST_UNSUCCESSFUL_TOP - this
// leaves every sign most unsuccessful.
const int SIGN_BASE_MAX = 6;
const int MOST_UNSUCCESSFUL_TOP = -3; // exclusive upper bound of the class

// The overlap in days of period with the daytime of day.
double daytime_overlap(const RatedPeriod &period, int day)
{
    const double from = day - 1 + DAYTIME_START_H / 24.0;
    const double to = day - 1 + DAYTIME_END_H / 24.0;
    return std::min(period.end, to) - std::max(period.start, from);
}

// The rating covering most of the daytime and, of the periods with that rating, the one
// covering most; -1 when none reaches into the daytime.
int daytime_majority(const RatedPeriod *periods, int count, int day, Rating *rating)
{
    double covered_days[RATING_SPAN] = {};
    bool any = false;
    for (int i = 0; i < count; i++) {
        const double overlap = daytime_overlap(periods[i], day);
        if (overlap <= 0.0)
            continue;
        covered_days[periods[i].rating + 128] += overlap;
        any = true;
    }
    if (!any)
        return -1;
    int best = 0;
    for (int r = 1; r < RATING_SPAN; r++) {
        // Strictly longer only: on a tie the lower rating, met first, stays.
        if (covered_days[r] > covered_days[best] + TIE_DAYS)
            best = r;
    }
    *rating = (Rating)(best - 128);
    int longest = -1;
    for (int i = 0; i < count; i++) {
        if (periods[i].rating == *rating && daytime_overlap(periods[i], day) > 0.0 &&
            (longest < 0 ||
             daytime_overlap(periods[i], day) > daytime_overlap(periods[longest], day)))
            longest = i;
    }
    return longest;
}

// The phase kind and sign index at instant t of table.
void moon_at(const MonthTable *table, Instant t, int8_t *phase_kind, int8_t *sign_index)
{
    *phase_kind = table->phase_period_count > 0
                      ? table->phase_periods[table->phase_period_count - 1].kind
                      : (int8_t)PHASE_WAXING;
    for (int k = 0; k < table->phase_period_count; k++) {
        if (t < table->phase_periods[k].end) {
            *phase_kind = table->phase_periods[k].kind;
            break;
        }
    }
    *sign_index = table->sign_period_count > 0
                      ? table->sign_periods[table->sign_period_count - 1].sign_index
                      : 0;
    for (int j = 0; j < table->sign_period_count; j++) {
        if (t < table->sign_periods[j].end) {
            *sign_index = table->sign_periods[j].sign_index;
            break;
        }
    }
}

} // namespace

bool day_daytime_rating(const RatedPeriod *periods, int count, int day, Rating *rating)
{
    return daytime_majority(periods, count, day, rating) >= 0;
}

bool phase_excludes_work(int work, const PlantRecord *plant, int phase_kind)
{
    return phase_rating_modifier(work, plant, phase_kind) + SIGN_BASE_MAX < MOST_UNSUCCESSFUL_TOP;
}

bool day_summary(const MonthTable *table, int work, const PlantRecord *plant,
                 const RatedPeriod *periods, int count, int day, DaySummary *summary)
{
    Rating rating = 0;
    int decisive = daytime_majority(periods, count, day, &rating);
    if (decisive < 0)
        return false;
    bool decisive_excluded = false;
    for (int i = 0; i < count; i++) {
        if (daytime_overlap(periods[i], day) <= 0.0)
            continue;
        // A rated period lies within one phase period: its middle tells which.
        int8_t kind = 0, sign = 0;
        moon_at(table, month_value_instant(table, (periods[i].start + periods[i].end) / 2.0), &kind,
                &sign);
        if (!phase_excludes_work(work, plant, kind))
            continue;
        // The excluded phase caps the day, and names the reason when it gives the rating.
        if (periods[i].rating < rating || (periods[i].rating == rating && !decisive_excluded)) {
            rating = periods[i].rating;
            decisive = i;
            decisive_excluded = true;
        }
    }
    const RatedPeriod &period = periods[decisive];
    summary->rating = rating;
    moon_at(table, month_value_instant(table, (period.start + period.end) / 2.0),
            &summary->phase_kind, &summary->sign_index);
    summary->phase_excluded = decisive_excluded;
    return true;
}
