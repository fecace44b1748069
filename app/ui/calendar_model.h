// The calendar window's model: the shown month, the user's choices, the month the engine
// computed for them, and one change notification that every view of the window follows.
// Views change it only through the functions below and never reach into each other's widgets.
// No GTK here: the model is plain state over the engine and the settings.
#pragma once

#include <glib.h>

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/moon/rise_set.h"
#include "app/shell/garden_location.h"

enum { YEAR_MIN = 1900, YEAR_MAX = 2200 };

// A day cell in the calendar area's window coordinates; x1 and y1 are exclusive.
struct DayCell {
    int x0, y0, x1, y1;
};
enum { MAX_MONTH_DAYS = 31 };

// What a change touched, as bits of the notification; a view redoes only what depends on it.
enum ModelChange {
    MODEL_MONTH = 1 << 0,     // the shown month or year: table, almanac and ratings are new
    MODEL_CHOICES = 1 << 1,   // the work or the plant: ratings and caption are new
    MODEL_FILTER = 1 << 2,    // the plant filter
    MODEL_MARKS = 1 << 3,     // the rating marks switch
    MODEL_SELECTION = 1 << 4, // the selected day
    MODEL_LOCATION = 1 << 5,  // the garden's location: the sky is new
    MODEL_COLOURS = 1 << 6,   // the palette the ratings are painted in
};

struct CalendarModel;
typedef void (*ModelListener)(CalendarModel *model, unsigned changes, gpointer data);

struct CalendarModel {
    int month_index;    // the shown month, 0 = January
    int year;           // the shown year, YEAR_MIN..YEAR_MAX
    int current_work;   // GardenWork 0..7
    int current_plant;  // position in articles_plant; outside it means no plant
    int current_filter; // plant filter entry 0..PLANT_FILTER_COUNT - 1
    // Whether every stretch of a day carries a mark of its rating class. On unless turned off.
    bool show_rating_marks;
    // Whether the ratings are painted in colour_blind_rating_colours instead of rating_colours.
    bool colour_blind_colours;
    int selected_day; // day of the shown month (1-based), 0 for none
    int week_start;   // weekday of the calendar's first column, 0 = Sunday

    // Cells of the calendar's last drawing: day d at index d - 1. All zero before the first.
    DayCell day_cells[MAX_MONTH_DAYS];

    // The computed month, replaced whole by each computation.
    MonthTable month_table;
    MonthAlmanac month_almanac;
    RatedPeriod rated_periods[MAX_PHASE_PERIODS + MAX_SIGN_PERIODS];
    int rated_period_count;
    // The caption's text: the work, with the plant for plant works. A plant work without a plant
    // keeps the caption it had. UTF-8, never NULL.
    char *caption;

    // The garden's location, read at the first use; the month's rises and sets there.
    GardenLocation location;
    bool location_read;
    MonthSky *sky; // NULL until asked for
    int sky_month, sky_year;

    GArray *listeners; // of ModelListenerEntry, called in the order added
};

// A model showing month_index of year with work, plant and filter at their defaults (0), marks
// on, the usual colours and no day selected, the month computed; nothing is read from the
// settings.
CalendarModel *calendar_model_new(int month_index, int year);
// The window's model: the saved choices ("cur_plant_work", "cur_plant_plant", "cur_plant_filtr",
// "rating_marks", "colour_blind_colours"), each falling back to its default when it is out of
// range, at the month of the saved date ("cur_plant_date", else now), computed. Loads the plant
// catalogue afresh in the current locale.
CalendarModel *calendar_model_from_settings(void);
void calendar_model_free(CalendarModel *model);

// Calls listener with data after every change, with the bits of what changed.
void add_model_listener(CalendarModel *model, ModelListener listener, gpointer data);
void remove_model_listener(CalendarModel *model, ModelListener listener, gpointer data);

// Shows month_index (0 = January) of year and recomputes once; a year outside YEAR_MIN..YEAR_MAX
// or the month already shown changes nothing.
void show_month(CalendarModel *model, int month_index, int year);
// Shows the current local month.
void show_current_month(CalendarModel *model);
// Shows the month before (step -1) or after (step 1) the shown one.
void step_shown_month(CalendarModel *model, int step);

// Each saves the choice in the settings at once and rates the month again; a value out of
// range is ignored.
void choose_work(CalendarModel *model, int work);
void choose_plant(CalendarModel *model, int plant);
void choose_filter(CalendarModel *model, int filter);
void set_rating_marks(CalendarModel *model, bool on);
void set_colour_blind_colours(CalendarModel *model, bool on);
// Selects day (1-based) of the shown month, 0 for none.
void select_day(CalendarModel *model, int day);
// Shows month_index of year, if it is not shown, with day (1-based, 0 for none) selected in it;
// a date outside YEAR_MIN..YEAR_MAX or its month changes nothing.
void select_date(CalendarModel *model, int month_index, int year, int day);
// The day of the shown month whose last drawn cell holds the point, 0 for none.
int day_at(const CalendarModel *model, int x, int y);
// Reads the garden's location from the settings again and forgets the month's sky.
void reload_location(CalendarModel *model);

// Rebuilds the model's month table and almanac for the shown month and year.
void build_month_table(CalendarModel *model);
// Rates the model's month table for current_work and current_plant into rated_periods.
void rate_garden_work(CalendarModel *model);

// The plant of the shown plant work, NULL for other works or without a plant.
const PlantRecord *shown_plant(const CalendarModel *model);
// The chosen plant whatever the work, NULL without one.
const PlantRecord *chosen_plant(const CalendarModel *model);
// The shown work's name with the chosen plant's for plant works; a new string (g_free).
char *shown_work_name(const CalendarModel *model);

// The location in force (source LOCATION_UNKNOWN when there is none).
const GardenLocation *model_location(CalendarModel *model);
// Whether the Moon is drawn as seen from the southern hemisphere.
bool moon_seen_from_south(CalendarModel *model);
// Rises, sets and lunar days of the shown month at the location, worked out at the first call
// for that month; NULL when there is no location.
const MonthSky *garden_month_sky(CalendarModel *model);

// The day of the shown month that is the current local date, 0 when the month is another.
int today_in_month(const MonthTable &table);
