#include "app/ui/garden_sky.h"

#include <glib.h>

static GardenLocation location = {LOCATION_UNKNOWN, 0.0, 0.0, NULL};
static bool location_read = false;

static MonthSky *sky = NULL;
static int sky_month = 0, sky_year = 0;

const GardenLocation *window_location(void)
{
    if (!location_read) {
        location = garden_location();
        location_read = true;
    }
    return &location;
}

void reload_window_location(void)
{
    garden_location_clear(&location);
    location_read = false;
    g_free(sky);
    sky = NULL;
}

bool moon_seen_from_south(void)
{
    const GardenLocation *here = window_location();
    return here->source != LOCATION_UNKNOWN && here->lat_deg < 0.0;
}

const MonthSky *garden_month_sky(int month, int year)
{
    const GardenLocation *here = window_location();
    if (here->source == LOCATION_UNKNOWN)
        return NULL;
    if (sky && sky_month == month && sky_year == year)
        return sky;
    if (!sky)
        sky = g_new(MonthSky, 1);
    const GeoLocation place = {here->lat_deg, here->lon_deg};
    compute_month_sky(month, year, &place, sky);
    sky_month = month;
    sky_year = year;
    return sky;
}
