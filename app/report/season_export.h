// A season's export: consecutive months of one work and plant in one calendar file, and the
// names proposed for the files of months and years.
#pragma once

#include <glib.h>

// text as a part of a file name: letters and digits of any script kept (in lower case), every
// run of anything else (blanks, slashes, dots, quotes, control characters) one hyphen, none at
// either end, at most 48 characters. Newly allocated; "" when nothing is left.
char *file_name_part(const char *text);

// The stem of every file name proposed for months of a work: "gardora-", the span, then the
// work's translated name and, when plant_name is given, the plant's name, each made safe with
// file_name_part: "gardora-2027-03-plant-replant-carrot". Newly allocated.
char *export_file_stem(const char *span, int work, const char *plant_name);

// The span of month_count months from first_month (1..12) of first_year in a file name:
// "2027-03" for one month, "2027-03-to-2027-10" for several, the word in the user's language.
// Newly allocated.
char *months_span_text(int first_month, int first_year, int month_count);

// The span of a whole year in a file name, "year-2027" in the user's language. Newly allocated.
char *year_span_text(int year);

// "gardora-2027-03-to-2027-10-plant-replant-carrot.ics": the name proposed for a season's
// calendar file. Newly allocated.
char *season_file_name(int work, const char *plant_name, int first_month, int first_year,
                       int month_count);
