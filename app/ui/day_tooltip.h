// The tooltip of a day in the calendar: its date, the Moon's signs and phase in it, and the
// rating of the shown work through the day with its reasons, in words; a line at a time, so
// that other parts can add theirs.
#pragma once

#include <gtk/gtk.h>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/calendar_model.h"

// Adds lines of its own to a day's tooltip: appends new strings (g_free) to lines.
typedef void (*DayTooltipLineSource)(const MonthTable *table, int day, GPtrArray *lines);

// Registers a source whose lines follow the tooltip's own, in the order of registering.
void add_day_tooltip_lines(DayTooltipLineSource source);

// The tooltip's lines for day (1-based) of table: the date, the Moon's signs, its phases, a new
// or full moon, the work's rating through the day and the reasons for it (from the sign's base
// rating for work and plant and the phase's modifier), then the registered sources' lines.
// A new array freeing its strings; NULL for a day outside the month.
GPtrArray *day_tooltip_lines(const MonthTable *table, const RatedPeriod *periods, int period_count,
                             int day, const char *work_name, int work, const PlantRecord *plant);

// The reasons of the day's ratings, one line per sign and phase met in the day, such as
// "Libra: the sign is unfavourable for Weeding (-1); the waning moon lowers it further (-2)".
void append_rating_reasons(const MonthTable *table, int day, const char *work_name, int work,
                           const PlantRecord *plant, GPtrArray *lines);

// The tooltip's text for day (1-based) of the model's month, rating periods for work_name (the
// work, and the plant for plant works); a new UTF-8 string (g_free), NULL for a day outside the
// month.
char *day_tooltip_text(const CalendarModel *model, int day, const char *work_name);

// A day's words as the tooltip and the day panel give them, in plain text: the tooltip's lines
// for the shown work, then more_lines (NULL for none), then the Moon over the garden (or how to
// set a location). A new UTF-8 string (g_free), NULL for a day outside the month.
char *day_words_text(CalendarModel *model, int day, const char *more_lines);

// What a screen reader says of day (1-based) of the model's month: its date and the shown
// work's rating classes through it, such as "Wednesday, 13 May 2026: favourable for Weeding";
// the reasons for them, a line each, as the tooltip gives them. New strings (g_free), NULL
// for a day outside the month.
char *day_spoken_name(const CalendarModel *model, int day);
char *day_reasons_text(const CalendarModel *model, int day);

// The words of a rating class (RatingClass), such as "most favourable", translated.
const char *rating_class_words(int rating_class_index);

// Words a day's tooltip is made of, in the user's language: "waxing moon" for a MoonPhaseKind,
// "in Aries" for a sign index.
const char *phase_words(int kind);
const char *sign_words(int sign_index);

// The locale's long date of a day ("Thursday, 19 March 2026"), as UTF-8. Newly allocated.
char *day_long_date(int year, int month, int day);

// "New moon at 01:23" or "Full moon at 00:28" for day of table; NULL when neither falls on it.
// Newly allocated.
char *day_phase_event_line(const MonthTable *table, int day);

// The calendar's keys, as the last line of a day's tooltip shows them.
const char *calendar_keys_hint(void);

// Gives each day cell of calendar, the calendar area of model, its tooltip.
void attach_day_tooltips(GtkWidget *calendar, CalendarModel *model);
