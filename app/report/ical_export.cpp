#include "app/report/ical_export.h"

#include <dlfcn.h>
#include <glib.h>
#include <libical/ical.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/moon/intl.h"
#include "app/moon/sign_phase_search.h"
#include "app/moon/time_scales.h"
#include "app/report/report_text.h"

namespace
{

// libical is loaded only when a calendar is written: it brings ICU with it, whose loading
// would otherwise cost every run of the report tool several milliseconds.
#define ICAL_FUNCTIONS(F)                                                                          \
    F(icalcomponent_add_component)                                                                 \
    F(icalcomponent_add_property)                                                                  \
    F(icalcomponent_as_ical_string_r)                                                              \
    F(icalcomponent_free)                                                                          \
    F(icalcomponent_new_valarm)                                                                    \
    F(icalcomponent_new_vcalendar)                                                                 \
    F(icalcomponent_new_vevent)                                                                    \
    F(icalproperty_new_action)                                                                     \
    F(icalproperty_new_calscale)                                                                   \
    F(icalproperty_new_description)                                                                \
    F(icalproperty_new_dtend)                                                                      \
    F(icalproperty_new_dtstamp)                                                                    \
    F(icalproperty_new_dtstart)                                                                    \
    F(icalproperty_new_method)                                                                     \
    F(icalproperty_new_prodid)                                                                     \
    F(icalproperty_new_summary)                                                                    \
    F(icalproperty_new_transp)                                                                     \
    F(icalproperty_new_uid)                                                                        \
    F(icalproperty_new_version)                                                                    \
    F(icalproperty_new_x)                                                                          \
    F(icalproperty_set_x_name)                                                                     \
    F(icaltime_adjust)                                                                             \
    F(icaltime_from_timet_with_zone)                                                               \
    F(icaltime_null_date)                                                                          \
    F(icaltimezone_get_utc_timezone)

struct IcalLibrary {
#define ICAL_POINTER(name) decltype(&::name) name;
    ICAL_FUNCTIONS(ICAL_POINTER)
#undef ICAL_POINTER
};

// The library's functions, or NULL with error set when it cannot be loaded.
const IcalLibrary *ical_library(GError **error)
{
    static IcalLibrary library;
    static bool loaded = false;
    static char *failure = NULL;
    if (!loaded && !failure) {
        void *handle = dlopen(GARDORA_ICAL_SONAME, RTLD_NOW | RTLD_LOCAL);
        bool complete = handle != NULL;
#define ICAL_RESOLVE(name)                                                                         \
    library.name = handle ? (decltype(library.name))dlsym(handle, #name) : NULL;                   \
    complete = complete && library.name;
        ICAL_FUNCTIONS(ICAL_RESOLVE)
#undef ICAL_RESOLVE
        if (complete) {
            loaded = true;
        } else {
            const char *reason = dlerror();
            failure = g_strdup_printf("cannot load %s: %s", GARDORA_ICAL_SONAME,
                                      reason ? reason : "a function is missing");
        }
    }
    if (!loaded)
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOENT, failure);
    return loaded ? &library : NULL;
}

// A summer-time change between two months leaves at most an hour that neither counts.
const double MONTH_SEAM_DAYS = 1.0 / 24.0 + 1e-6;
// Two favourable stretches closer than this follow each other without a break.
const double RUN_JOIN_DAYS = 1.0 / 86400.0;
// Searching for the previous event from a day before this one finds the one before it.
const double EVENT_STEP_DAYS = 1.0;

struct Stretch {
    Instant start;
    Instant end;
    int rating_class;
};

struct MoonEvent {
    Instant at;
    bool full;
};

// Favourable and most favourable stretches of all months in time order, joined across the
// seams between months.
std::vector<Stretch> favourable_stretches(const ExportMonth *months, int count)
{
    std::vector<Stretch> stretches;
    for (int i = 0; i < count; i++) {
        const ExportMonth &month = months[i];
        const Instant limit = export_month_limit(months, count, i);
        std::vector<RatingRun> runs(month.period_count);
        int run_count = collect_rating_runs(month.periods, month.period_count, runs.data());
        for (int r = 0; r < run_count; r++) {
            const RatingRun &run = runs[r];
            if (run.rating_class != RATING_MOST_FAVOURABLE && run.rating_class != RATING_FAVOURABLE)
                continue;
            Instant start = month_value_instant(&month.table, run.start);
            Instant end = std::min(month_value_instant(&month.table, run.end), limit);
            if (end <= start)
                continue;
            if (!stretches.empty()) {
                Stretch &last = stretches.back();
                if (last.rating_class == run.rating_class && start >= last.start &&
                    start - last.end <= MONTH_SEAM_DAYS && r == 0) {
                    last.end = std::max(last.end, end);
                    continue;
                }
            }
            stretches.push_back({start, end, run.rating_class});
        }
    }
    return stretches;
}

// Every new and full moon from the first month's start up to the last month's end.
std::vector<MoonEvent> moon_events(const ExportMonth *months, int count)
{
    std::vector<MoonEvent> events;
    const Instant from = months[0].table.month_start;
    const Instant to = months[count - 1].table.month_end;
    for (int kind = 0; kind < 2; kind++) {
        Instant t = to;
        while (true) {
            Instant at = find_phase_time(t, kind == 0 ? 0.0 : 180.0);
            if (at < from)
                break;
            if (at < to)
                events.push_back({at, kind == 1});
            t = at - EVENT_STEP_DAYS;
        }
    }
    std::sort(events.begin(), events.end(),
              [](const MoonEvent &a, const MoonEvent &b) { return a.at < b.at; });
    return events;
}

icaltimetype utc_time(const IcalLibrary *lib, Instant t)
{
    return lib->icaltime_from_timet_with_zone((time_t)instant_unix_seconds(t), 0,
                                              lib->icaltimezone_get_utc_timezone());
}

// The local civil date of t, as the calendar counts days.
icaltimetype local_date(const IcalLibrary *lib, Instant t)
{
    DateTimeRecord civil;
    instant_to_datetime(t + utc_offset_hours(t) / 24.0, &civil);
    icaltimetype date = lib->icaltime_null_date();
    date.year = (int)civil.year;
    date.month = (int)civil.month;
    date.day = (int)civil.day;
    return date;
}

// "2009-03-11 04:38 (UTC+02:00)": local time to the minute with its offset from UT.
char *local_time_text(Instant t)
{
    return local_time_with_offset(t, "%Y-%m-%d %H:%M", " (UTC%c%02d:%02d)");
}

// "Plant/replant, tomatoes" or "Weeding".
char *subject_text(const ExportSubject *subject)
{
    const char *work = subject->work >= 0 && subject->work < GARDEN_WORK_COUNT
                           ? _(GARDEN_WORK_NAMES[subject->work])
                           : "";
    if (subject->plant_name)
        return g_strdup_printf("%s, %s", work, subject->plant_name);
    return g_strdup(work);
}

icalcomponent *new_event(const IcalLibrary *lib, const char *uid, icaltimetype stamp,
                         const char *summary)
{
    icalcomponent *event = lib->icalcomponent_new_vevent();
    lib->icalcomponent_add_property(event, lib->icalproperty_new_uid(uid));
    lib->icalcomponent_add_property(event, lib->icalproperty_new_dtstamp(stamp));
    lib->icalcomponent_add_property(event, lib->icalproperty_new_summary(summary));
    // A good day for the garden does not make the user busy.
    lib->icalcomponent_add_property(event, lib->icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return event;
}

// A display alarm remind_min minutes before event begins, saying what the event says.
void add_reminder(const IcalLibrary *lib, icalcomponent *event, const char *summary, int remind_min)
{
    icalcomponent *alarm = lib->icalcomponent_new_valarm();
    lib->icalcomponent_add_property(alarm, lib->icalproperty_new_action(ICAL_ACTION_DISPLAY));
    // Kept in the minutes the user gave (libical would write 90 minutes as -PT1H30M).
    char *before = g_strdup_printf("-PT%dM", remind_min);
    icalproperty *trigger = lib->icalproperty_new_x(before);
    lib->icalproperty_set_x_name(trigger, "TRIGGER");
    lib->icalcomponent_add_property(alarm, trigger);
    lib->icalcomponent_add_property(alarm, lib->icalproperty_new_description(summary));
    lib->icalcomponent_add_component(event, alarm);
    g_free(before);
}

void add_stretch_event(const IcalLibrary *lib, icalcomponent *calendar, const Stretch &stretch,
                       const ExportSubject *subject, const char *subject_name, icaltimetype stamp,
                       int remind_min)
{
    icaltimetype start = utc_time(lib, stretch.start);
    bool most = stretch.rating_class == RATING_MOST_FAVOURABLE;
    char *uid = subject->plant >= 0
                    ? g_strdup_printf("%04d%02d%02dT%02d%02dZ-%s-work%d-plant%d@gardora",
                                      start.year, start.month, start.day, start.hour, start.minute,
                                      most ? "most-favourable" : "favourable", subject->work,
                                      subject->plant)
                    : g_strdup_printf("%04d%02d%02dT%02d%02dZ-%s-work%d@gardora", start.year,
                                      start.month, start.day, start.hour, start.minute,
                                      most ? "most-favourable" : "favourable", subject->work);
    char *summary = g_strdup_printf(most ? _("Gardora: most favourable for %s")
                                         : _("Gardora: favourable for %s"),
                                    subject_name);
    icalcomponent *event = new_event(lib, uid, stamp, summary);
    lib->icalcomponent_add_property(event, lib->icalproperty_new_dtstart(start));
    lib->icalcomponent_add_property(event, lib->icalproperty_new_dtend(utc_time(lib, stretch.end)));
    if (remind_min >= 0)
        add_reminder(lib, event, summary, remind_min);
    lib->icalcomponent_add_component(calendar, event);
    g_free(summary);
    g_free(uid);
}

// An all-day event on the local day of at, its exact local time in the description.
void add_day_event(const IcalLibrary *lib, icalcomponent *calendar, const char *uid,
                   const char *summary, Instant at, icaltimetype stamp)
{
    icalcomponent *event = new_event(lib, uid, stamp, summary);
    icaltimetype day = local_date(lib, at);
    icaltimetype next_day = day;
    lib->icaltime_adjust(&next_day, 1, 0, 0, 0);
    lib->icalcomponent_add_property(event, lib->icalproperty_new_dtstart(day));
    lib->icalcomponent_add_property(event, lib->icalproperty_new_dtend(next_day));
    char *when = local_time_text(at);
    char *description = g_strdup_printf(_("Exact time: %s"), when);
    lib->icalcomponent_add_property(event, lib->icalproperty_new_description(description));
    lib->icalcomponent_add_component(calendar, event);
    g_free(description);
    g_free(when);
}

void add_moon_event(const IcalLibrary *lib, icalcomponent *calendar, const MoonEvent &moon,
                    icaltimetype stamp)
{
    icaltimetype at = utc_time(lib, moon.at);
    // New and full moons are the same whatever the work: one UID each, shared by all exports.
    char *uid = g_strdup_printf("%04d%02d%02d-%s@gardora", at.year, at.month, at.day,
                                moon.full ? "full-moon" : "new-moon");
    add_day_event(lib, calendar, uid, moon.full ? _("Full moon") : _("New moon"), moon.at, stamp);
    g_free(uid);
}

#define CALNAME_STAND_IN_TEXT "gardora-calendar-name"
const char *const CALENDAR_NAME_STAND_IN = CALNAME_STAND_IN_TEXT;

// A TEXT value as iCalendar writes it: backslash, semicolon, comma and line end escaped.
std::string escape_ical_text(const char *text)
{
    std::string escaped;
    for (const char *c = text; *c; c++) {
        if (*c == '\\' || *c == ';' || *c == ',')
            escaped += '\\';
        if (*c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += *c;
    }
    return escaped;
}

// A content line folded as iCalendar asks: at most 75 octets a line, never inside a UTF-8
// character, each further line beginning with a blank; with its line end.
std::string folded_line(const std::string &line)
{
    std::string folded;
    size_t start = 0, limit = 75;
    while (line.size() - start > limit) {
        size_t cut = start + limit;
        while (cut > start && ((unsigned char)line[cut] & 0xC0) == 0x80)
            cut--;
        folded += line.substr(start, cut - start) + "\r\n ";
        start = cut;
        limit = 74;
    }
    return folded + line.substr(start) + "\r\n";
}

// The almanac's events of every month, each once: a month's events lie within its own span.
void add_almanac_events(const IcalLibrary *lib, icalcomponent *calendar,
                        const ExportMonth *months, int count, icaltimetype stamp)
{
    for (int i = 0; i < count; i++) {
        const MonthAlmanac &almanac = months[i].almanac;
        const Instant limit = export_month_limit(months, count, i);
        for (int e = 0; e < almanac.event_count; e++) {
            const AlmanacEvent &event = almanac.events[e];
            if (event.when >= limit)
                continue;
            icaltimetype at = utc_time(lib, event.when);
            // Like the new and full moons, shared by every export that shows the event.
            char *uid = g_strdup_printf("%04d%02d%02dT%02d%02dZ-%s@gardora", at.year, at.month,
                                        at.day, at.hour, at.minute,
                                        moon_event_key((MoonEventKind)event.kind));
            add_day_event(lib, calendar, uid, _(moon_event_title(&event)), event.when, stamp);
            g_free(uid);
        }
    }
}

} // namespace

char *build_ics_text(const ExportMonth *months, int month_count, const ExportSubject *subject,
                     time_t stamp, GError **error, bool almanac, int remind_min)
{
    const IcalLibrary *lib = ical_library(error);
    if (!lib)
        return NULL;
    icalcomponent *calendar = lib->icalcomponent_new_vcalendar();
    lib->icalcomponent_add_property(calendar, lib->icalproperty_new_version("2.0"));
    char *prodid = g_strdup_printf("-//Gardora//Gardora %s//EN", program_version);
    lib->icalcomponent_add_property(calendar, lib->icalproperty_new_prodid(prodid));
    g_free(prodid);
    lib->icalcomponent_add_property(calendar, lib->icalproperty_new_calscale("GREGORIAN"));
    lib->icalcomponent_add_property(calendar, lib->icalproperty_new_method(ICAL_METHOD_PUBLISH));
    char *subject_name = subject_text(subject);
    // The name calendar programs give the imported calendar.
    char *calendar_name = g_strdup_printf("%s: %s", _("Gardora"), subject_name);
    // libical leaves the commas and semicolons of an X- property's value unescaped, and escapes
    // a backslash given to it: a stand-in value goes in, and the line is written here.
    icalproperty *name = lib->icalproperty_new_x(CALENDAR_NAME_STAND_IN);
    lib->icalproperty_set_x_name(name, "X-WR-CALNAME");
    lib->icalcomponent_add_property(calendar, name);

    icaltimetype stamp_time =
        lib->icaltime_from_timet_with_zone(stamp, 0, lib->icaltimezone_get_utc_timezone());
    if (month_count > 0) {
        const std::vector<Stretch> stretches = favourable_stretches(months, month_count);
        for (size_t i = 0; i < stretches.size(); i++) {
            // One reminder per favourable run: a stretch that directly continues the one
            // before it (of the other class, or across the seam of two months) rings none.
            const bool run_start =
                i == 0 || stretches[i].start - stretches[i - 1].end > RUN_JOIN_DAYS;
            add_stretch_event(lib, calendar, stretches[i], subject, subject_name, stamp_time,
                              run_start ? remind_min : (int)NO_REMINDER);
        }
        for (const MoonEvent &moon : moon_events(months, month_count))
            add_moon_event(lib, calendar, moon, stamp_time);
        if (almanac)
            add_almanac_events(lib, calendar, months, month_count, stamp_time);
    }
    g_free(subject_name);

    char *ics = lib->icalcomponent_as_ical_string_r(calendar);
    lib->icalcomponent_free(calendar);
    // libical's allocator is the C library's; hand the caller GLib memory.
    std::string text = ics;
    free(ics);
    const std::string stand_in = std::string("\r\nX-WR-CALNAME:") + CALNAME_STAND_IN_TEXT + "\r\n";
    size_t at = text.find(stand_in);
    if (at != std::string::npos)
        text.replace(at + 2, stand_in.size() - 2,
                     folded_line("X-WR-CALNAME:" + escape_ical_text(calendar_name)));
    g_free(calendar_name);
    return g_strdup(text.c_str());
}
