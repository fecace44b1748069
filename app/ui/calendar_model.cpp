/*
 * Holds the state of one shown month: the month and year, the selected day, the chosen work, plant
 * and filter, the display switches, the garden location and a cached sky. Each setter updates its
 * fields, saves choices in the "Common" settings, reruns the steps that depend on them and then
 * calls notify with bit flags naming what changed. The recomputing order is build_month_table,
 * then rate_garden_work, then update_caption_text. The plant catalogue is the global
 * articles_plant, which every model shares. The location and the sky are read only when first
 * asked for, and reload_location clears both.
 */
#include "app/ui/calendar_model.h"

#include <string.h>
#include <time.h>

#include "app/moon/intl.h"
#include "app/shell/settings.h"

// One registered callback and its data; removal matches both, so one function can be registered
// for several data.
struct ModelListenerEntry {
    ModelListener listener;
    gpointer data;
};

// The caption's text of each garden work; the selector and the report show GARDEN_WORK_NAMES.
static const char *const WORK_CAPTIONS[GARDEN_WORK_COUNT] = {
    N_("Plant/replant"), N_("Harvesting (fast use)"), N_("Harvesting (long keeping)"),
    N_("Weeding"),       N_("Scrap, thinning"),       N_("Watering"),
    N_("Haymaking"),     N_("Stocking up fire wood"),
};

// Calls the listeners in the order they were added, all with the same changes mask; a listener
// added during the walk is first called on the next notify.
static void notify(CalendarModel *model, unsigned changes)
{
    // A listener may add or remove listeners: walk a copy.
    const guint count = model->listeners->len;
    // With no listeners, g_memdup2 gets zero bytes and returns NULL; the loop then does not run,
    // and g_free(NULL) does nothing.
    ModelListenerEntry *entries =
        (ModelListenerEntry *)g_memdup2(model->listeners->data, sizeof(ModelListenerEntry) * count);
    for (guint i = 0; i < count; i++)
        entries[i].listener(model, changes, entries[i].data);
    g_free(entries);
}

// The caption for the current work and plant; a plant work without a plant keeps the old one.
static void update_caption_text(CalendarModel *model)
{
    // Until the catalogue is loaded, or while the work index is out of range, the caption keeps
    // its text.
    if (!articles_plant || model->current_work < 0 || model->current_work >= GARDEN_WORK_COUNT)
        return;
    const char *work = _(WORK_CAPTIONS[model->current_work]);
    char *caption = NULL;
    // Works from WORK_WEEDING on take no plant, so their caption is only the work's text; a plant
    // work with a plant named "Carrots" reads "Plant/replant: Carrots".
    if (model->current_work >= WORK_WEEDING)
        caption = g_strdup(work);
    else if (const PlantRecord *plant = chosen_plant(model))
        caption = g_strdup_printf("%s: %s", work, plant->name);
    if (caption) {
        g_free(model->caption);
        model->caption = caption;
    }
}

// The catalogue, in the current locale's names, for the whole run; afresh when fresh is set.
static void load_plant_catalogue(bool fresh)
{
    // calendar_model_new loads the catalogue only once, while calendar_model_from_settings always
    // builds it again. Pointers from chosen_plant point into the array, so they do not survive a
    // reload.
    if (articles_plant && !fresh)
        return;
    if (articles_plant)
        g_array_free(articles_plant, TRUE);
    articles_plant = g_array_sized_new(FALSE, FALSE, sizeof(PlantRecord), 1);
    build_plant_catalogue(articles_plant);
}

static CalendarModel *model_alloc(void)
{
    CalendarModel *model = g_new0(CalendarModel, 1);
    // The caption starts as an empty string, not NULL. The location starts unknown with
    // location_read false, so the first model_location call reads it; every other field is zero
    // from g_new0.
    model->show_rating_marks = true;
    model->caption = g_strdup("");
    model->location = {LOCATION_UNKNOWN, 0.0, 0.0, NULL};
    model->listeners = g_array_new(FALSE, FALSE, sizeof(ModelListenerEntry));
    return model;
}

// Order matters: the rating reads the month table built first, and the caption reads the work and
// plant after the rating.
static void compute(CalendarModel *model)
{
    build_month_table(model);
    rate_garden_work(model);
    update_caption_text(model);
}

CalendarModel *calendar_model_new(int month_index, int year)
{
    load_plant_catalogue(false);
    CalendarModel *model = model_alloc();
    // Out-of-range input is pulled to the nearest bound, so a month index of 13 becomes 11.
    model->month_index = CLAMP(month_index, 0, 11);
    model->year = CLAMP(year, (int)YEAR_MIN, (int)YEAR_MAX);
    compute(model);
    return model;
}

CalendarModel *calendar_model_from_settings(void)
{
    load_plant_catalogue(true);
    CalendarModel *model = model_alloc();
    // The saved start is a time_t in seconds, and -1 (nothing saved) means the current time.
    const int start_time = settings_get_integer("Common", "cur_plant_date", -1);
    model->current_work = settings_get_integer("Common", "cur_plant_work", 0);
    // A plant index that names no catalogue entry is kept and means "no plant".
    model->current_plant = settings_get_integer("Common", "cur_plant_plant", 0);
    model->current_filter = settings_get_integer("Common", "cur_plant_filtr", 0);
    // A saved work or filter out of range falls back to 0.
    if (model->current_work < 0 || model->current_work >= GARDEN_WORK_COUNT)
        model->current_work = 0;
    if (model->current_filter < 0 || model->current_filter >= PLANT_FILTER_COUNT)
        model->current_filter = 0;
    model->show_rating_marks = settings_get_integer("Common", "rating_marks", 1) != 0;
    model->colour_blind_colours = settings_get_integer("Common", "colour_blind_colours", 0) != 0;
    const time_t start = start_time >= 0 ? (time_t)start_time : time(NULL);
    struct tm local;
    localtime_r(&start, &local);
    model->month_index = local.tm_mon;
    // tm_year counts years since 1900, so 1900 is added before the year is clamped.
    model->year = CLAMP(local.tm_year + 1900, (int)YEAR_MIN, (int)YEAR_MAX);
    compute(model);
    return model;
}

void calendar_model_free(CalendarModel *model)
{
    if (!model)
        return;
    g_array_free(model->listeners, TRUE);
    garden_location_clear(&model->location);
    g_free(model->sky);
    g_free(model->caption);
    g_free(model);
}

void add_model_listener(CalendarModel *model, ModelListener listener, gpointer data)
{
    const ModelListenerEntry entry = {listener, data};
    g_array_append_val(model->listeners, entry);
}

void remove_model_listener(CalendarModel *model, ModelListener listener, gpointer data)
{
    // Only the first matching pair is removed, so a pair added twice needs two removals.
    for (guint i = 0; i < model->listeners->len; i++) {
        const ModelListenerEntry &entry = g_array_index(model->listeners, ModelListenerEntry, i);
        if (entry.listener == listener && entry.data == data) {
            g_array_remove_index(model->listeners, i);
            return;
        }
    }
}

void build_month_table(CalendarModel *model)
{
    // month_index runs from 0 to 11, but compute_month_table takes the month from 1 to 12.
    compute_month_table(model->month_index + 1, model->year, &model->month_table);
    compute_month_almanac(&model->month_table, &model->month_almanac);
}

void rate_garden_work(CalendarModel *model)
{
    MonthTable *table = &model->month_table;
    if (model->current_work < 0 || model->current_work >= GARDEN_WORK_COUNT)
        return;
    // The last phase period runs to the month's end, as the report reads it.
    if (table->phase_period_count > 0)
        table->phase_periods[table->phase_period_count - 1].end = table->month_end;
    // Clears the periods of the previous rating that lie beyond the new count.
    memset(model->rated_periods, 0, sizeof model->rated_periods);
    // A negative result from rate_month_table is counted as zero rated periods.
    model->rated_period_count = MAX(
        0, rate_month_table(table, model->current_work, chosen_plant(model), model->rated_periods));
}

// Shows another month with day selected in it (0 for none), notifying once.
static void show_month_with_day(CalendarModel *model, int month_index, int year, int day)
{
    // Nothing is range-checked here; show_month and select_date check before calling.
    model->month_index = month_index;
    model->year = year;
    model->selected_day = day;
    build_month_table(model);
    rate_garden_work(model);
    update_caption_text(model);
    // One notify covers both the new month and the new selection.
    notify(model, MODEL_MONTH | MODEL_SELECTION);
}

void show_month(CalendarModel *model, int month_index, int year)
{
    // No year beyond the bounds is shown; nor does a step across them go anywhere.
    if (year < YEAR_MIN || year > YEAR_MAX || month_index < 0 || month_index > 11)
        return;
    // Asking for the month already shown does nothing: the selected day stays and no listener is
    // called.
    if (model->month_index == month_index && model->year == year)
        return;
    // Day 0 means no day is selected in the new month.
    show_month_with_day(model, month_index, year, 0);
}

void select_date(CalendarModel *model, int month_index, int year, int day)
{
    // Day 0 is allowed and clears the selection; the upper bound comes from GDate for that month
    // and year, so February allows 29 only in a leap year.
    if (year < YEAR_MIN || year > YEAR_MAX || month_index < 0 || month_index > 11 || day < 0 ||
        day > g_date_get_days_in_month((GDateMonth)(month_index + 1), (GDateYear)year))
        return;
    // Within the shown month only the selection changes, and select_day notifies nothing if that
    // day is already selected.
    if (model->month_index == month_index && model->year == year)
        select_day(model, day);
    else
        show_month_with_day(model, month_index, year, day);
}

void show_current_month(CalendarModel *model)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    show_month(model, today.tm_mon, today.tm_year + 1900);
}

void step_shown_month(CalendarModel *model, int step)
{
    // The month is counted from year 0. For month_index 11 of year Y, a step of 1 gives Y*12+12,
    // which is month 0 of Y+1. A step of -1 from month 0 gives Y*12-1, which is month 11 of Y-1.
    // show_month then rejects a result outside the year bounds.
    const int months = model->year * 12 + model->month_index + step;
    show_month(model, months % 12, months / 12);
}

void choose_work(CalendarModel *model, int work)
{
    if (work < 0 || work >= GARDEN_WORK_COUNT)
        return;
    model->current_work = work;
    settings_set_integer("Common", "cur_plant_work", work);
    rate_garden_work(model);
    update_caption_text(model);
    notify(model, MODEL_CHOICES);
}

void choose_plant(CalendarModel *model, int plant)
{
    // The plant index is not range-checked; an index that names no catalogue entry makes
    // chosen_plant return NULL.
    model->current_plant = plant;
    settings_set_integer("Common", "cur_plant_plant", plant);
    rate_garden_work(model);
    update_caption_text(model);
    notify(model, MODEL_CHOICES);
}

void choose_filter(CalendarModel *model, int filter)
{
    if (filter < 0 || filter >= PLANT_FILTER_COUNT)
        return;
    // The filter does not affect the rating or the caption, so nothing is recomputed.
    model->current_filter = filter;
    settings_set_integer("Common", "cur_plant_filtr", filter);
    notify(model, MODEL_FILTER);
}

void set_rating_marks(CalendarModel *model, bool on)
{
    // There is no check for an unchanged value: each call saves and notifies.
    model->show_rating_marks = on;
    settings_set_integer("Common", "rating_marks", on ? 1 : 0);
    notify(model, MODEL_MARKS);
}

void set_colour_blind_colours(CalendarModel *model, bool on)
{
    model->colour_blind_colours = on;
    settings_set_integer("Common", "colour_blind_colours", on ? 1 : 0);
    notify(model, MODEL_COLOURS);
}

void select_day(CalendarModel *model, int day)
{
    // Day 0 clears the selection; picking the day already selected notifies nothing.
    if (day < 0 || day > model->month_table.days_in_month || day == model->selected_day)
        return;
    model->selected_day = day;
    notify(model, MODEL_SELECTION);
}

int day_at(const CalendarModel *model, int x, int y)
{
    // The clamp keeps the loop inside day_cells whatever days_in_month holds.
    const int n = CLAMP(model->month_table.days_in_month, 0, (int)MAX_MONTH_DAYS);
    for (int d = 1; d <= n; d++) {
        const DayCell &cell = model->day_cells[d - 1];
        // Cells are half-open, so a point on an edge two cells share belongs to the right or lower
        // cell; a point outside every cell gives 0.
        if (x >= cell.x0 && x < cell.x1 && y >= cell.y0 && y < cell.y1)
            return d;
    }
    return 0;
}

void reload_location(CalendarModel *model)
{
    // With the cache cleared, the next model_location reads the location again, and the next
    // garden_month_sky computes the sky afresh.
    garden_location_clear(&model->location);
    model->location_read = false;
    g_free(model->sky);
    model->sky = NULL;
    notify(model, MODEL_LOCATION);
}

const PlantRecord *chosen_plant(const CalendarModel *model)
{
    if (!articles_plant || model->current_plant < 0 ||
        (guint)model->current_plant >= articles_plant->len)
        return NULL;
    return &g_array_index(articles_plant, PlantRecord, model->current_plant);
}

const PlantRecord *shown_plant(const CalendarModel *model)
{
    // Works from WORK_WEEDING on show no plant, even if one is chosen.
    if (model->current_work < 0 || model->current_work >= WORK_WEEDING)
        return NULL;
    return chosen_plant(model);
}

char *shown_work_name(const CalendarModel *model)
{
    // Returns an empty allocated string rather than NULL, so callers can always g_free the result.
    if (model->current_work < 0 || model->current_work >= GARDEN_WORK_COUNT)
        return g_strdup("");
    const char *work = _(GARDEN_WORK_NAMES[model->current_work]);
    if (const PlantRecord *plant = shown_plant(model))
        return g_strdup_printf("%s, %s", work, plant->name);
    return g_strdup(work);
}

const GardenLocation *model_location(CalendarModel *model)
{
    // Not const, because the first call fills the cache that later calls return.
    if (!model->location_read) {
        model->location = garden_location();
        model->location_read = true;
    }
    return &model->location;
}

bool moon_seen_from_south(CalendarModel *model)
{
    const GardenLocation *here = model_location(model);
    // An unknown location counts as the northern hemisphere.
    return here->source != LOCATION_UNKNOWN && here->lat_deg < 0.0;
}

const MonthSky *garden_month_sky(CalendarModel *model)
{
    const GardenLocation *here = model_location(model);
    if (here->source == LOCATION_UNKNOWN)
        return NULL;
    const int month = model->month_index + 1;
    // The cache is keyed by the 1-based month and the year; the buffer is allocated once and
    // refilled for each new month.
    if (model->sky && model->sky_month == month && model->sky_year == model->year)
        return model->sky;
    if (!model->sky)
        model->sky = g_new(MonthSky, 1);
    const GeoLocation place = {here->lat_deg, here->lon_deg};
    compute_month_sky(month, model->year, &place, model->sky);
    model->sky_month = month;
    model->sky_year = model->year;
    return model->sky;
}

int today_in_month(const MonthTable &table)
{
    const time_t now = time(NULL);
    struct tm today;
    localtime_r(&now, &today);
    // Gives today's day of the month when table is the current month (table.month runs from 1 to
    // 12), otherwise 0.
    return table.year == today.tm_year + 1900 && table.month == today.tm_mon + 1 ? today.tm_mday
                                                                                 : 0;
}
