// The garden's location as the window uses it, and the Moon over the shown month there: read
// once and kept until the location dialog changes it, so drawing and tooltips cost no file
// reads and no searches.
#pragma once

#include "app/moon/rise_set.h"
#include "app/shell/garden_location.h"

// The location in force (source LOCATION_UNKNOWN when there is none); read from the settings
// or the zone at the first call.
const GardenLocation *window_location(void);

// Reads the location again (after the dialog kept a new one) and forgets the month's sky.
void reload_window_location(void);

// Whether the Moon is drawn as seen from the southern hemisphere: the location lies south of
// the equator.
bool moon_seen_from_south(void);

// Rises, sets and lunar days of month (1..12) of year at the location, worked out at the first
// call for that month; NULL when there is no location.
const MonthSky *garden_month_sky(int month, int year);
