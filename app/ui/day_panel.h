// The day panel: one day in words, as its tooltip gives them (the date, the Moon's signs and
// phases with their times, the work's rating with its reasons, the day's element, course and
// Moon events), with the Moon's light and age and its rise and set at the garden. A toggle under
// the garden work opens it across the window's width below the calendar, so that while it is
// closed the calendar keeps all its room; open or closed is kept in the settings. Its text can
// be selected and copied from the keyboard as with the mouse. It follows the window's model.
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

struct DayPanel {
    CalendarModel *model;
    GtkWidget *expander;  // the toggle that opens and closes the panel; holds nothing itself
    GtkWidget *box;       // the text's frame, shown while the toggle is open
    GtkWidget *text_view; // read-only, with a cursor so that the keys can select
    bool stale;           // the text is not the model's day yet; redone when the panel opens
};

// Builds the panel for model, open or closed as it was last left ("day_panel" in "Common").
// The caller packs expander and box, each where it belongs; the struct lives as long as box.
DayPanel *build_day_panel(CalendarModel *model);

// The day the panel describes: the selected day, else today when the shown month holds it,
// else the shown month's first day.
int day_panel_day(const CalendarModel *model);

// The panel's text for day (1-based) of the model's month: the day's words with the Moon's
// light and age before its rise and set. A new UTF-8 string (g_free), NULL outside the month.
char *day_panel_text(CalendarModel *model, int day);
