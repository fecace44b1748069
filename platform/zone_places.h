// The principal places of the time zones, from the system's tzdata tables (zone1970.tab, and
// zone.tab for the zones it folds into others): a zone name, the place's coordinates and the
// table's comment. The zone the process runs in is named from $TZ or /etc/localtime.
#pragma once

#include <glib.h>

struct ZonePlace {
    char *zone;      // "Europe/Berlin"
    char *countries; // the ISO 3166 codes of the countries that keep the zone: "DE", "CH,DE,LI"
    char *comment;   // "most of Germany", "" when the table gives none
    double lat_deg;
    double lon_deg;
};

// Reads the ISO 6709 coordinates of a tzdata table, "+DDMM+DDDMM" or "+DDMMSS+DDDMMSS".
bool zone_coordinates_parse(const char *text, double *lat_deg, double *lon_deg);

// The places of one table file, in its order; an empty array when it cannot be read. Free with
// zone_places_free.
GArray *zone_places_load(const char *path);
void zone_places_free(GArray *places);

// The places of the system's tables ($TZDIR or /usr/share/zoneinfo): zone1970.tab first, then
// the zones that only zone.tab names. Free with zone_places_free.
GArray *system_zone_places(void);

// The place of zone in the system's tables; false for a zone without one (Etc/GMT+3, UTC, a
// POSIX rule).
bool zone_place_lookup(const char *zone, double *lat_deg, double *lon_deg);

// The name of the zone the process runs in ("Europe/Berlin"), from $TZ (a name, ":name" or a
// path under a zoneinfo folder), else the link /etc/localtime, else /etc/timezone; a rule or
// an unknown path is returned as it stands. Newly allocated; NULL when none is set.
char *current_zone_name(void);

// The place name a zone stands for: its last part with blanks for underscores ("New York").
// Newly allocated.
char *zone_place_name(const char *zone);

// Whether two zone names keep the same clock: the same name, or two names of one zone file of
// the system's database (a link such as Europe/Kiev for Europe/Kyiv). Unknown names differ.
bool zones_keep_same_clock(const char *zone_a, const char *zone_b);
