// The favourable stretches and the new and full moons of some months as an iCalendar file.
#pragma once

#include <glib.h>
#include <time.h>

#include "app/report/export_months.h"

// An RFC 5545 calendar: one timed event (in UTC) per favourable and most favourable stretch,
// stretches that continue into the next month joined into one, and an all-day event for each
// new and full moon with its exact time in the description. Texts in the user's language. UIDs
// depend only on what an event stands for, so a re-import updates rather than duplicates.
// stamp is the DTSTAMP of every event. With almanac, an all-day event for each Moon event of
// the months' almanacs (perigee, apogee, nodes, extremes of declination, eclipses), its exact
// time in the description. With remind_min 0 or more, the timed event that begins a favourable
// run (favourable and most favourable stretches that follow each other without a break, also
// across the seam of two months) carries a display alarm (TRIGGER:-PT<remind_min>M) that many
// minutes before it begins, and the stretches that continue the run carry none; NO_REMINDER
// gives none at all. Newly allocated (g_free); lines end in CR LF. NULL with error set when
// libical cannot be loaded.
enum { NO_REMINDER = -1, REMINDER_MAX_MIN = 7 * 24 * 60 };
char *build_ics_text(const ExportMonth *months, int month_count, const ExportSubject *subject,
                     time_t stamp, GError **error, bool almanac = false,
                     int remind_min = NO_REMINDER);
