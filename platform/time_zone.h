// The time zone the process runs in, as the system's zone database has it: $TZ as a zone name,
// a zone file path or a POSIX rule, else /etc/localtime. Each zone's changes of offset are read
// once from its zone file (and its closing rule for the years after the listed ones) and kept.
#pragma once

#include <stdint.h>

// Makes the zone setting safe for the C library and GLib, which open the zone file and wait on
// it: when $TZ (or /etc/localtime with TZ unset) names something that exists and is not a
// regular file, such as a FIFO or a terminal, or is a file larger than any zone file (the C
// library would read it whole), TZ becomes Universal Time with a message on the log. True when
// the setting was kept as it was. Never opens the path.
bool time_zone_make_safe(void);

// Local time minus Universal Time in seconds at unix_seconds (seconds since 1970 UT), as the
// zone database has it for that date: its history, its transition clock times and its current
// rule beyond the last listed transition. A zone path that is not a regular file is never
// opened; a zone that cannot be read at all is Universal Time, as for the C library.
long zone_utc_offset_seconds(int64_t unix_seconds);

// The first instant (seconds since 1970 UT) at which the zone's clock reads clock_seconds or
// later, clock_seconds being a reading of the clock counted in seconds from 1970-01-01 00:00 on
// that clock. A reading that a change of the clock skips gives the change itself (the first
// instant that reads later); a reading the clock shows twice gives the first time.
int64_t zone_first_instant_at_clock(int64_t clock_seconds);

// The first instant after unix_seconds at which the offset changes; INT64_MAX when it never
// does again.
int64_t zone_next_change(int64_t unix_seconds);
