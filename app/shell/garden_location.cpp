/*
 * Resolves the garden's coordinates in a fixed order: the settings' Location group when both
 * lat_deg and lon_deg parse within range, else the place zone_place_lookup gives for the current
 * zone name, else LOCATION_UNKNOWN at 0, 0. save_garden_location writes all six keys in one
 * settings call, in the dot-decimal form parse_degrees reads back. garden_location hands out
 * owned, non-NULL strings for garden_location_clear to free.
 */
#include "app/shell/garden_location.h"

#include <glib.h>
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "app/moon/rise_set.h"
#include "app/shell/settings.h"
#include "app/shell/town_search.h"
#include "platform/zone_places.h"

static const char *const LOCATION_GROUP = "Location";

bool parse_degrees(const char *text, double min_deg, double max_deg, double *value)
{
    if (!text)
        return false;
    // The trimmed copy is what gets parsed; text itself stays unchanged.
    char *copy = g_strstrip(g_strdup(text));
    // A decimal comma, as Russian and German write it.
    g_strdelimit(copy, ",", '.');
    char *end = NULL;
    // An empty copy gives NAN and leaves end NULL, so "" and a blanks-only text fail; end must
    // reach the terminator, so "52.5N" fails too.
    const double number = *copy ? g_ascii_strtod(copy, &end) : NAN;
    // 'x' and 'p' are refused because g_ascii_strtod also reads hexadecimal forms; isfinite
    // refuses "inf" and "nan". Example: " -33,87 " becomes "-33.87", inside [-90, 90].
    const bool ok = end && *end == '\0' && isfinite(number) && number >= min_deg &&
                    number <= max_deg && !strpbrk(copy, "xXpP");
    g_free(copy);
    if (ok)
        *value = number;
    return ok;
}

GardenLocation garden_location(void)
{
    GardenLocation location = {LOCATION_UNKNOWN, 0.0, 0.0, NULL};
    char *lat_text = settings_get_string(LOCATION_GROUP, "lat_deg", NULL);
    char *lon_text = settings_get_string(LOCATION_GROUP, "lon_deg", NULL);
    double lat = 0.0, lon = 0.0;
    // Longitude is parsed only when latitude succeeded; a bad value in either drops both and the
    // zone fallback is tried.
    if (parse_degrees(lat_text, -90.0, 90.0, &lat) && parse_degrees(lon_text, -180.0, 180.0, &lon)) {
        location.source = LOCATION_FROM_SETTINGS;
        location.lat_deg = lat;
        location.lon_deg = lon;
        location.place = settings_get_string(LOCATION_GROUP, "place", "");
        location.region = settings_get_string(LOCATION_GROUP, "region", "");
        location.country = settings_get_string(LOCATION_GROUP, "country", "");
        location.zone = settings_get_string(LOCATION_GROUP, "zone", "");
    }
    g_free(lat_text);
    g_free(lon_text);
    if (location.source == LOCATION_UNKNOWN) {
        char *zone = current_zone_name();
        // A NULL zone name or an unknown zone leaves the source LOCATION_UNKNOWN.
        if (zone && zone_place_lookup(zone, &lat, &lon)) {
            location.source = LOCATION_FROM_ZONE;
            location.lat_deg = lat;
            location.lon_deg = lon;
            location.place = zone_place_name(zone);
            location.zone = g_strdup(zone);
        }
        g_free(zone);
    }
    // Any text still NULL, such as region and country from the zone fallback, becomes "", keeping
    // the struct's non-NULL rule.
    for (char **text : {&location.place, &location.region, &location.country, &location.zone})
        if (!*text)
            *text = g_strdup("");
    return location;
}

void garden_location_clear(GardenLocation *location)
{
    for (char **text : {&location->place, &location->region, &location->country, &location->zone}) {
        // Set to NULL after freeing, so clearing the same location twice frees nothing twice.
        g_free(*text);
        *text = NULL;
    }
}

bool save_garden_location(double lat_deg, double lon_deg, const char *place, const char *region,
                          const char *country, const char *zone)
{
    if (!geo_location_valid(lat_deg, lon_deg))
        return false;
    char lat_text[G_ASCII_DTOSTR_BUF_SIZE], lon_text[G_ASCII_DTOSTR_BUF_SIZE];
    // g_ascii_formatd always writes '.', whatever the locale; "%.5f" turns 52.52 into "52.52000".
    g_ascii_formatd(lat_text, sizeof lat_text, "%.5f", lat_deg);
    g_ascii_formatd(lon_text, sizeof lon_text, "%.5f", lon_deg);
    // One write: a place is never kept half changed, one town's name beside another's
    // coordinates.
    const SettingsEntry entries[] = {
        {LOCATION_GROUP, "lat_deg", lat_text},
        {LOCATION_GROUP, "lon_deg", lon_text},
        {LOCATION_GROUP, "place", place ? place : ""},
        {LOCATION_GROUP, "region", region ? region : ""},
        {LOCATION_GROUP, "country", country ? country : ""},
        {LOCATION_GROUP, "zone", zone ? zone : ""},
    };
    return settings_set_many(entries, G_N_ELEMENTS(entries));
}

char *garden_location_label(const GardenLocation *location)
{
    if (location->place && *location->place)
        return town_label(location->place, location->country);
    char lat_text[G_ASCII_DTOSTR_BUF_SIZE], lon_text[G_ASCII_DTOSTR_BUF_SIZE];
    // Four decimals: 52.52 and 13.4 give "52.5200, 13.4000".
    g_ascii_formatd(lat_text, sizeof lat_text, "%.4f", location->lat_deg);
    g_ascii_formatd(lon_text, sizeof lon_text, "%.4f", location->lon_deg);
    return g_strdup_printf("%s, %s", lat_text, lon_text);
}
