// Where the garden is: the latitude and longitude kept in the settings (group "Location"), else
// the principal place of the system's time zone from tzdata, else unknown.
#pragma once

enum LocationSource { LOCATION_UNKNOWN, LOCATION_FROM_SETTINGS, LOCATION_FROM_ZONE };

struct GardenLocation {
    int source; // LocationSource
    double lat_deg;
    double lon_deg;
    char *place; // the place's name, "" when the user typed coordinates; never NULL (g_free)
};

// The location in force now. Free its place with garden_location_clear.
GardenLocation garden_location(void);
void garden_location_clear(GardenLocation *location);

// Keeps lat_deg, lon_deg and the place's name (NULL or "" for typed coordinates) in the
// settings; false when they are out of range or could not be written.
bool save_garden_location(double lat_deg, double lon_deg, const char *place);

// Reads a decimal number of degrees within [min_deg, max_deg] ("52.52", "-33,87", with blanks
// around it); false for anything else.
bool parse_degrees(const char *text, double min_deg, double max_deg, double *value);
