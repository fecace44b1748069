// One rating for a whole day, where a day gets a single colour (the year view and the printed
// year planner).
#pragma once

#include "app/moon/ratings.h"

// The gardener's daytime, local clock hours: 06:00 to 21:00.
enum { DAYTIME_START_H = 6, DAYTIME_END_H = 21 };

// The rating that covers the most of day's daytime (day 1-based; day d covers the offsets
// d - 1 to d of the rated periods). When two ratings cover equally long, the lower one wins,
// so that a doubtful day never looks better than it is. False when no period reaches into the
// daytime.
bool day_daytime_rating(const RatedPeriod *periods, int count, int day, Rating *rating);
