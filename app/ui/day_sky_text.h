// The Moon over the garden on one day, in words for the day's tooltip: when it rises and sets,
// and which lunar day runs (as Russian moon calendars count them, from moonrise to moonrise).
#pragma once

#include "app/moon/rise_set.h"

// Lines for day (1-based) of sky, local clock times to the minute, without a final line end;
// sky NULL (no location) gives the line that says so. Newly allocated UTF-8 (g_free); NULL for
// a day outside the month.
char *day_sky_lines(const MonthSky *sky, int day);
