// The months an export covers: each month's table and rated periods, for one work and plant.
#pragma once

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"

// The work and plant that an export is about.
struct ExportSubject {
    int work;               // GardenWork 0..7
    int plant;              // catalogue position; -1 for none or for works 3..7
    const char *plant_name; // translated; NULL for none
};

struct ExportMonth {
    MonthTable table;
    const RatedPeriod *periods; // day offsets from table.month_start
    int period_count;
    MonthAlmanac almanac; // of table
};

enum { EXPORT_MONTHS_MAX = 24 };

// The subject of work with the catalogue entry at plant, as the report shows it: the plant
// counts only for works 0..2 and only when it names an entry of articles.
ExportSubject export_subject(int work, int plant, const GArray *articles);

// Consecutive months from month (1..12) of year, count of them (1..EXPORT_MONTHS_MAX), each laid
// out and rated for the subject. Free with free_export_months.
ExportMonth *compute_export_months(int month, int year, int count, const ExportSubject *subject,
                                   const GArray *articles);
void free_export_months(ExportMonth *months, int count);

// Local time of an instant to the minute or second, as clock_format (g_date_time_format) gives
// it, followed by its offset from UT through offset_format, which takes the sign character
// and the offset's hours and minutes ("%c%02d:%02d" gives "+02:00"). Where the zone's offset
// is not a whole number of minutes (local mean time before standard zones), the time is given
// in Universal Time with the offset +00:00. Newly allocated.
char *local_time_with_offset(Instant t, const char *clock_format, const char *offset_format);

// The instant up to which month index of months counts: the next month's start when it
// follows (so that a change of summer time does not count an hour twice), else its own end.
Instant export_month_limit(const ExportMonth *months, int count, int index);
