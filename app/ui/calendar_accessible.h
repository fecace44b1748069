// The month calendar as assistive technologies see it: a table whose children are the shown
// month's days, each named with its date and rating and described by the reasons; the selected
// day is the focused child. As an AtkTable its rows are the weeks and its columns the weekdays,
// headed by their names; each day gives its cell's place on the screen (AtkComponent).
#pragma once

#include <gtk/gtk.h>

#include "app/ui/calendar_model.h"

// A drawing area for model's calendar whose accessible object, when accessibility is on, has
// one child per day of the shown month.
GtkWidget *calendar_area_new(CalendarModel *model);
