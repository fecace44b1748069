// Display texts for instants, and the status-bar readout of the instant under the pointer.
#pragma once

#include <gtk/gtk.h>

#include "app/moon/time_scales.h"

// Each returns a new UTF-8 string (g_free).
char *format_datetime_long(Instant t); // locale's long date and time, without seconds
char *format_datetime_ru(Instant t);   // fixed Russian form, month in the genitive
char *format_date_short(Instant t);    // locale's short date

// Genitive Russian month name for index 0..11 in the locale's encoding, "null" otherwise.
char *month_genitive_ru(int month_index);

// Removes the first ":51" from text in place and returns text.
char *strip_seconds_marker(char *text);

// Rewrites the status bar for the pointer over area; event may be NULL.
gboolean update_date_readout(GtkWidget *area, GdkEventMotion *event);
