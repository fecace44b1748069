// gardora-report: the month's text report on standard output, the same text that the link in
// the calendar window writes; or consecutive months as text, iCalendar or JSON, on standard
// output or into a file.
#include <glib.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/report/export_file.h"
#include "app/report/export_months.h"
#include "app/report/ical_export.h"
#include "app/report/json_export.h"
#include "app/report/report_text.h"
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
    "[--format text|ics|json] [--output FILE] "
    "(Y 1900 to 2200, M 1 to 12, W 0 to 7, P 0 to 63, N 1 to 12)";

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
    int status = parse_options(argc, argv, options, G_N_ELEMENTS(options), &format);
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
    case FORMAT_JSON:
        text = build_json_text(months, month_count, &subject);
        break;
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
        result = fwrite(text, 1, length, stdout) == length && fflush(stdout) == 0 ? 0 : 1;
    }
    g_free(text);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return result;
}
