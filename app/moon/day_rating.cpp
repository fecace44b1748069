#include "app/moon/day_rating.h"

#include <algorithm>

namespace
{

// Ratings lie between -32 and +6; the table holds every value of the 8-bit type.
const int RATING_SPAN = 256;
// Coverings that differ by less than a second count as equal.
const double TIE_DAYS = 1.0 / 86400.0;

} // namespace

bool day_daytime_rating(const RatedPeriod *periods, int count, int day, Rating *rating)
{
    const double from = day - 1 + DAYTIME_START_H / 24.0;
    const double to = day - 1 + DAYTIME_END_H / 24.0;
    double covered_days[RATING_SPAN] = {};
    bool any = false;
    for (int i = 0; i < count; i++) {
        const double overlap = std::min(periods[i].end, to) - std::max(periods[i].start, from);
        if (overlap <= 0.0)
            continue;
        covered_days[periods[i].rating + 128] += overlap;
        any = true;
    }
    if (!any)
        return false;
    int best = 0;
    for (int r = 1; r < RATING_SPAN; r++) {
        // Strictly longer only: on a tie the lower rating, met first, stays.
        if (covered_days[r] > covered_days[best] + TIE_DAYS)
            best = r;
    }
    *rating = (Rating)(best - 128);
    return true;
}
