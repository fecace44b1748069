// gardora-report: the month's text report on standard output, the same text that the link in
// the calendar window writes.
#include <glib.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/ui/text_report.h"

namespace
{

const int EXIT_USAGE = 2;

struct ReportOption {
    const char *name; // without the leading "--"
    int min;
    int max;
    const char *unit;
    int value;
    bool given;
};

const char *const USAGE = "usage: gardora-report --year Y --month M --work W --plant P "
                          "(Y 1900 to 2200, M 1 to 12, W 0 to 7, P 0 to 63)";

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
    char *message = g_strdup_printf("--%s needs %s, a whole number from %d to %d", option.name,
                                    option.unit, option.min, option.max);
    usage_error(message);
    g_free(message);
    return EXIT_USAGE;
}

// Reads --name value and --name=value pairs into options; 0 when all are given and valid.
int parse_options(int argc, char **argv, ReportOption *options, int option_count)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            printf("%s\n", USAGE);
            return -1;
        }
        ReportOption *match = NULL;
        const char *value = NULL;
        for (int o = 0; o < option_count && !match; o++) {
            size_t length = strlen(options[o].name);
            if (strncmp(arg, "--", 2) != 0 || strncmp(arg + 2, options[o].name, length) != 0)
                continue;
            const char *rest = arg + 2 + length;
            if (*rest == '=') {
                match = &options[o];
                value = rest + 1;
            } else if (*rest == '\0') {
                match = &options[o];
                value = i + 1 < argc ? argv[++i] : NULL;
            }
        }
        if (!match) {
            char *message = g_strdup_printf("unknown argument '%s'; %s", arg, USAGE);
            usage_error(message);
            g_free(message);
            return EXIT_USAGE;
        }
        int number = 0;
        if (!parse_whole_number(value, &number) || number < match->min || number > match->max)
            return option_error(*match);
        match->value = number;
        match->given = true;
    }
    for (int o = 0; o < option_count; o++) {
        if (!options[o].given)
            return option_error(options[o]);
    }
    return 0;
}

// The catalogs live in ../share/locale beside the program's own folder, as for the calendar.
void bind_catalogs(const char *argv0)
{
    char *program = g_file_read_link("/proc/self/exe", NULL);
    if (!program)
        program = g_strdup(argv0);
    char *folder = g_path_get_dirname(program);
    char *locale_dir = g_build_filename(folder, "..", "share", "locale", NULL);
    bindtextdomain("gardora", locale_dir);
    bind_textdomain_codeset("gardora", "UTF-8");
    textdomain("gardora");
    g_free(locale_dir);
    g_free(folder);
    g_free(program);
}

} // namespace

int main(int argc, char **argv)
{
    ReportOption options[] = {
        {"year", 1900, 2200, "the year", 0, false},
        {"month", 1, 12, "the month", 0, false},
        {"work", 0, GARDEN_WORK_COUNT - 1, "the garden work", 0, false},
        {"plant", 0, PLANT_CATALOGUE_SIZE - 1, "the plant", 0, false},
    };
    int status = parse_options(argc, argv, options, G_N_ELEMENTS(options));
    if (status != 0)
        return status < 0 ? 0 : status;
    const int year = options[0].value, month = options[1].value;
    const int work = options[2].value, plant = options[3].value;

    setlocale(LC_ALL, "");
    bind_catalogs(argv[0]);

    articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(articles_plant);
    compute_month_table(month, year, &month_table);
    rate_month(&month_table, work, plant);

    const char *plant_name = g_array_index(articles_plant, PlantRecord, plant).name;
    char *text =
        build_report_text(month, year, work, plant_name, rated_periods, rated_period_count);
    size_t length = strlen(text);
    bool written = fwrite(text, 1, length, stdout) == length && fflush(stdout) == 0;
    g_free(text);
    g_array_free(articles_plant, TRUE);
    articles_plant = NULL;
    return written ? 0 : 1;
}
