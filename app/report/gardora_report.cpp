// gardora-report: the month's text report on standard output, the same text that the link in
// the calendar window writes; or consecutive months as text, iCalendar or JSON, on standard
// output or into a file.
#include <errno.h>
#include <glib.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdarg.h>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/report/export_file.h"
#include "app/report/export_months.h"
#include "app/report/ical_export.h"
#include "app/report/json_export.h"
#include "app/report/name_match.h"
#include "app/report/report_text.h"
#include "app/shell/garden_location.h"
#include "app/shell/program_paths.h"
#include "app/shell/town_search.h"
#include "platform/program_catalog.h"
#include "platform/time_zone.h"

namespace
{

const int EXIT_USAGE = 2;

enum ReportFormat { FORMAT_TEXT, FORMAT_ICS, FORMAT_JSON };
const char *const FORMAT_NAMES[] = {"text", "ics", "json"};

// The names by which --work or --plant may also be given.
struct NameList {
    const char *what; // "garden work", "plant"
    const char *const *english;
    const char *const *translated;
    const char *const *aliases;
    int count;
};

// An option that takes a whole number (or, with names, a name) or any text.
struct ReportOption {
    const char *name; // without the leading "--"
    int min;
    int max;
    const char *unit; // what the value is; NULL for an option that takes any text
    bool required;
    int value;
    const char *text;
    bool given;
    const NameList *names; // non-null when the value may also be a name
};

// The options' codes for getopt_long: the valued options first, in the order of the
// ReportOption table in main, then the rest.
enum OptionCode {
    OPT_YEAR = 0x100, OPT_MONTH, OPT_WORK, OPT_PLANT, OPT_MONTHS, OPT_OUTPUT, OPT_REMIND,
    OPT_FORMAT, OPT_ALMANAC, OPT_LAT, OPT_LON, OPT_PLACE, OPT_LIST_WORKS, OPT_LIST_PLANTS, OPT_HELP,
    OPT_VERSION
};

const struct option LONG_OPTIONS[] = {
    {"year", required_argument, NULL, OPT_YEAR},
    {"month", required_argument, NULL, OPT_MONTH},
    {"work", required_argument, NULL, OPT_WORK},
    {"plant", required_argument, NULL, OPT_PLANT},
    {"months", required_argument, NULL, OPT_MONTHS},
    {"output", required_argument, NULL, OPT_OUTPUT},
    {"remind", required_argument, NULL, OPT_REMIND},
    {"format", required_argument, NULL, OPT_FORMAT},
    {"almanac", no_argument, NULL, OPT_ALMANAC},
    {"lat", required_argument, NULL, OPT_LAT},
    {"lon", required_argument, NULL, OPT_LON},
    {"place", required_argument, NULL, OPT_PLACE},
    {"list-works", no_argument, NULL, OPT_LIST_WORKS},
    {"list-plants", no_argument, NULL, OPT_LIST_PLANTS},
    {"help", no_argument, NULL, OPT_HELP},
    {"version", no_argument, NULL, OPT_VERSION},
    {NULL, 0, NULL, 0},
};
// A leading colon: getopt_long answers ':' for a missing value and prints nothing itself.
const char SHORT_OPTIONS[] = ":h";

const char *const HELP =
    "Usage: gardora-report [OPTION]...\n"
    "Prints a month's favourable and unsuccessful periods for a garden work, the text that the\n"
    "calendar's link \"Show textual presentation of the calendar\" writes, or exports\n"
    "consecutive months as iCalendar or JSON.\n"
    "\n"
    "  --year Y        the year, 1900 to 2200 (default: the current year)\n"
    "  --month M       the month, 1 (January) to 12 (default: the current month)\n"
    "  --work W        the garden work (needed): its number 0 to 7 or its name,\n"
    "                  see --list-works\n"
    "  --plant P       the plant (needed): its number 0 to 63 or its name, see --list-plants;\n"
    "                  works 0 to 2 rate by it, the others only name it\n"
    "  --months N      N consecutive months from --year and --month, 1 to 24 (default: 1)\n"
    "  --format F      text (default), ics (iCalendar: favourable stretches, new and full\n"
    "                  moons) or json (spans, phases, signs, rated periods, day facts)\n"
    "  --almanac       the Moon's perigees, apogees, node crossings, extreme declinations and\n"
    "                  eclipses: with --format ics an all-day event for each, with text a\n"
    "                  list of the month's after its report (json always has them)\n"
    "  --remind MINUTES  with --format ics, a reminder (VALARM, ACTION:DISPLAY) MINUTES\n"
    "                  (0 to 10080) before each favourable run begins (favourable and most\n"
    "                  favourable stretches without a break between them)\n"
    "  --output FILE   write into FILE, whole or not at all, instead of standard output\n"
    "  --lat LAT       the garden's latitude, -90 to 90 decimal degrees, north positive\n"
    "  --lon LON       the garden's longitude, -180 to 180 decimal degrees, east positive;\n"
    "                  --lat and --lon go together (default: the calendar's place)\n"
    "  --place NAME    the garden's town instead of --lat and --lon: its name in English or\n"
    "                  in the locale's language, or the start of it (the largest such town\n"
    "                  is taken); \"NAME, COUNTRY\" chooses by the country's name, the start\n"
    "                  of it or its two-letter code (\"Moscow, US\")\n"
    "  --list-works    list the garden works with their numbers, then stop\n"
    "  --list-plants   list the plants with their numbers and groups, then stop\n"
    "  -h, --help      show this help, then stop\n"
    "  --version       show the version, then stop\n"
    "\n"
    "Every option also takes the form --name=value, and the start of its name is enough when\n"
    "it fits one option only (--wor 3); a value may begin with a dash; -- ends the options.\n"
    "Works and plants are named in English or in the language of the locale, in any case; the\n"
    "start of a word of a name is enough when it fits one entry only.\n"
    "The month begins at local midnight of the time zone in TZ, else the system's zone; the\n"
    "language follows the locale.\n"
    "\n"
    "Exit status: 0 done; 2 a wrong or missing option, or output that could not be written.\n";

// Other English words for the garden works, which the work list does not use.
const char *const WORK_ALIASES[GARDEN_WORK_COUNT] = {
    "sowing planting transplanting", "harvest picking", "harvest storing storage", "weed",
    "thin pruning", "water", "hay mowing", "firewood wood",
};

// A list of entries named in an error stops after this many.
const guint MAX_LISTED_ENTRIES = 5;

bool parse_whole_number(const char *text, int *value)
{
    if (!text || !*text)
        return false;
    char *end = NULL;
    gint64 number = g_ascii_strtoll(text, &end, 10);
    if (*end != '\0' || number < G_MININT || number > G_MAXINT)
        return false;
    *value = (int)number;
    return true;
}

// A wrong command line: what is wrong, then where to read how it goes, as GNU programs say it.
G_GNUC_PRINTF(1, 2) int usage_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *message = g_strdup_vprintf(format, args);
    va_end(args);
    fprintf(stderr, "gardora-report: %s\nTry 'gardora-report --help' for more information.\n",
            message);
    g_free(message);
    return EXIT_USAGE;
}

int option_error(const ReportOption &option)
{
    if (!option.unit)
        return usage_error("--%s needs a file name", option.name);
    if (option.names)
        return usage_error("--%s needs %s, a whole number from %d to %d or a name from --list-%ss",
                           option.name, option.unit, option.min, option.max, option.name);
    return usage_error("--%s needs %s, a whole number from %d to %d", option.name, option.unit,
                       option.min, option.max);
}

// "7 carrot (морковь)": a list entry as the errors name it.
void append_entry(GString *text, const NameList &names, int position)
{
    g_string_append_printf(text, "%d %s", position, names.english[position]);
    if (strcmp(names.english[position], names.translated[position]) != 0)
        g_string_append_printf(text, " (%s)", names.translated[position]);
}

// The value of an option that takes a number or a name; prints the error and returns false
// when the value fits no entry or more than one.
bool resolve_name(const ReportOption &option, const char *value, int *position)
{
    const NameList &names = *option.names;
    NameMatch match = match_name(value, names.english, names.translated, names.aliases, names.count);
    *position = match.position;
    const bool found = match.position >= 0;
    int number = 0;
    if (!found && parse_whole_number(value, &number)) {
        option_error(option);
    } else if (match.position == NAME_TOO_LONG) {
        usage_error("--%s: no %s has a name of more than %d characters; --list-%ss lists them "
                    "all",
                    option.name, names.what, (int)NAME_MAX_CHARS, option.name);
    } else if (!found) {
        const bool ambiguous = match.position == NAME_AMBIGUOUS;
        GString *message = g_string_new(NULL);
        if (ambiguous)
            g_string_append_printf(message, "--%s '%s' fits more than one %s: ", option.name,
                                   value, names.what);
        else
            g_string_append_printf(message, "--%s: no %s is named '%s'", option.name, names.what,
                                   value);
        const guint listed = MIN(match.candidates->len, MAX_LISTED_ENTRIES);
        for (guint i = 0; i < listed; i++) {
            if (i > 0)
                g_string_append(message, ", ");
            else if (!ambiguous)
                g_string_append(message, "; did you mean ");
            append_entry(message, names, g_array_index(match.candidates, int, i));
        }
        if (match.candidates->len > listed)
            g_string_append_printf(message, " and %u more", match.candidates->len - listed);
        if (!ambiguous && listed > 0)
            g_string_append(message, "?");
        g_string_append_printf(message, "; --list-%ss lists them all", option.name);
        usage_error("%s", message->str);
        g_string_free(message, TRUE);
    }
    g_array_free(match.candidates, TRUE);
    return found;
}

// What the command line asks for besides a report.
enum ReportAction { ACTION_REPORT, ACTION_HELP, ACTION_VERSION, ACTION_LIST_WORKS,
                    ACTION_LIST_PLANTS };

// The garden's place from --lat and --lon (decimal degrees, north and east positive), which
// go together, or from --place, the town named.
struct PlaceOptions {
    bool lat_given;
    bool lon_given;
    double lat_deg;
    double lon_deg;
    const char *town_name; // NULL without --place
    Town town;             // the town named, once found
};

// What the command line asks for, besides the valued options of the ReportOption table.
struct ReportRequest {
    ReportAction action;
    int format;
    bool almanac;
    PlaceOptions place;
};

// The option that getopt_long could not take, told as GNU's getopt tells it: arg is the
// command-line word, code what getopt_long left in optopt.
int getopt_error(const char *arg, int code)
{
    if (code >= OPT_YEAR) {
        for (const struct option *o = LONG_OPTIONS; o->name; o++) {
            if (o->val == code)
                return usage_error("option '--%s' doesn't allow an argument", o->name);
        }
    }
    if (code != 0 || strncmp(arg, "--", 2) != 0)
        return usage_error("invalid option -- '%c'", code);
    const char *name = arg + 2;
    const size_t length = strcspn(name, "=");
    GString *possible = g_string_new(NULL);
    int matches = 0;
    for (const struct option *o = LONG_OPTIONS; o->name; o++) {
        if (strncmp(o->name, name, length) == 0) {
            g_string_append_printf(possible, " '--%s'", o->name);
            matches++;
        }
    }
    const int status = matches > 1
                           ? usage_error("option '%s' is ambiguous; possibilities:%s", arg,
                                         possible->str)
                           : usage_error("unrecognized option '%s'", arg);
    g_string_free(possible, TRUE);
    return status;
}

// Reads decimal degrees within +-limit_deg for --lat or --lon.
int place_option(const char *name, const char *value, double limit_deg, double *deg, bool *given)
{
    if (!parse_degrees(value, -limit_deg, limit_deg, deg))
        return usage_error("--%s needs decimal degrees from %g to %g", name, -limit_deg,
                           limit_deg);
    *given = true;
    return 0;
}

// Finds the town --place names; prints the error, with the towns of a similar name, and
// returns EXIT_USAGE when there is none.
int find_place(PlaceOptions *place)
{
    if (!*place->town_name)
        return usage_error("--place needs a town's name");
    if (g_utf8_strlen(place->town_name, -1) > (glong)NAME_MAX_CHARS)
        return usage_error("--place: no town has a name of more than %d characters",
                           (int)NAME_MAX_CHARS);
    GPtrArray *near = NULL;
    if (town_find(place->town_name, &place->town, &near)) {
        g_ptr_array_unref(near);
        return 0;
    }
    GString *message = g_string_new(NULL);
    g_string_printf(message, "--place: no town is named '%s'", place->town_name);
    for (guint i = 0; i < near->len; i++)
        g_string_append_printf(message, "%s%s", i ? "; " : "; did you mean ",
                               (const char *)g_ptr_array_index(near, i));
    if (near->len > 0)
        g_string_append_c(message, '?');
    g_ptr_array_unref(near);
    const int status = usage_error("%s", message->str);
    g_string_free(message, TRUE);
    return status;
}

// Reads the command line in one pass, as GNU programs do: long options by their name or a
// start of it that fits one only, values after a blank or an equals sign (a value may begin
// with a dash), "--" ends the options. A request for help, the version or a list ends the
// reading where it stands and is returned in request->action. 0 when all required options are
// given and all given ones are valid; else the error is printed and EXIT_USAGE returned.
int parse_command_line(int argc, char **argv, ReportOption *options, ReportRequest *request)
{
    opterr = 0;
    optind = 1;
    int code;
    while ((code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, NULL)) != -1) {
        int status = 0;
        switch (code) {
        case 'h':
        case OPT_HELP:
            request->action = ACTION_HELP;
            return 0;
        case OPT_VERSION:
            request->action = ACTION_VERSION;
            return 0;
        case OPT_LIST_WORKS:
            request->action = ACTION_LIST_WORKS;
            return 0;
        case OPT_LIST_PLANTS:
            request->action = ACTION_LIST_PLANTS;
            return 0;
        case OPT_ALMANAC:
            request->almanac = true;
            break;
        case OPT_FORMAT:
            request->format = -1;
            for (int f = 0; f < (int)G_N_ELEMENTS(FORMAT_NAMES); f++) {
                if (strcmp(optarg, FORMAT_NAMES[f]) == 0)
                    request->format = f;
            }
            if (request->format < 0)
                status = *optarg ? usage_error("unknown format '%s'; --format needs text, ics "
                                               "or json",
                                               optarg)
                                 : usage_error("--format needs text, ics or json");
            break;
        case OPT_LAT:
            status = place_option("lat", optarg, 90.0, &request->place.lat_deg,
                                  &request->place.lat_given);
            break;
        case OPT_LON:
            status = place_option("lon", optarg, 180.0, &request->place.lon_deg,
                                  &request->place.lon_given);
            break;
        case OPT_PLACE:
            request->place.town_name = optarg;
            break;
        case ':':
            // A value left out reads as an empty one, which every option refuses.
            if (optopt >= OPT_YEAR && optopt <= OPT_REMIND)
                return option_error(options[optopt - OPT_YEAR]);
            if (optopt == OPT_FORMAT)
                return usage_error("--format needs text, ics or json");
            if (optopt == OPT_PLACE)
                return usage_error("--place needs a town's name");
            return usage_error("--%s needs decimal degrees from %g to %g",
                               optopt == OPT_LAT ? "lat" : "lon",
                               optopt == OPT_LAT ? -90.0 : -180.0,
                               optopt == OPT_LAT ? 90.0 : 180.0);
        case '?':
            return getopt_error(argv[optind - 1], optopt);
        default: {
            ReportOption &option = options[code - OPT_YEAR];
            int number = 0;
            if (!option.unit) {
                if (!*optarg)
                    return option_error(option);
                option.text = optarg;
            } else if (option.names && *optarg) {
                if (!resolve_name(option, optarg, &number))
                    return EXIT_USAGE;
            } else if (!parse_whole_number(optarg, &number) || number < option.min ||
                       number > option.max) {
                return option_error(option);
            }
            option.value = number;
            option.given = true;
        }
        }
        if (status != 0)
            return status;
    }
    if (optind < argc)
        return usage_error("extra operand '%s'", argv[optind]);
    for (int code = OPT_YEAR; code <= OPT_REMIND; code++) {
        const ReportOption &option = options[code - OPT_YEAR];
        if (option.required && !option.given)
            return option_error(option);
    }
    if (request->place.lat_given != request->place.lon_given)
        return usage_error("--lat and --lon go together");
    if (request->place.town_name && request->place.lat_given)
        return usage_error("--place and --lat/--lon do not go together");

    if (options[OPT_REMIND - OPT_YEAR].given && request->format != FORMAT_ICS)
        return usage_error("--remind needs --format ics");
    return request->place.town_name ? find_place(&request->place) : 0;
}

// The works or the plants, one a line: number, name in the user's language, the English name
// when it differs, and for plants their groups.
char *list_text(const NameList &names, const GArray *plants)
{
    GString *text = g_string_new(NULL);
    for (int i = 0; i < names.count; i++) {
        g_string_append_printf(text, "%d\t%s", i, names.translated[i]);
        if (strcmp(names.english[i], names.translated[i]) != 0)
            g_string_append_printf(text, " (%s)", names.english[i]);
        if (plants) {
            const int32_t groups = g_array_index(plants, PlantRecord, i).groups;
            const char *separator = "\t";
            for (int f = 1; f < PLANT_FILTER_COUNT; f++) {
                if (groups & plant_filter_mask(f)) {
                    g_string_append_printf(text, "%s%s", separator, _(PLANT_FILTER_NAMES[f]));
                    separator = ", ";
                }
            }
        }
        g_string_append_c(text, '\n');
    }
    return g_string_free(text, FALSE);
}

// Writes text to standard output; 0, or EXIT_USAGE with the reason said on standard error.
int write_standard_output(const char *text)
{
    const size_t length = strlen(text);
    errno = 0;
    if (fwrite(text, 1, length, stdout) == length && fflush(stdout) == 0)
        return 0;
    fprintf(stderr, "gardora-report: cannot write standard output: %s\n",
            g_strerror(errno ? errno : EIO));
    return EXIT_USAGE;
}

// Keeps a closed standard output closed for writing: else the first file the program opens
// would take its place, and the report would go into that file.
void hold_closed_standard_output(void)
{
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF)
        return;
    const int fd = open("/dev/null", O_RDONLY);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
}

// The local year and month of now, in the zone the report uses.
void current_month(int *year, int *month)
{
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
}

// The calendar's own location: its settings file is found from the program's folder, as the
// calendar finds it, and the zone's place serves when it holds none.
GardenLocation calendar_location(const char *argv0)
{
    char *exe = g_file_read_link("/proc/self/exe", NULL);
    char *folder = program_folder(exe ? exe : argv0);
    g_free(exe);
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool moved = folder && here >= 0 && chdir(folder) == 0;
    GardenLocation location = garden_location();
    if (moved && fchdir(here) != 0)
        fprintf(stderr, "gardora-report: cannot return to the current folder\n");
    if (here >= 0)
        close(here);
    g_free(folder);
    return location;
}

// Text reports of consecutive months, an empty line between two of them; with almanac, each
// followed by its month's Moon events after an empty line.
char *build_text_reports(const ExportMonth *months, int count, const ExportSubject *subject,
                         bool almanac)
{
    GString *text = g_string_new(NULL);
    for (int i = 0; i < count; i++) {
        char *report =
            build_report_text(months[i].table.month, months[i].table.year, subject->work,
                              subject->plant_name, months[i].periods, months[i].period_count,
                              &months[i].table);
        if (i > 0)
            g_string_append(text, "\n\n");
        g_string_append(text, report);
        g_free(report);
        if (almanac) {
            char *events = build_almanac_text(&months[i].table, &months[i].almanac);
            g_string_append_printf(text, "\n\n%s", events);
            g_free(events);
        }
    }
    return g_string_free(text, FALSE);
}

} // namespace

int main(int argc, char **argv)
{
    hold_closed_standard_output();
    // Before anything reads the zone: the C library and GLib wait on a zone path that is a FIFO.
    time_zone_make_safe();
    setlocale(LC_ALL, "");
    bind_program_catalog(argv[0]);
    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);

    const char *work_names[GARDEN_WORK_COUNT];
    for (int i = 0; i < GARDEN_WORK_COUNT; i++)
        work_names[i] = _(GARDEN_WORK_NAMES[i]);
    const char *plant_english[PLANT_CATALOGUE_SIZE], *plant_names[PLANT_CATALOGUE_SIZE];
    for (int i = 0; i < PLANT_CATALOGUE_SIZE; i++) {
        plant_english[i] = plant_source_name(i);
        plant_names[i] = g_array_index(articles_plant, PlantRecord, i).name;
    }
    const NameList works = {"garden work", GARDEN_WORK_NAMES, work_names, WORK_ALIASES,
                            GARDEN_WORK_COUNT};
    const NameList plants = {"plant", plant_english, plant_names, NULL, PLANT_CATALOGUE_SIZE};

    int this_year = 0, this_month = 0;
    current_month(&this_year, &this_month);
    // In the order of the codes OPT_YEAR to OPT_REMIND.
    ReportOption options[] = {
        {"year", 1900, 2200, "the year", false, this_year, NULL, false, NULL},
        {"month", 1, 12, "the month", false, this_month, NULL, false, NULL},
        {"work", 0, GARDEN_WORK_COUNT - 1, "the garden work", true, 0, NULL, false, &works},
        {"plant", 0, PLANT_CATALOGUE_SIZE - 1, "the plant", true, 0, NULL, false, &plants},
        {"months", 1, EXPORT_MONTHS_MAX, "the number of months", false, 1, NULL, false, NULL},
        {"output", 0, 0, NULL, false, 0, NULL, false, NULL},
        {"remind", 0, REMINDER_MAX_MIN, "the minutes before", false, NO_REMINDER, NULL, false,
         NULL},
    };
    ReportRequest request = {ACTION_REPORT, FORMAT_TEXT, false, {false, false, 0.0, 0.0, NULL, {}}};
    int status = parse_command_line(argc, argv, options, &request);
    if (status != 0 || request.action != ACTION_REPORT) {
        char *text = NULL;
        if (status == 0 && request.action == ACTION_HELP)
            text = g_strdup(HELP);
        else if (status == 0 && request.action == ACTION_VERSION)
            text = g_strdup_printf("gardora-report %s\n", program_version);
        else if (status == 0)
            text = list_text(request.action == ACTION_LIST_WORKS ? works : plants,
                             request.action == ACTION_LIST_PLANTS ? articles_plant : NULL);
        if (text)
            status = write_standard_output(text);
        g_free(text);
        g_array_free(articles_plant, TRUE);
        articles_plant = NULL;
        return status;
    }
    const int year = options[OPT_YEAR - OPT_YEAR].value;
    const int month = options[OPT_MONTH - OPT_YEAR].value;
    const int work = options[OPT_WORK - OPT_YEAR].value;
    const int plant = options[OPT_PLANT - OPT_YEAR].value;
    const int month_count = options[OPT_MONTHS - OPT_YEAR].value;
    const char *output = options[OPT_OUTPUT - OPT_YEAR].text;
    const int remind_min = options[OPT_REMIND - OPT_YEAR].value;
    const int format = request.format;
    PlaceOptions &place_options = request.place;

    // The text report names the plant as the window does, whatever the work.
    ExportSubject subject = export_subject(work, plant, articles_plant);
    ExportMonth *months = compute_export_months(month, year, month_count, &subject, articles_plant);
    char *text = NULL;
    GError *error = NULL;
    switch (format) {
    case FORMAT_ICS:
        text = build_ics_text(months, month_count, &subject, time(NULL), &error, request.almanac,
                              remind_min);
        break;
    case FORMAT_JSON: {
        const Town &town = place_options.town;
        GardenLocation location =
            place_options.town_name
                ? GardenLocation{LOCATION_FROM_SETTINGS, town.lat_deg, town.lon_deg,
                                 g_strdup(town.name), g_strdup(town.region),
                                 g_strdup(town.country), g_strdup(town.zone)}
            : place_options.lat_given
                ? GardenLocation{LOCATION_FROM_SETTINGS, place_options.lat_deg,
                                 place_options.lon_deg, g_strdup("")}
                : calendar_location(argv[0]);
        const ExportPlace place = {location.lat_deg, location.lon_deg, location.place,
                                   location.region, location.country};
        text = build_json_text(months, month_count, &subject,
                               location.source != LOCATION_UNKNOWN ? &place : NULL);
        garden_location_clear(&location);
        break;
    }
    default:
        subject.plant_name = g_array_index(articles_plant, PlantRecord, plant).name;
        text = build_text_reports(months, month_count, &subject, request.almanac);
    }
    free_export_months(months, month_count);
    town_clear(&place_options.town);

    int result = 0;
    if (!text) {
        fprintf(stderr, "gardora-report: %s\n", error->message);
        g_error_free(error);
        result = EXIT_USAGE;
    } else if (output) {
        if (!write_export_file(output, text, &error)) {
            fprintf(stderr, "gardora-report: cannot write '%s': %s\n", output, error->message);
            g_error_free(error);
            result = EXIT_USAGE;
        }
    } else {
        result = write_standard_output(text);
    }
    g_free(text);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return result;
}
