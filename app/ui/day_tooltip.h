// The tooltip of a day in the calendar: its date, the Moon's signs and phase in it, and the
// rating of the shown work through the day, in words.
#pragma once

#include <gtk/gtk.h>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"

// The tooltip's text for day (1-based) of table, rating periods for work_name (the work, and
// the plant for plant works); a new UTF-8 string (g_free), NULL for a day outside the month.
char *day_tooltip_text(const MonthTable *table, const RatedPeriod *periods, int period_count,
                       int day, const char *work_name);

// The shown work's name with the chosen plant's for plant works; a new string (g_free).
char *shown_work_name(void);

// Gives each day cell of the calendar area its tooltip.
void attach_day_tooltips(GtkWidget *calendar);
