#include "app/ui/day_tooltip.h"

#include <algorithm>
#include <math.h>
#include <string.h>
#include <time.h>

#include "app/moon/intl.h"
#include "app/moon/plant_catalogue.h"
#include "app/ui/day_moon.h"
#include "app/ui/day_sky_text.h"

static gboolean on_calendar_query_tooltip(GtkWidget *calendar, gint x, gint y,
                                          gboolean keyboard_mode, GtkTooltip *tooltip,
                                          gpointer data);

enum { MINUTES_PER_DAY = 24 * 60, DATE_MAX_CHARS = 127 };

// The Moon's place in each sign, as the sentence "Moon in Aries" has it.
static const char *const MOON_IN_SIGN[12] = {
    N_("in Aries"),       N_("in Taurus"),    N_("in Gemini"),   N_("in Cancer"),
    N_("in Leo"),         N_("in Virgo"),     N_("in Libra"),    N_("in Scorpio"),
    N_("in Sagittarius"), N_("in Capricorn"), N_("in Aquarius"), N_("in Pisces"),
};

// The signs' own names, as a reason names them.
static const char *const SIGN_NAMES[12] = {
    N_("Aries"), N_("Taurus"),  N_("Gemini"),      N_("Cancer"),    N_("Leo"),      N_("Virgo"),
    N_("Libra"), N_("Scorpio"), N_("Sagittarius"), N_("Capricorn"), N_("Aquarius"), N_("Pisces"),
};

const char *phase_words(int kind)
{
    switch (kind) {
    case PHASE_NEW_MOON:
        return _("new moon");
    case PHASE_FULL_MOON:
        return _("full moon");
    case PHASE_WAXING:
        return _("waxing moon");
    default:
        return _("waning moon");
    }
}

const char *sign_words(int sign_index)
{
    return sign_index >= 0 && sign_index < 12 ? _(MOON_IN_SIGN[sign_index]) : "";
}

const char *rating_class_words(int rating_class_index)
{
    switch (rating_class_index) {
    case RATING_MOST_FAVOURABLE:
        return _("most favourable");
    case RATING_FAVOURABLE:
        return _("favourable");
    case RATING_NEUTRAL:
        return _("neutral");
    case RATING_UNSUCCESSFUL:
        return _("unsuccessful");
    default:
        return _("most unsuccessful");
    }
}

// Wall-clock time of a fraction of day of the month, to the nearest minute, as "14:32".
static void append_time_of_day(GString *text, const MonthTable *table, int day, double frac)
{
    if (table->clock_change)
        frac = month_clock_value(table, day - 1 + frac) - (day - 1);
    int minutes = (int)floor(frac * MINUTES_PER_DAY + 0.5);
    minutes = CLAMP(minutes, 0, MINUTES_PER_DAY - 1);
    g_string_append_printf(text, "%02d:%02d", minutes / 60, minutes % 60);
}

// "A until 14:32, then B until 20:05, then C" for the stretches of a day.
static void append_stretches(GString *text, const MonthTable *table, int day,
                             const DayStretch *stretches, int count, const char *(*words)(int))
{
    for (int i = 0; i < count; i++) {
        if (i > 0)
            g_string_append_printf(text, _(", then %s"), words(stretches[i].value));
        else
            g_string_append(text, words(stretches[i].value));
        if (i + 1 < count) {
            GString *time_text = g_string_new(NULL);
            append_time_of_day(time_text, table, day, stretches[i].end_frac);
            g_string_append_printf(text, _(" until %s"), time_text->str);
            g_string_free(time_text, TRUE);
        }
    }
}

char *day_long_date(int year, int month, int day)
{
    struct tm date;
    memset(&date, 0, sizeof date);
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    mktime(&date);
    char buffer[DATE_MAX_CHARS + 1];
    // Weekday, day, month and year in the order most languages read; in Russian the month
    // name comes in the genitive, as the day before it requires.
    if (strftime(buffer, sizeof buffer, "%A, %-d %B %Y", &date) == 0)
        buffer[0] = '\0';
    char *utf8 = g_locale_to_utf8(buffer, -1, NULL, NULL, NULL);
    return utf8 ? utf8 : g_utf8_make_valid(buffer, -1);
}

char *day_phase_event_line(const MonthTable *table, int day)
{
    int event_kind = 0;
    double event_frac = 0.0;
    if (!day_phase_event(table, day, &event_kind, &event_frac))
        return NULL;
    GString *when = g_string_new(NULL);
    append_time_of_day(when, table, day, event_frac);
    char *line = g_strdup_printf(
        event_kind == PHASE_NEW_MOON ? _("New moon at %s") : _("Full moon at %s"), when->str);
    g_string_free(when, TRUE);
    return line;
}

static GPtrArray *line_sources = NULL;

void add_day_tooltip_lines(DayTooltipLineSource source)
{
    if (!line_sources)
        line_sources = g_ptr_array_new();
    g_ptr_array_add(line_sources, (gpointer)source);
}

static void add_line(GPtrArray *lines, char *line)
{
    g_ptr_array_add(lines, line);
}

// How a base rating reads: "favourable", "neutral" or "unfavourable" for the work.
static const char *base_reason_format(int base)
{
    if (base > 0)
        return _("%s: the sign is favourable for %s (%+d)");
    if (base < 0)
        return _("%s: the sign is unfavourable for %s (%+d)");
    return _("%s: the sign is neutral for %s (%+d)");
}

static const char *phase_reason_format(int base, int modifier)
{
    if (modifier == 0)
        return _("; the %s does not change it (%+d)");
    if (modifier > 0)
        return base > 0 ? _("; the %s raises it further (%+d)") : _("; the %s raises it (%+d)");
    return base < 0 ? _("; the %s lowers it further (%+d)") : _("; the %s lowers it (%+d)");
}

void append_rating_reasons(const MonthTable *table, int day, const char *work_name, int work,
                           const PlantRecord *plant, GPtrArray *lines)
{
    if (work < 0 || work >= GARDEN_WORK_COUNT || (work <= WORK_HARVEST_KEEP && !plant))
        return;
    const double day_start = month_value_instant(table, day - 1);
    const double day_end = month_value_instant(table, day);
    int last_sign = -1, last_kind = -100;
    // Signs and phases in the day's order, as the ratings combine them.
    for (int i = 0; i < table->sign_period_count; i++) {
        const SignPeriod &sign = table->sign_periods[i];
        if (sign.end <= day_start || sign.start >= day_end)
            continue;
        for (int k = 0; k < table->phase_period_count; k++) {
            const PhasePeriod &phase = table->phase_periods[k];
            const double from = std::max({sign.start, phase.start, day_start});
            const double to = std::min({sign.end, phase.end, day_end});
            if (to <= from || (sign.sign_index == last_sign && phase.kind == last_kind))
                continue;
            last_sign = sign.sign_index;
            last_kind = phase.kind;
            const int base = sign_base_rating(work, plant, sign.sign_index);
            const int modifier = phase_rating_modifier(work, plant, phase.kind);
            const char *sign_name =
                sign.sign_index >= 0 && sign.sign_index < 12 ? _(SIGN_NAMES[sign.sign_index]) : "";
            char *line = g_strdup_printf(base_reason_format(base), sign_name, work_name, base);
            char *phase_part = g_strdup_printf(phase_reason_format(base, modifier),
                                               phase_words(phase.kind), modifier);
            add_line(lines, g_strconcat(line, phase_part, NULL));
            g_free(phase_part);
            g_free(line);
        }
    }
}

GPtrArray *day_tooltip_lines(const MonthTable *table, const RatedPeriod *periods, int period_count,
                             int day, const char *work_name, int work, const PlantRecord *plant)
{
    if (day < 1 || day > table->days_in_month)
        return NULL;
    GPtrArray *lines = g_ptr_array_new_with_free_func(g_free);
    add_line(lines, day_long_date(table->year, table->month, day));

    DayStretch stretches[MAX_DAY_STRETCHES];
    int count = day_sign_stretches(table, day, stretches);
    if (count > 0) {
        GString *signs = g_string_new(NULL);
        append_stretches(signs, table, day, stretches, count, sign_words);
        add_line(lines, g_strdup_printf(_("Moon %s"), signs->str));
        g_string_free(signs, TRUE);
    }

    count = day_phase_stretches(table, day, stretches);
    if (count > 0) {
        GString *phases = g_string_new(NULL);
        append_stretches(phases, table, day, stretches, count, phase_words);
        add_line(lines, g_strdup_printf(_("Phase: %s"), phases->str));
        g_string_free(phases, TRUE);
    }
    char *moon = day_phase_event_line(table, day);
    if (moon)
        add_line(lines, moon);

    count = day_rating_stretches(periods, period_count, day, stretches);
    if (count > 0) {
        GString *ratings = g_string_new(NULL);
        append_stretches(ratings, table, day, stretches, count, rating_class_words);
        add_line(lines, g_strdup_printf("%s: %s", work_name, ratings->str));
        g_string_free(ratings, TRUE);
        append_rating_reasons(table, day, work_name, work, plant, lines);
    }
    for (guint i = 0; line_sources && i < line_sources->len; i++)
        ((DayTooltipLineSource)g_ptr_array_index(line_sources, i))(table, day, lines);
    return lines;
}

char *day_tooltip_text(const CalendarModel *model, int day, const char *work_name)
{
    GPtrArray *lines =
        day_tooltip_lines(&model->month_table, model->rated_periods, model->rated_period_count, day,
                          work_name, model->current_work, shown_plant(model));
    if (!lines)
        return NULL;
    g_ptr_array_add(lines, NULL);
    char *text = g_strjoinv("\n", (char **)lines->pdata);
    g_ptr_array_free(lines, TRUE);
    return text;
}

char *day_words_text(CalendarModel *model, int day, const char *more_lines)
{
    char *work = shown_work_name(model);
    char *text = day_tooltip_text(model, day, work);
    g_free(work);
    if (!text)
        return NULL;
    GString *words = g_string_new(text);
    g_free(text);
    if (more_lines)
        g_string_append_printf(words, "\n%s", more_lines);
    // The Moon over the garden that day, below the day's signs, phases and rating.
    char *sky = day_sky_lines(garden_month_sky(model), day);
    if (sky)
        g_string_append_printf(words, "\n%s", sky);
    g_free(sky);
    return g_string_free(words, FALSE);
}

char *day_spoken_name(const CalendarModel *model, int day)
{
    const MonthTable *table = &model->month_table;
    if (day < 1 || day > table->days_in_month)
        return NULL;
    char *date = day_long_date(table->year, table->month, day);
    DayStretch stretches[MAX_DAY_STRETCHES];
    const int count =
        day_rating_stretches(model->rated_periods, model->rated_period_count, day, stretches);
    if (count == 0)
        return date;
    GString *ratings = g_string_new(NULL);
    append_stretches(ratings, table, day, stretches, count, rating_class_words);
    char *work = shown_work_name(model);
    // The date, the day's rating classes, the work.
    char *name = g_strdup_printf(_("%s: %s for %s"), date, ratings->str, work);
    g_free(work);
    g_string_free(ratings, TRUE);
    g_free(date);
    return name;
}

char *day_reasons_text(const CalendarModel *model, int day)
{
    if (day < 1 || day > model->month_table.days_in_month)
        return NULL;
    GPtrArray *lines = g_ptr_array_new_with_free_func(g_free);
    char *work = shown_work_name(model);
    append_rating_reasons(&model->month_table, day, work, model->current_work, shown_plant(model),
                          lines);
    g_free(work);
    g_ptr_array_add(lines, NULL);
    char *text = g_strjoinv("\n", (char **)lines->pdata);
    g_ptr_array_free(lines, TRUE);
    return text;
}

const char *calendar_keys_hint(void)
{
    return _("Ctrl+P print, Ctrl+E export, Ctrl+Shift+C copy the report; right click for more");
}

void attach_day_tooltips(GtkWidget *calendar, CalendarModel *model)
{
    gtk_widget_set_has_tooltip(calendar, TRUE);
    g_signal_connect(calendar, "query-tooltip", G_CALLBACK(on_calendar_query_tooltip), model);
}

static gboolean on_calendar_query_tooltip(GtkWidget *, gint x, gint y, gboolean keyboard_mode,
                                          GtkTooltip *tooltip, gpointer data)
{
    CalendarModel *model = (CalendarModel *)data;
    // Ctrl+F1 asks from the keyboard: the tip is the selected day's.
    const int d = keyboard_mode ? model->selected_day : day_at(model, x, y);
    if (d < 1)
        return FALSE;
    char *text = day_words_text(model, d, NULL);
    if (!text)
        return FALSE;
    // Last, the calendar's keys.
    char *shown = g_strconcat(text, "\n", calendar_keys_hint(), NULL);
    gtk_tooltip_set_text(tooltip, shown);
    g_free(shown);
    g_free(text);
    // A move into another cell asks again.
    const DayCell &cell = model->day_cells[d - 1];
    GdkRectangle area = {cell.x0, cell.y0, cell.x1 - cell.x0, cell.y1 - cell.y0};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
}
