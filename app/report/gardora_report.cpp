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

const char *const USAGE =
    "usage: gardora-report [--year Y] [--month M] --work W --plant P [--months N] "
    "[--format text|ics|json] [--almanac] [--remind MINUTES] [--output FILE] "
    "[--lat LAT --lon LON] "
    "(Y 1900 to 2200, M 1 to 12, W 0 to 7 or a work's name, P 0 to 63 or a plant's name, "
    "N 1 to 24, LAT -90 to 90 and LON -180 to 180 in decimal degrees, east positive; "
    "see --help)";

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
    "                  (0 to 10080) before each favourable stretch begins\n"
    "  --output FILE   write into FILE, whole or not at all, instead of standard output\n"
    "  --lat LAT       the garden's latitude, -90 to 90 decimal degrees, north positive\n"
    "  --lon LON       the garden's longitude, -180 to 180 decimal degrees, east positive;\n"
    "                  --lat and --lon go together (default: the calendar's place)\n"
    "  --list-works    list the garden works with their numbers, then stop\n"
    "  --list-plants   list the plants with their numbers and groups, then stop\n"
    "  --help          show this help, then stop\n"
    "  --version       show the version, then stop\n"
    "\n"
    "Every option also takes the form --name=value. Works and plants are named in English or\n"
    "in the language of the locale, in any case; the start of a word of a name is enough when\n"
    "it fits one entry only.\n"
    "The month begins at local midnight of the time zone in TZ, else the system's zone; the\n"
    "language follows the locale.\n"
    "\n"
    "Exit status: 0 done; 2 a wrong or missing option, or output that could not be written.\n";

// Other English words for the garden works, which the work list does not use.
const char *const WORK_ALIASES[GARDEN_WORK_COUNT] = {
    "sowing planting transplanting", "harvest picking", "harvest storing storage", "weed",
    "thin pruning", "water", "hay mowing", "firewood wood",
};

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

int usage_error(const char *message)
{
    fprintf(stderr, "gardora-report: %s\n", message);
    return EXIT_USAGE;
}

int option_error(const ReportOption &option)
{
    char *message =
        !option.unit  ? g_strdup_printf("--%s needs a file name", option.name)
        : option.names ? g_strdup_printf("--%s needs %s, a whole number from %d to %d or a name "
                                         "from --list-%ss",
                                         option.name, option.unit, option.min, option.max,
                                         option.name)
                       : g_strdup_printf("--%s needs %s, a whole number from %d to %d",
                                         option.name, option.unit, option.min, option.max);
    usage_error(message);
    g_free(message);
    return EXIT_USAGE;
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
    } else if (!found) {
        const bool ambiguous = match.position == NAME_AMBIGUOUS;
        GString *message = g_string_new(NULL);
        if (ambiguous)
            g_string_append_printf(message, "--%s '%s' fits more than one %s: ", option.name,
                                   value, names.what);
        else
            g_string_append_printf(message, "--%s: no %s is named '%s'", option.name, names.what,
                                   value);
        for (guint i = 0; i < match.candidates->len; i++) {
            if (i > 0)
                g_string_append(message, ", ");
            else if (!ambiguous)
                g_string_append(message, "; did you mean ");
            append_entry(message, names, g_array_index(match.candidates, int, i));
        }
        if (!ambiguous && match.candidates->len > 0)
            g_string_append(message, "?");
        g_string_append_printf(message, "; --list-%ss lists them all", option.name);
        usage_error(message->str);
        g_string_free(message, TRUE);
    }
    g_array_free(match.candidates, TRUE);
    return found;
}

// What the command line asks for besides a report.
enum ReportAction { ACTION_REPORT, ACTION_HELP, ACTION_VERSION, ACTION_LIST_WORKS,
                    ACTION_LIST_PLANTS };

// Reads --name value and --name=value pairs into options; 0 when all required ones are given
// and all given ones are valid. A request for help, the version or a list ends the reading at
// once and is returned in action.
int parse_options(int argc, char **argv, ReportOption *options, int option_count, int *format,
                  ReportAction *action)
{
    static const struct {
        const char *name;
        ReportAction action;
    } REQUESTS[] = {{"--help", ACTION_HELP},           {"-h", ACTION_HELP},
                    {"--version", ACTION_VERSION},     {"--list-works", ACTION_LIST_WORKS},
                    {"--list-plants", ACTION_LIST_PLANTS}};
    for (int i = 1; i < argc; i++) {
        for (const auto &request : REQUESTS) {
            if (strcmp(argv[i], request.name) == 0) {
                *action = request.action;
                return 0;
            }
        }
    }
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        ReportOption *match = NULL;
        const char *value = NULL;
        bool is_format = false;
        for (int o = 0; o <= option_count && !match && !is_format; o++) {
            const char *name = o < option_count ? options[o].name : "format";
            size_t length = strlen(name);
            if (strncmp(arg, "--", 2) != 0 || strncmp(arg + 2, name, length) != 0)
                continue;
            const char *rest = arg + 2 + length;
            if (*rest != '=' && *rest != '\0')
                continue;
            value = *rest == '=' ? rest + 1 : (i + 1 < argc ? argv[++i] : NULL);
            if (o < option_count)
                match = &options[o];
            else
                is_format = true;
        }
        if (is_format) {
            *format = -1;
            for (int f = 0; f < (int)G_N_ELEMENTS(FORMAT_NAMES); f++) {
                if (value && strcmp(value, FORMAT_NAMES[f]) == 0)
                    *format = f;
            }
            if (*format < 0) {
                char *message = g_strdup_printf("unknown format '%s'; --format needs text, ics "
                                                "or json",
                                                value ? value : "");
                usage_error(message);
                g_free(message);
                return EXIT_USAGE;
            }
            continue;
        }
        if (!match) {
            char *message = g_strdup_printf("unknown argument '%s'; %s", arg, USAGE);
            usage_error(message);
            g_free(message);
            return EXIT_USAGE;
        }
        if (!match->unit) {
            if (!value || !*value)
                return option_error(*match);
            match->text = value;
            match->given = true;
            continue;
        }
        int number = 0;
        if (match->names && value && *value) {
            if (!resolve_name(*match, value, &number))
                return EXIT_USAGE;
        } else if (!parse_whole_number(value, &number) || number < match->min ||
                   number > match->max) {
            return option_error(*match);
        }
        match->value = number;
        match->given = true;
    }
    for (int o = 0; o < option_count; o++) {
        if (options[o].required && !options[o].given)
            return option_error(options[o]);
    }
    return 0;
}

// The works or the plants, one a line: number, name in the user's language, the English name
// when it differs, and for plants their groups.
void print_list(const NameList &names, const GArray *plants)
{
    for (int i = 0; i < names.count; i++) {
        printf("%d\t%s", i, names.translated[i]);
        if (strcmp(names.english[i], names.translated[i]) != 0)
            printf(" (%s)", names.english[i]);
        if (plants) {
            const int32_t groups = g_array_index(plants, PlantRecord, i).groups;
            const char *separator = "\t";
            for (int f = 1; f < PLANT_FILTER_COUNT; f++) {
                if (groups & plant_filter_mask(f)) {
                    printf("%s%s", separator, _(PLANT_FILTER_NAMES[f]));
                    separator = ", ";
                }
            }
        }
        printf("\n");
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

// The garden's place from --lat and --lon (decimal degrees, north and east positive), which
// go together; they are taken out of argv so that the other options parse as before.
struct PlaceOptions {
    bool given;
    double lat_deg;
    double lon_deg;
};

int take_place_options(int *argc, char **argv, PlaceOptions *place)
{
    const struct {
        const char *name;
        double limit;
        double *value;
    } options[] = {{"lat", 90.0, &place->lat_deg}, {"lon", 180.0, &place->lon_deg}};
    bool seen[2] = {false, false};
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        const char *arg = argv[i];
        int match = -1;
        const char *value = NULL;
        for (int o = 0; o < 2 && match < 0; o++) {
            const size_t length = strlen(options[o].name);
            if (strncmp(arg, "--", 2) != 0 || strncmp(arg + 2, options[o].name, length) != 0)
                continue;
            const char *rest = arg + 2 + length;
            if (*rest == '=')
                value = rest + 1;
            else if (*rest == '\0')
                value = i + 1 < *argc ? argv[++i] : NULL;
            else
                continue;
            match = o;
        }
        if (match < 0) {
            argv[kept++] = argv[i];
            continue;
        }
        if (!parse_degrees(value, -options[match].limit, options[match].limit,
                           options[match].value)) {
            char *message = g_strdup_printf("--%s needs decimal degrees from %g to %g",
                                            options[match].name, -options[match].limit,
                                            options[match].limit);
            usage_error(message);
            g_free(message);
            return EXIT_USAGE;
        }
        seen[match] = true;
    }
    argv[kept] = NULL;
    *argc = kept;
    if (seen[0] != seen[1])
        return usage_error("--lat and --lon go together");
    place->given = seen[0];
    return 0;
}

// Takes the flag --almanac out of argv, so that the other options parse as before; true when
// it was there.
bool take_almanac_flag(int *argc, char **argv)
{
    bool given = false;
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "--almanac") == 0)
            given = true;
        else
            argv[kept++] = argv[i];
    }
    argv[kept] = NULL;
    *argc = kept;
    return given;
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
    int format = FORMAT_TEXT;
    ReportAction action = ACTION_REPORT;
    PlaceOptions place_options = {false, 0.0, 0.0};
    const bool almanac = take_almanac_flag(&argc, argv);
    int status = take_place_options(&argc, argv, &place_options);
    if (status == 0)
        status = parse_options(argc, argv, options, G_N_ELEMENTS(options), &format, &action);
    if (status != 0 || action != ACTION_REPORT) {
        if (status == 0 && action == ACTION_HELP)
            fputs(HELP, stdout);
        else if (status == 0 && action == ACTION_VERSION)
            printf("gardora-report %s\n", program_version);
        else if (status == 0)
            print_list(action == ACTION_LIST_WORKS ? works : plants,
                       action == ACTION_LIST_PLANTS ? articles_plant : NULL);
        g_array_free(articles_plant, TRUE);
        articles_plant = NULL;
        if (status == 0 && fflush(stdout) != 0)
            status = EXIT_USAGE;
        return status;
    }
    const int year = options[0].value, month = options[1].value;
    const int work = options[2].value, plant = options[3].value;
    const int month_count = options[4].value;
    const char *output = options[5].text;
    const int remind_min = options[6].value;
    if (options[6].given && format != FORMAT_ICS)
        return usage_error("--remind needs --format ics");

    // The text report names the plant as the window does, whatever the work.
    ExportSubject subject = export_subject(work, plant, articles_plant);
    ExportMonth *months = compute_export_months(month, year, month_count, &subject, articles_plant);
    char *text = NULL;
    GError *error = NULL;
    switch (format) {
    case FORMAT_ICS:
        text = build_ics_text(months, month_count, &subject, time(NULL), &error, almanac,
                              remind_min);
        break;
    case FORMAT_JSON: {
        GardenLocation location = {LOCATION_FROM_SETTINGS, place_options.lat_deg,
                                   place_options.lon_deg, g_strdup("")};
        if (!place_options.given) {
            garden_location_clear(&location);
            location = calendar_location(argv[0]);
        }
        const ExportPlace place = {location.lat_deg, location.lon_deg, location.place};
        text = build_json_text(months, month_count, &subject,
                               location.source != LOCATION_UNKNOWN ? &place : NULL);
        garden_location_clear(&location);
        break;
    }
    default:
        subject.plant_name = g_array_index(articles_plant, PlantRecord, plant).name;
        text = build_text_reports(months, month_count, &subject, almanac);
    }
    free_export_months(months, month_count);

    int result = 0;
    if (!text) {
        fprintf(stderr, "gardora-report: %s\n", error->message);
        g_error_free(error);
        result = EXIT_USAGE;
    } else if (output) {
        if (!write_export_file(output, text, &error)) {
            char *message = g_strdup_printf("cannot write '%s': %s", output, error->message);
            result = usage_error(message);
            g_free(message);
            g_error_free(error);
        }
    } else {
        size_t length = strlen(text);
        if (fwrite(text, 1, length, stdout) != length || fflush(stdout) != 0) {
            fprintf(stderr, "gardora-report: cannot write standard output: %s\n",
                    g_strerror(errno));
            result = EXIT_USAGE;
        }
    }
    g_free(text);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return result;
}
