// Where the garden is: the latitude and longitude kept in the settings (group "Location"), else
// the principal place of the system's time zone from tzdata, else unknown.
#pragma once

enum LocationSource { LOCATION_UNKNOWN, LOCATION_FROM_SETTINGS, LOCATION_FROM_ZONE };

// The texts are never NULL once garden_location has filled them (g_free).
struct GardenLocation {
    int source; // LocationSource
    double lat_deg;
    double lon_deg;
    char *place;   // the place's name, "" when the user typed coordinates
    char *region = nullptr;  // the town's region ("Tver' Oblast"), "" when not known
    char *country = nullptr; // the town's country ("Russia"), "" when not known
    char *zone = nullptr;    // the place's time zone ("Europe/Moscow"), "" when not known
};

// The location in force now. Free its texts with garden_location_clear.
GardenLocation garden_location(void);
void garden_location_clear(GardenLocation *location);

// Keeps lat_deg, lon_deg and the place's name, region, country and time zone (NULL or "" when
// not known, as for typed coordinates) in the settings, in one write so that no reader ever
// sees one place's name beside another's coordinates; false when the coordinates are out of
// range or could not be written.
bool save_garden_location(double lat_deg, double lon_deg, const char *place,
                          const char *region = nullptr, const char *country = nullptr,
                          const char *zone = nullptr);

// How a location is named to the user: "Tver', Russia" for a town, the place's name alone,
// else its coordinates ("52.5200, 13.4000"). Newly allocated.
char *garden_location_label(const GardenLocation *location);

// Reads a decimal number of degrees within [min_deg, max_deg] ("52.52", "-33,87", with blanks
// around it); false for anything else.
bool parse_degrees(const char *text, double min_deg, double max_deg, double *value);
