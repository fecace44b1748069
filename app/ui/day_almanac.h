// The gardener's almanac in the day tooltip: the day's element and the Moon's course, and the
// perigee, apogee, nodes, extremes of declination and eclipses of the day with their times.
#pragma once

#include <glib.h>

#include "app/moon/month_table.h"

// Appends to lines (new strings, g_free) for day (1-based) of table: "Fruit day, ascending
// Moon", then, when the day has any, its Moon events with their local times ("Perigee 14:21,
// Total lunar eclipse 11:33"). Reads the engine's almanac when it is table's, else works one
// out.
void day_almanac_lines(const MonthTable *table, int day, GPtrArray *lines);

// "Illumination at noon: 34%, Moon's age 5.2 days" for day (1-based) of table: the lit fraction
// of the Moon's disc and the days since the last new moon, at the day's local noon. Newly
// allocated (g_free); NULL for a day outside the month.
char *day_light_line(const MonthTable *table, int day);

// Adds those lines to every day tooltip; once, however often it is called.
void attach_day_almanac(void);
