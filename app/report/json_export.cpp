/*
 * Builds one JSON document for a list of exported months inside a single GString. build_json_text
 * writes the header objects (generator, work, plant, location) and then calls append_month once
 * per month. append_month writes the month's span, its phase, sign and rated periods, then
 * append_day_facts and append_moon_events. The helpers only append to the caller's buffer, which
 * is handed back as plain text for g_free. Times go through iso_local_time, and numbers go through
 * g_ascii_formatd so the decimal point is '.' in any locale. Without a place, every moonrise,
 * moonset and lunar day is null.
 */
#include "app/report/json_export.h"

#include <glib.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "app/moon/intl.h"
#include "app/moon/rise_set.h"
#include "app/report/report_text.h"

namespace
{

// append_month reads this at phase.kind + 1, after keeping only kinds from PHASE_WANING to
// PHASE_FULL_MOON, so the keys must follow those kinds from the lowest upward.
const char *const PHASE_KEYS[] = {"waning", "new_moon", "waxing", "full_moon"}; // kind + 1
// Read only at a sign_index already checked to be 0..11; append_month skips a sign period with any
// other index.
const char *const SIGN_KEYS[12] = {"aries",       "taurus",    "gemini",   "cancer",
                                   "leo",         "virgo",     "libra",    "scorpio",
                                   "sagittarius", "capricorn", "aquarius", "pisces"};
// Indexed directly by the day's element value; append_day_fields writes no key for a value outside
// ELEMENT_FRUIT..ELEMENT_LEAF.
const char *const ELEMENT_KEYS[4] = {"fruit", "root", "flower", "leaf"}; // DayElement

// The fields of one day's facts after its date, each led by ", ".
void append_day_fields(GString *out, const DayFacts &day)
{
    // An element outside the known range leaves the "element" key out instead of writing null, so
    // readers must treat that key as optional.
    if (day.element >= ELEMENT_FRUIT && day.element <= ELEMENT_LEAF)
        g_string_append_printf(out, ", \"element\": \"%s\"", ELEMENT_KEYS[day.element]);
    // Any course other than COURSE_ASCENDING is written as "descending".
    g_string_append_printf(out, ", \"course\": \"%s\"",
                           day.course == COURSE_ASCENDING ? "ascending" : "descending");
    // g_ascii_formatd always writes '.' as the decimal point, so the numbers stay valid JSON under
    // a locale that writes commas. For example, an illumination of 0.5 comes out as 0.5000.
    char number[G_ASCII_DTOSTR_BUF_SIZE];
    g_string_append_printf(out, ", \"illumination\": %s",
                           g_ascii_formatd(number, sizeof number, "%.4f", day.illumination));
    g_string_append_printf(out, ", \"age_days\": %s",
                           g_ascii_formatd(number, sizeof number, "%.3f", day.age_days));
}

// Writes the "moon_events" array with each event's kind key and local time; solar and lunar
// eclipses also get their type. With event_count 0 the array is still written, empty.
void append_moon_events(GString *out, const MonthAlmanac &almanac)
{
    g_string_append(out, ",\n      \"moon_events\": [");
    for (int i = 0; i < almanac.event_count; i++) {
        const AlmanacEvent &event = almanac.events[i];
        char *time = iso_local_time(event.when);
        // The comma goes before every element but the first, so the last element has none.
        g_string_append_printf(out, "%s\n        {\"kind\": \"%s\", \"time\": \"%s\"",
                               i == 0 ? "" : ",", moon_event_key((MoonEventKind)event.kind),
                               time);
        g_free(time);
        // Only the two eclipse kinds read the event's eclipse field; for other kinds it is
        // ignored.
        if (event.kind == EVENT_SOLAR_ECLIPSE || event.kind == EVENT_LUNAR_ECLIPSE)
            g_string_append_printf(out, ", \"type\": \"%s\"",
                                   eclipse_type_key((EclipseType)event.eclipse));
        g_string_append_c(out, '}');
    }
    g_string_append(out, "\n      ]");
}

// Indexed by rating_class's result; append_month writes null in place of a negative class.
const char *const CLASS_KEYS[RATING_CLASS_COUNT] = {"most_favourable", "favourable", "neutral",
                                                    "unsuccessful", "most_unsuccessful"};

void append_json_string(GString *out, const char *text)
{
    g_string_append_c(out, '"');
    // Bytes are read as unsigned so that UTF-8 bytes of 0x80 and above reach the default branch as
    // large values and are copied, not taken for control characters.
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; p++) {
        switch (*p) {
        case '"':
            g_string_append(out, "\\\"");
            break;
        case '\\':
            g_string_append(out, "\\\\");
            break;
        case '\n':
            g_string_append(out, "\\n");
            break;
        default:
            if (*p < 0x20)
                g_string_append_printf(out, "\\u%04x", *p);
            else
                g_string_append_c(out, (char)*p);
        }
    }
    g_string_append_c(out, '"');
}

// Writes only the "start" and "end" keys, without braces; each caller wraps them in its own
// object.
void append_span(GString *out, Instant start, Instant end)
{
    char *from = iso_local_time(start), *to = iso_local_time(end);
    g_string_append_printf(out, "\"start\": \"%s\", \"end\": \"%s\"", from, to);
    g_free(from);
    g_free(to);
}

// A NaN time, such as the one append_day_sky passes when there is no sky, becomes a bare null
// instead of a quoted string.
void append_time_or_null(GString *out, double t)
{
    if (isnan(t)) {
        g_string_append(out, "null");
        return;
    }
    char *text = iso_local_time(t);
    g_string_append_printf(out, "\"%s\"", text);
    g_free(text);
}

// The Moon over one day at the place: "moonrise", "moonset" (null when there is none), the
// lunar day in force at local noon and the instant it began, a moonrise or, for day 1, the new
// moon. sky NULL: no place, all null.
void append_day_sky(GString *out, const MonthSky *sky, int year, int month, int day)
{
    // Days are numbered from 1, so day 1 reads sky->day[0].
    const DayRiseSet *times = sky ? &sky->day[day - 1] : NULL;
    g_string_append(out, "\"moonrise\": ");
    append_time_or_null(out, times ? times->rise : NAN);
    g_string_append(out, ", \"moonset\": ");
    append_time_or_null(out, times ? times->set : NAN);
    // The lunar day is the one in force at local noon of the date. For example, a lunar day that
    // begins at 15:00 on the 5th is not the one shown for the 5th.
    const LunarDay lunar =
        sky ? month_sky_lunar_day(sky, local_clock_instant(year, month, day, 12.0))
            : LunarDay{0, 0.0, false};
    // A number of 0 means no lunar day, which is also the value used without a sky; both keys are
    // then null.
    if (lunar.number > 0) {
        g_string_append_printf(out, ", \"lunar_day\": %d, \"lunar_day_start\": ", lunar.number);
        append_time_or_null(out, lunar.start);
    } else {
        g_string_append(out, ", \"lunar_day\": null, \"lunar_day_start\": null");
    }
}

// One object a day: its date, the almanac's facts and the Moon over the place.
void append_day_facts(GString *out, const ExportMonth &month, const ExportPlace *place)
{
    const MonthTable &table = month.table;
    // The almanac's per-day facts are written only when it covers exactly the month's days.
    // Otherwise each day object holds just its date and its sky keys.
    const bool with_almanac = month.almanac.day_count == table.days_in_month;
    MonthSky *sky = NULL;
    if (place) {
        // The sky lives on the heap and is freed after the loop; with no place it stays NULL, and
        // g_free ignores NULL.
        sky = g_new(MonthSky, 1);
        const GeoLocation where = {place->lat_deg, place->lon_deg};
        compute_month_sky(table.month, table.year, &where, sky);
    }
    g_string_append(out, ",\n      \"day_facts\": [");
    for (int day = 1; day <= table.days_in_month; day++) {
        g_string_append_printf(out, "%s\n        {\"date\": \"%04d-%02d-%02d\"",
                               day > 1 ? "," : "", table.year, table.month, day);
        if (with_almanac)
            append_day_fields(out, month.almanac.days[day - 1]);
        g_string_append(out, ", ");
        // A sky computed for a different number of days is passed as NULL, so sky->day is read
        // only when its count matches this month; those days then get nulls.
        append_day_sky(out, sky && sky->days == table.days_in_month ? sky : NULL, table.year,
                       table.month, day);
        g_string_append_c(out, '}');
    }
    g_string_append(out, "\n      ]");
    g_free(sky);
}

// Writes one month's object. Each array is closed by the text that opens the next key, so the
// order of these calls is the order of the keys.
void append_month(GString *out, const ExportMonth &month, const ExportPlace *place)
{
    const MonthTable &table = month.table;
    g_string_append_printf(out,
                           "    {\n      \"year\": %d,\n      \"month\": %d,\n"
                           "      \"days\": %d,\n      ",
                           table.year, table.month, table.days_in_month);
    append_span(out, table.month_start, table.month_end);
    g_string_append(out, ",\n      \"phase_periods\": [");
    // The engine's phase list may reach a day beyond the month on either side.
    const char *separator = "";
    for (int i = 0; i < table.phase_period_count; i++) {
        const PhasePeriod &phase = table.phase_periods[i];
        // Each phase is clamped to the month, so a full moon that began in the previous month is
        // written as starting at month_start. A phase lying wholly outside the month gives end <=
        // start and is skipped, as is an unknown kind.
        Instant start = std::max(phase.start, table.month_start);
        Instant end = std::min(phase.end, table.month_end);
        if (end <= start || phase.kind < PHASE_WANING || phase.kind > PHASE_FULL_MOON)
            continue;
        g_string_append_printf(out, "%s\n        {", separator);
        append_span(out, start, end);
        g_string_append_printf(out, ", \"phase\": \"%s\"}", PHASE_KEYS[phase.kind + 1]);
        // separator becomes "," only after an element has been written, so skipped entries leave
        // no stray comma.
        separator = ",";
    }
    g_string_append(out, "\n      ],\n      \"sign_periods\": [");
    separator = "";
    // Sign periods are written with their own start and end; unlike phases, they are not clamped
    // here.
    for (int i = 0; i < table.sign_period_count; i++) {
        const SignPeriod &sign = table.sign_periods[i];
        if (sign.sign_index < 0 || sign.sign_index > 11)
            continue;
        g_string_append_printf(out, "%s\n        {", separator);
        append_span(out, sign.start, sign.end);
        g_string_append_printf(out, ", \"sign\": \"%s\"}", SIGN_KEYS[sign.sign_index]);
        separator = ",";
    }
    g_string_append(out, "\n      ],\n      \"rated_periods\": [");
    separator = "";
    for (int i = 0; i < month.period_count; i++) {
        const RatedPeriod &period = month.periods[i];
        g_string_append_printf(out, "%s\n        {", separator);
        // Rated periods hold day values; month_value_instant turns them into instants through the
        // month's table before they are formatted.
        append_span(out, month_value_instant(&table, period.start),
                    month_value_instant(&table, period.end));
        // A rating outside every class gives a negative cls; the rating number is still written,
        // with a null class.
        int cls = rating_class(period.rating);
        g_string_append_printf(out, ", \"rating\": %d, \"class\": ", period.rating);
        if (cls >= 0)
            g_string_append_printf(out, "\"%s\"}", CLASS_KEYS[cls]);
        else
            g_string_append(out, "null}");
        separator = ",";
    }
    g_string_append(out, "\n      ]");
    append_day_facts(out, month, place);
    append_moon_events(out, month.almanac);
    g_string_append(out, "\n    }");
}

} // namespace

// Date and time to the second, followed by a sign character and the hours:minutes offset. The
// caller frees the result with g_free.
char *iso_local_time(Instant t)
{
    return local_time_with_offset(t, "%Y-%m-%dT%H:%M:%S", "%c%02d:%02d");
}

// subject is read without a check, so it must not be NULL. A work index outside
// 0..GARDEN_WORK_COUNT-1 is still written as a number, with "" as its name, and a negative plant
// index writes "plant": null.
char *build_json_text(const ExportMonth *months, int month_count, const ExportSubject *subject,
                      const ExportPlace *place)
{
    GString *out = g_string_new("{\n  \"generator\": ");
    char *generator = g_strdup_printf("Gardora %s", program_version);
    append_json_string(out, generator);
    g_free(generator);
    g_string_append_printf(out, ",\n  \"work\": {\"index\": %d, \"name\": ", subject->work);
    append_json_string(out, subject->work >= 0 && subject->work < GARDEN_WORK_COUNT
                                ? _(GARDEN_WORK_NAMES[subject->work])
                                : "");
    g_string_append(out, "},\n  \"plant\": ");
    if (subject->plant >= 0) {
        g_string_append_printf(out, "{\"index\": %d, \"name\": ", subject->plant);
        append_json_string(out, subject->plant_name);
        g_string_append_c(out, '}');
    } else {
        g_string_append(out, "null");
    }
    g_string_append(out, ",\n  \"location\": ");
    if (place) {
        char lat[G_ASCII_DTOSTR_BUF_SIZE], lon[G_ASCII_DTOSTR_BUF_SIZE];
        // Five decimals, locale-independent; a NULL name, region or country below becomes ""
        // through append_json_string.
        g_ascii_formatd(lat, sizeof lat, "%.5f", place->lat_deg);
        g_ascii_formatd(lon, sizeof lon, "%.5f", place->lon_deg);
        g_string_append_printf(out, "{\"lat_deg\": %s, \"lon_deg\": %s, \"place\": ", lat, lon);
        append_json_string(out, place->name);
        g_string_append(out, ", \"region\": ");
        append_json_string(out, place->region);
        g_string_append(out, ", \"country\": ");
        append_json_string(out, place->country);
        g_string_append_c(out, '}');
    } else {
        g_string_append(out, "null");
    }
    g_string_append(out, ",\n  \"months\": [");
    for (int i = 0; i < month_count; i++) {
        g_string_append(out, i == 0 ? "\n" : ",\n");
        append_month(out, months[i], place);
    }
    g_string_append(out, "\n  ]\n}\n");
    // With FALSE, g_string_free frees only the GString wrapper and returns its text, which the
    // caller now owns.
    return g_string_free(out, FALSE);
}
