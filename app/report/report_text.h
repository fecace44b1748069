// The month's favourable and unsuccessful periods as a plain-text report, and the runs of
// rated periods that the report and the exports list.
#pragma once

#include "app/moon/almanac.h"
#include "app/moon/ratings.h"

// The program's version as the report and the exports state it, "1.0".
extern const char *const program_version;

// The report text for month (1..12) of year, garden work (0..7) and the rated periods of that
// work. The "Plant" line appears only for works 0..2 with a plant_name. Each time is the wall
// clock of its instant through the month's table; without a table the periods' day values are
// read as the clock. Lines end in LF; the last line has none. Newly allocated (g_free).
char *build_report_text(int month, int year, int work, const char *plant_name,
                        const RatedPeriod *periods, int period_count,
                        const MonthTable *table = NULL);

// The Moon events of a month's almanac as a section that follows the month's report: the
// translation of "Moon events", ": ", then each event as its day(hh:mm) on the wall clock of
// table's zone and its title, three to a line on the lines after the heading (" --- " when the
// month has none). No line end at the end. Newly allocated (g_free).
char *build_almanac_text(const MonthTable *table, const MonthAlmanac *almanac);

// "March 2009" in the user's language: the stand-alone month name, which in Russian differs
// from the one in a date. Newly allocated UTF-8 (g_free).
char *report_month_title(int month, int year);

// Consecutive rated periods of one rating class, as day offsets from the month start.
struct RatingRun {
    double start;
    double end;
    int rating_class; // RatingClass
};

// Splits periods into runs of one class each, in order; periods outside every class belong to
// no run. out has room for count runs. Returns the number of runs.
int collect_rating_runs(const RatedPeriod *periods, int count, RatingRun *out);
