// Display texts for instants, and the status-bar readout of the instant under the pointer.
#pragma once

#include <gtk/gtk.h>

#include "app/moon/time_scales.h"
#include "app/ui/calendar_model.h"

// Each returns a new UTF-8 string (g_free).
char *format_datetime_long(Instant t); // locale's long date and time, without seconds
char *format_datetime_ru(Instant t);   // fixed Russian form, month in the genitive
char *format_date_short(Instant t);    // locale's short date

// Genitive Russian month name for index 0..11 in the locale's encoding, "null" otherwise.
char *month_genitive_ru(int month_index);

// Removes the first ":51" from text in place and returns text.
char *strip_seconds_marker(char *text);

// The locale's stand-alone name of month (0 = January), as UTF-8; free with g_free.
char *standalone_month_name(int month_index);

// The locale's abbreviated name of weekday (0 = Sunday), as UTF-8; free with g_free.
char *weekday_abbreviation(int weekday);
// The locale's full name of weekday (0 = Sunday), as UTF-8; free with g_free.
char *weekday_name(int weekday);

// The weekday that calendars begin with (0 = Sunday), from GTK's own translation of its
// week-start key; a wrongly translated key gives Sunday and a warning.
int determine_week_start(void);

// Rewrites status_bar for the pointer over area, the calendar of model; event may be NULL.
gboolean update_date_readout(const CalendarModel *model, GtkWidget *status_bar, GtkWidget *area,
                             GdkEventMotion *event);
