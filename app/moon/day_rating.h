// One rating for a whole day, where a day gets a single colour (the year view and the printed
// year planner), and the reason for it.
#pragma once

#include <stdint.h>

#include "app/moon/ratings.h"

// The gardener's daytime, local clock hours: 06:00 to 21:00.
enum { DAYTIME_START_H = 6, DAYTIME_END_H = 21 };

// The rating that covers the most of day's daytime (day 1-based; day d covers the offsets
// d - 1 to d of the rated periods). When two ratings cover equally long, the lower one wins,
// so that a doubtful day never looks better than it is. False when no period reaches into the
// daytime.
bool day_daytime_rating(const RatedPeriod *periods, int count, int day, Rating *rating);

// Whether work (with plant, NULL for none) is never done while the Moon is in phase_kind
// (MoonPhaseKind): the phase alone keeps every sign most unsuccessful, as new and full moon do
// for planting.
bool phase_excludes_work(int work, const PlantRecord *plant, int phase_kind);

// A day's one rating and where it comes from.
struct DaySummary {
    Rating rating;
    int8_t sign_index;   // the Moon's sign (0 Aries .. 11 Pisces) in the stretch that decides
    int8_t phase_kind;   // MoonPhaseKind of that stretch
    bool phase_excluded; // the stretch lies in a phase that excludes the work
};

// The day's rating as day_daytime_rating gives it, but no better than the rating of any
// stretch of the daytime in a phase that excludes the work: a new or full moon that reaches into
// the daytime keeps the day from planting, however short its part. periods are table's rated
// for work and plant. False when no period reaches into the daytime.
bool day_summary(const MonthTable *table, int work, const PlantRecord *plant,
                 const RatedPeriod *periods, int count, int day, DaySummary *summary);
