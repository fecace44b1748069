// gardora-report's command-line conventions: works and plants by name, lists, help, version,
// the current month by default, exit statuses.
#include <gtest/gtest.h>
#include <glib.h>
#include <time.h>

#include <string>
#include <vector>

#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/report/name_match.h"
#include "tests/report/report_process.h"

namespace
{

// The Russian names as the shipped catalog translates them, typed here by hand.
const char *const RUSSIAN_WORKS[GARDEN_WORK_COUNT] = {
    "Посадка/пересадка", "Сбор урожая (на еду)", "Сбор урожая (на хранение)", "Прополка",
    "Обрезка, прореживание", "Полив", "Сенокос", "Заготовка дров",
};

// Copies the match's int candidates into a vector, so EXPECT_EQ can compare and print the whole
// list; the caller still frees match.candidates.
std::vector<int> candidates_of(const NameMatch &match)
{
    std::vector<int> result;
    for (guint i = 0; i < match.candidates->len; i++)
        result.push_back(g_array_index(match.candidates, int, i));
    return result;
}

// The array has eight works, so "8" and "-1" fall outside the numbers 0 to 7 and are not found. A
// text can match a whole name, one word of a name or of an alias, or a translated name, with case
// ignored throughout. A text that matches no entry reports its near misses as candidates.
TEST(NameMatchTest, FindsWorksByNumberNameWordOrNearMiss)
{
    // One alias string per work, NULL where a work has none; "sowing planting" gives work 0 two
    // extra words.
    const char *const aliases[GARDEN_WORK_COUNT] = {"sowing planting", NULL, NULL, NULL,
                                                    NULL,              NULL, NULL, "firewood"};
    struct Case {
        const char *text;
        int position;                // NAME_NOT_FOUND, NAME_AMBIGUOUS or the work
        std::vector<int> candidates; // ambiguous entries or near misses
    } cases[] = {
        {"3", 3, {}},
        {"8", NAME_NOT_FOUND, {}},
        {"-1", NAME_NOT_FOUND, {}},
        {"weeding", 3, {}},
        {"WEEDING", 3, {}},
        {"Plant/replant", 0, {}},
        {"plant/REPLANT", 0, {}},
        {"replant", 0, {}},         // a word of the name
        {"sowing", 0, {}},          // another word for it
        {"firewood", 7, {}},
        {"Прополка", 3, {}},        // the user's language
        {"прополка", 3, {}},        // Cyrillic without regard to case
        {"ПОЛИВ", 5, {}},
        {"harvesting", NAME_AMBIGUOUS, {1, 2}},
        {"сбор", NAME_AMBIGUOUS, {1, 2}},
        {"weding", NAME_NOT_FOUND, {3}},   // one letter missing
        {"waterring", NAME_NOT_FOUND, {5}}, // one letter too many
        {"Прапалка", NAME_NOT_FOUND, {3}},
        {"xyzzy", NAME_NOT_FOUND, {}},
        {"", NAME_NOT_FOUND, {}},
    };
    // Each match_name call returns a new candidates array, and the loop frees it once it has been
    // checked.
    for (const Case &c : cases) {
        NameMatch match =
            match_name(c.text, GARDEN_WORK_NAMES, RUSSIAN_WORKS, aliases, GARDEN_WORK_COUNT);
        EXPECT_EQ(match.position, c.position) << c.text;
        EXPECT_EQ(candidates_of(match), c.candidates) << c.text;
        g_array_free(match.candidates, TRUE);
    }
}

// An exact whole name beats longer names that start with it, so "radish" gives 8 alone. "beet"
// matches no name whole and begins two of them, so it is ambiguous between 3 and 4.
TEST(NameMatchTest, AWholeNameWinsOverLongerNamesThatBeginWithIt)
{
    // The English source names are passed as both the English and the translated lists, so only
    // English texts are tested here.
    const char *english[PLANT_CATALOGUE_SIZE];
    for (int i = 0; i < PLANT_CATALOGUE_SIZE; i++)
        english[i] = plant_source_name(i);
    struct Case {
        const char *text;
        int position;
        std::vector<int> candidates;
    } cases[] = {
        {"carrot", 7, {}},
        {"Carrot", 7, {}},
        {"radish", 8, {}},  // not "radishes"
        {"onion", 24, {}},  // not "spring onions"
        {"beet", NAME_AMBIGUOUS, {3, 4}},
        {"carot", NAME_NOT_FOUND, {7}},
        {"tomatos", NAME_NOT_FOUND, {0}},
        {"ccumbrs", NAME_NOT_FOUND, {21}}, // two mistakes in seven letters
        {"x", NAME_NOT_FOUND, {}},         // one letter is near every name's first
        {"zq", NAME_NOT_FOUND, {}},
    };
    for (const Case &c : cases) {
        // NULL aliases: only names and their words can match.
        NameMatch match = match_name(c.text, english, english, NULL, PLANT_CATALOGUE_SIZE);
        EXPECT_EQ(match.position, c.position) << c.text;
        EXPECT_EQ(candidates_of(match), c.candidates) << c.text;
        g_array_free(match.candidates, TRUE);
    }
    // Pins the indices that the cases above assume, so a reordered catalogue fails here, where the
    // cause is plain.
    EXPECT_STREQ(english[7], "carrot");
    EXPECT_STREQ(english[24], "onion");
}

// A wrong name far longer than any is refused before it is compared with one; at the limit it
// is still looked up. A text close to many names gives only the closest few.
TEST(NameMatchTest, LongTextsAreRefusedAndNearMissesAreFew)
{
    // The same English-only list as in the test above.
    const char *english[PLANT_CATALOGUE_SIZE];
    for (int i = 0; i < PLANT_CATALOGUE_SIZE; i++)
        english[i] = plant_source_name(i);
    struct Case {
        std::string text;
        int position;
    } cases[] = {
        {std::string(NAME_MAX_CHARS, 'a'), NAME_NOT_FOUND},
        {std::string(NAME_MAX_CHARS + 1, 'a'), NAME_TOO_LONG},
        {std::string(2000, 'a'), NAME_TOO_LONG},
        {std::string(100000, 'a'), NAME_TOO_LONG},
        {[] {
             std::string cyrillic; // two bytes a letter: within the limit by letters
             for (int i = 0; i < NAME_MAX_CHARS; i++)
                 cyrillic += "ж";
             return cyrillic;
         }(),
         NAME_NOT_FOUND},
    };
    // A text of exactly NAME_MAX_CHARS letters is still looked up and is not found. One letter
    // more, or any longer text, gives NAME_TOO_LONG. The Cyrillic case has twice NAME_MAX_CHARS
    // bytes and is still looked up, so the limit counts letters, not bytes.
    for (const Case &c : cases) {
        NameMatch match = match_name(c.text.c_str(), english, english, NULL, PLANT_CATALOGUE_SIZE);
        EXPECT_EQ(match.position, c.position) << c.text.size() << " bytes";
        // None of these texts gives a near miss: the refused ones are never compared, and a long
        // run of 'a' is close to no name.
        EXPECT_EQ(match.candidates->len, 0u) << c.text.size() << " bytes";
        g_array_free(match.candidates, TRUE);
    }
    // Ten names one letter apart from the text: the first five, in catalogue order.
    const char *const alike[] = {"pea0", "pea1", "pea2", "pea3", "pea4",
                                 "pea5", "pea6", "pea7", "pea8", "pea9"};
    // "peaX" differs from each of the ten names by one letter, so all ten are near misses; only
    // the first five come back.
    NameMatch match = match_name("peaX", alike, alike, NULL, 10);
    EXPECT_EQ(match.position, NAME_NOT_FOUND);
    EXPECT_EQ(candidates_of(match), (std::vector<int>{0, 1, 2, 3, 4}));
    g_array_free(match.candidates, TRUE);
}

// The numbers and the names must give byte-identical output. The same holds under a Russian
// locale, where a Russian, an English or an alias work name is accepted and the plant is named in
// Russian.
TEST(ReportConventionsTest, NamesGiveTheSameReportAsNumbers)
{
    const ReportRun by_number =
        gardora_report({"--year", "2009", "--month", "3", "--work", "0", "--plant", "7"});
    ASSERT_EQ(by_number.status, 0) << by_number.err;
    ASSERT_NE(by_number.out.find("carrot"), std::string::npos);
    const ReportRun english = gardora_report(
        {"--year", "2009", "--month", "3", "--work", "Plant/replant", "--plant=CARROT"});
    EXPECT_EQ(english.status, 0) << english.err;
    EXPECT_EQ(english.out, by_number.out);

    // The Russian runs pass "UTC" as the zone, so only the locale differs from the runs above.
    const std::vector<std::string> russian_env = {"LC_ALL=ru_RU.UTF-8"};
    const ReportRun russian_number = gardora_report(
        {"--year", "2009", "--month", "3", "--work", "0", "--plant", "7"}, "UTC", russian_env);
    ASSERT_EQ(russian_number.status, 0) << russian_number.err;
    for (const char *work : {"посадка/пересадка", "Plant/replant", "sowing"}) {
        const ReportRun russian = gardora_report(
            {"--year", "2009", "--month", "3", "--work", work, "--plant", "Морковь"}, "UTC",
            russian_env);
        EXPECT_EQ(russian.status, 0) << work << ": " << russian.err;
        EXPECT_EQ(russian.out, russian_number.out) << work;
    }
}

// Each fragment must be found by is_usage_error in the run. The "c" case lists five plants and
// then "and 4 more", which matches the limit of five near misses tested above.
TEST(ReportConventionsTest, UnknownOrAmbiguousNamesAreUsageErrorsThatNameTheCandidates)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> err_holds;
    } cases[] = {
        {{"--work", "weeding", "--plant", "carot"},
         {"no plant is named 'carot'", "did you mean 7 carrot?", "--list-plants"}},
        {{"--work", "harvesting", "--plant", "carrot"},
         {"'harvesting' fits more than one garden work",
          "1 Harvesting (fast use), 2 Harvesting (long keeping)"}},
        {{"--work", "weeding", "--plant", "beet"},
         {"3 beet (for vegetable tops), 4 beet (for roots)"}},
        {{"--work", "dancing", "--plant", "carrot"}, {"no garden work is named 'dancing'"}},
        {{"--work", "9", "--plant", "carrot"}, {"--work needs the garden work, a whole number"}},
        {{"--work", "weeding", "--plant", "c"},
         {"--plant 'c' fits more than one plant: 5 cabbage, 7 carrot, 15 celery, 21 cucumbers, "
          "29 chicory (for a flower) and 4 more; --list-plants lists them all"}},
        {{"--work", "weeding", "--plant", "x"},
         {"--plant: no plant is named 'x'; --list-plants lists them all"}},
        {{"--work", "weeding", "--plant", std::string(2000, 'q')},
         {"--plant: no plant has a name of more than 100 characters; --list-plants lists them "
          "all"}},
    };
    // Every case has at least four arguments, so args[1] and args[3] (the work and plant texts)
    // can be printed on failure.
    for (const Case &c : cases) {
        const ReportRun run = gardora_report(c.args);
        for (const std::string &part : c.err_holds)
            EXPECT_TRUE(is_usage_error(run, part)) << c.args[1] << " " << c.args[3];
    }
}

// Works are listed exactly, one "number<TAB>name" line each. Plants also give their group after a
// second tab, and in Russian the translated name carries the English source name in parentheses.
TEST(ReportConventionsTest, ListsHaveEveryEntryWithItsNumber)
{
    const ReportRun works = gardora_report({"--list-works"});
    EXPECT_EQ(works.status, 0);
    EXPECT_EQ(works.out, "0\tPlant/replant\n1\tHarvesting (fast use)\n"
                         "2\tHarvesting (long keeping)\n3\tWeeding\n4\tScrap, thinning\n"
                         "5\tWatering\n6\tHaymaking\n7\tStocking up a wood\n");

    const ReportRun plants = gardora_report({"--list-plants"});
    EXPECT_EQ(plants.status, 0);
    gchar **lines = g_strsplit(plants.out.c_str(), "\n", -1);
    // The output ends in a newline, so g_strsplit leaves one empty string after the last line,
    // hence the +1.
    ASSERT_EQ(g_strv_length(lines), (guint)PLANT_CATALOGUE_SIZE + 1);
    EXPECT_STREQ(lines[7], "7\tcarrot\tVegetables, verdure");
    EXPECT_STREQ(lines[63], "63\tchicory(for roots)\tFlowers, Medicinal herbs");
    g_strfreev(lines);

    const ReportRun russian = gardora_report({"--list-plants"}, "UTC", {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_NE(russian.out.find("\n7\tморковь (carrot)\tОвощи, зелень\n"), std::string::npos)
        << russian.out;
}

// --help must mention every option, the three format names and an "Exit status" section; --version
// must print exactly the name and version.
TEST(ReportConventionsTest, HelpNamesEveryOptionAndVersionTheProgramsVersion)
{
    const ReportRun help = gardora_report({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--year", "--month", "--work", "--plant", "--months", "--format",
                               "--almanac", "--output", "--lat", "--lon", "--list-works", "--list-plants",
                               "--help", "--version", "text", "ics", "json", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const ReportRun version = gardora_report({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "gardora-report 1.0\n");
}

// The run without --year and --month must match a run given the zone's current year and month
// explicitly. The month is read before and after the run, and the second reading is used only if
// the month changed during it and the first comparison fails.
TEST(ReportConventionsTest, YearAndMonthDefaultToTheCurrentMonthOfTheZone)
{
    // Kiritimati is UTC+14: most of the time its month is not the month in UTC's date.
    const char *zone = "Pacific/Kiritimati";
    // Converts a Unix time to the year and month on the zone's wall clock and returns them as
    // --year/--month arguments.
    auto month_of = [zone](time_t at) {
        GTimeZone *tz = g_time_zone_new_identifier(zone);
        GDateTime *local = g_date_time_new_from_unix_utc(at);
        GDateTime *there = g_date_time_to_timezone(local, tz);
        std::vector<std::string> args = {"--year", std::to_string(g_date_time_get_year(there)),
                                         "--month", std::to_string(g_date_time_get_month(there))};
        g_date_time_unref(there);
        g_date_time_unref(local);
        g_time_zone_unref(tz);
        return args;
    };
    const std::vector<std::string> before = month_of(time(NULL));
    // The zone is the same one month_of uses, so the defaults are taken from that zone's clock.
    const ReportRun run = gardora_report({"--work", "weeding", "--plant", "carrot"}, zone);
    const std::vector<std::string> after = month_of(time(NULL));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> explicit_args = before;
    // Work 3 and plant 7 are weeding and carrot, the names used by the defaulted run.
    explicit_args.insert(explicit_args.end(), {"--work", "3", "--plant", "7"});
    const ReportRun expected = gardora_report(explicit_args, zone);
    if (before != after && run.out != expected.out) {
        explicit_args = after;
        explicit_args.insert(explicit_args.end(), {"--work", "3", "--plant", "7"});
        EXPECT_EQ(run.out, gardora_report(explicit_args, zone).out);
    } else {
        EXPECT_EQ(run.out, expected.out);
    }

    // Only the month given: the current year.
    const ReportRun month_only = gardora_report({"--month", "3", "--work", "3", "--plant", "7"});
    ASSERT_EQ(month_only.status, 0) << month_only.err;
    const GDateTime *now = g_date_time_new_now_utc();
    const std::string year = std::to_string(g_date_time_get_year((GDateTime *)now));
    g_date_time_unref((GDateTime *)now);
    EXPECT_NE(month_only.out.find("March " + year + ")"), std::string::npos) << month_only.out;
}

// An --output path inside a folder that does not exist must give status 2 and print nothing on
// standard output.
TEST(ReportConventionsTest, OutputThatCannotBeWrittenIsStatusTwo)
{
    ReportRun run = gardora_report({"--year", "2009", "--month", "3", "--work", "0", "--plant", "7",
                                    "--output", "/nonexistent-folder/report.txt"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace
