// The month table and the rated periods of some months as JSON, for other programs.
#pragma once

#include "app/report/export_months.h"

// The garden's place, for the moonrises, moonsets and lunar days of an export.
struct ExportPlace {
    double lat_deg;
    double lon_deg;
    const char *name;              // "" or NULL when the user typed coordinates
    const char *region = nullptr;  // the town's region, "" or NULL when not known
    const char *country = nullptr; // the town's country, "" or NULL when not known
};

// One object: the generator, the work and plant, the place (its coordinates, name, region and
// country; null when unknown), and per month
// its span, phase periods, sign periods (both cut to the month), rated periods and one object
// a day with its moonrise, moonset and lunar day (null without a place, or without a rise or
// set that day). Times are ISO 8601 local times with their offset from UT
// ("2009-03-01T00:00:00+02:00"), to the second. Newly allocated (g_free).
char *build_json_text(const ExportMonth *months, int month_count, const ExportSubject *subject,
                      const ExportPlace *place = NULL);

// ISO 8601 local time of t with its offset from UT, to the second. Newly allocated.
char *iso_local_time(Instant t);
