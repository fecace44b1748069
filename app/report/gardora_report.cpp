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
#include "app/report/report_text.h"
#include "app/shell/garden_location.h"
#include "app/shell/program_paths.h"
#include "platform/program_catalog.h"

namespace
{

const int EXIT_USAGE = 2;

enum ReportFormat { FORMAT_TEXT, FORMAT_ICS, FORMAT_JSON };
const char *const FORMAT_NAMES[] = {"text", "ics", "json"};

struct ReportOption {
    const char *name; // without the leading "--"
    int min;
    int max;
    const char *unit; // what the value is; NULL for an option that takes any text
    bool required;
    int value;
    const char *text;
    bool given;
};

const char *const USAGE =
    "usage: gardora-report --year Y --month M --work W --plant P [--months N] "
    "[--format text|ics|json] [--output FILE] [--lat LAT --lon LON] "
    "(Y 1900 to 2200, M 1 to 12, W 0 to 7, P 0 to 63, N 1 to 12, "
    "LAT -90 to 90 and LON -180 to 180 in decimal degrees, east positive)";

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
    char *message = option.unit ? g_strdup_printf("--%s needs %s, a whole number from %d to %d",
                                                  option.name, option.unit, option.min, option.max)
                                : g_strdup_printf("--%s needs a file name", option.name);
    usage_error(message);
    g_free(message);
    return EXIT_USAGE;
}

// Reads --name value and --name=value pairs into options; 0 when all required ones are given
// and all given ones are valid, -1 after printing the usage for --help.
int parse_options(int argc, char **argv, ReportOption *options, int option_count, int *format)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            printf("%s\n", USAGE);
            return -1;
        }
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
        if (!parse_whole_number(value, &number) || number < match->min || number > match->max)
            return option_error(*match);
        match->value = number;
        match->given = true;
    }
    for (int o = 0; o < option_count; o++) {
        if (options[o].required && !options[o].given)
            return option_error(options[o]);
    }
    return 0;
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

// Text reports of consecutive months, an empty line between two of them.
char *build_text_reports(const ExportMonth *months, int count, const ExportSubject *subject)
{
    GString *text = g_string_new(NULL);
    for (int i = 0; i < count; i++) {
        char *report =
            build_report_text(months[i].table.month, months[i].table.year, subject->work,
                              subject->plant_name, months[i].periods, months[i].period_count);
        if (i > 0)
            g_string_append(text, "\n\n");
        g_string_append(text, report);
        g_free(report);
    }
    return g_string_free(text, FALSE);
}

} // namespace

int main(int argc, char **argv)
{
    ReportOption options[] = {
        {"year", 1900, 2200, "the year", true, 0, NULL, false},
        {"month", 1, 12, "the month", true, 0, NULL, false},
        {"work", 0, GARDEN_WORK_COUNT - 1, "the garden work", true, 0, NULL, false},
        {"plant", 0, PLANT_CATALOGUE_SIZE - 1, "the plant", true, 0, NULL, false},
        {"months", 1, EXPORT_MONTHS_MAX, "the number of months", false, 1, NULL, false},
        {"output", 0, 0, NULL, false, 0, NULL, false},
    };
    int format = FORMAT_TEXT;
    PlaceOptions place_options = {false, 0.0, 0.0};
    int status = take_place_options(&argc, argv, &place_options);
    if (status != 0)
        return status;
    status = parse_options(argc, argv, options, G_N_ELEMENTS(options), &format);
    if (status != 0)
        return status < 0 ? 0 : status;
    const int year = options[0].value, month = options[1].value;
    const int work = options[2].value, plant = options[3].value;
    const int month_count = options[4].value;
    const char *output = options[5].text;

    setlocale(LC_ALL, "");
    bind_program_catalog(argv[0]);

    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    // The text report names the plant as the window does, whatever the work.
    ExportSubject subject = export_subject(work, plant, articles_plant);
    ExportMonth *months = compute_export_months(month, year, month_count, &subject, articles_plant);
    char *text = NULL;
    GError *error = NULL;
    switch (format) {
    case FORMAT_ICS:
        text = build_ics_text(months, month_count, &subject, time(NULL), &error);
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
        text = build_text_reports(months, month_count, &subject);
    }
    free_export_months(months, month_count);

    int result = 0;
    if (!text) {
        fprintf(stderr, "gardora-report: %s\n", error->message);
        g_error_free(error);
        result = 1;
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
            result = 1;
        }
    }
    g_free(text);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return result;
}
