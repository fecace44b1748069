// A season's export: consecutive months of one work and plant in one calendar file, and the
// name proposed for it.
#pragma once

#include <glib.h>

// Words of the work (GardenWork 0..7) as a file name uses them ("sowing" for planting),
// untranslated source texts.
extern const char *const WORK_FILE_WORDS[8];

// text as a part of a file name: letters and digits of any script kept (in lower case), every
// run of anything else (blanks, slashes, dots, quotes, control characters) one hyphen, none at
// either end, at most 48 characters. Newly allocated; "" when nothing is left.
char *file_name_part(const char *text);

// "gardora-carrot-sowing-2027-03-to-2027-10.ics": the plant's name (NULL for none), the work's
// translated file word and the span of month_count months from first_month (1..12) of
// first_year, each made safe. Newly allocated.
char *season_file_name(int work, const char *plant_name, int first_month, int first_year,
                       int month_count);
