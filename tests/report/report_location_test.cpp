#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/report/report_process.h"

namespace
{

const std::vector<std::string> AUGUST_2026 = {"--year", "2026", "--month", "8", "--work", "0",
                                             "--plant", "0", "--format", "json"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(ReportLocation, BadLatitudeOrLongitudeIsAUsageError)
{
    const struct {
        std::vector<std::string> extra;
        const char *names;
    } cases[] = {
        {{"--lat", "91", "--lon", "0"}, "--lat needs decimal degrees from -90 to 90"},
        {{"--lat", "45", "--lon", "-180.5"}, "--lon needs decimal degrees from -180 to 180"},
        {{"--lat", "north", "--lon", "10"}, "--lat"},
        {{"--lat=", "--lon", "10"}, "--lat"},
        {{"--lat", "nan", "--lon", "10"}, "--lat"},
        {{"--lat", "0x10", "--lon", "10"}, "--lat"},
        {{"--lat", "45"}, "--lat and --lon go together"},
        {{"--lon", "45"}, "--lat and --lon go together"},
        {{"--lon"}, "--lon"},
    };
    for (const auto &c : cases) {
        ReportRun run = gardora_report(with(AUGUST_2026, c.extra));
        EXPECT_TRUE(is_usage_error(run, c.names));
    }
}

// The value of key in the JSON object that begins at anchor, as written ("\"Tver'\"", "2",
// "null").
std::string value_in(const std::string &json, const std::string &anchor, const char *key)
{
    const size_t object = json.find(anchor);
    if (object == std::string::npos)
        return "<no " + anchor + ">";
    const size_t end = json.find('}', object);
    const size_t at = json.find(std::string("\"") + key + "\": ", object);
    if (at == std::string::npos || at > end)
        return "<no key>";
    const size_t value = at + strlen(key) + 4;
    if (json[value] == '"')
        return json.substr(value, json.find('"', value + 1) + 1 - value);
    return json.substr(value, json.find_first_of(",}", value) - value);
}

// A key of the JSON's day object of date ("2026-08-13").
std::string field(const std::string &json, const std::string &date, const char *key)
{
    return value_in(json, "\"date\": \"" + date + "\"", key);
}

// Without --lat and --lon the zone's place serves: Berlin for Europe/Berlin. The new moon of
// 2026-08-12 falls at 19:37 CEST (17:37 UT, F. Espenak's phase tables), after that day's
// moonrise: the Moon, beside the Sun, next rises in the morning of the 13th, and that rise
// begins lunar day 2.
TEST(ReportLocation, ZonesPlaceGivesMoonriseMoonsetAndLunarDay)
{
    ReportRun run = gardora_report(AUGUST_2026, "Europe/Berlin");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"place\": \"Berlin\""), std::string::npos);
    EXPECT_EQ(field(run.out, "2026-08-13", "moonrise").substr(0, 13), "\"2026-08-13T0");
    EXPECT_EQ(field(run.out, "2026-08-13", "lunar_day"), "2");
    EXPECT_EQ(field(run.out, "2026-08-13", "lunar_day_start"),
              field(run.out, "2026-08-13", "moonrise"));
    EXPECT_NE(field(run.out, "2026-08-13", "moonset"), "null");
}

TEST(ReportLocation, ZoneWithoutPlaceSaysSoInsteadOfGuessing)
{
    ReportRun run = gardora_report(AUGUST_2026, "Etc/GMT+3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"location\": null"), std::string::npos);
    EXPECT_EQ(field(run.out, "2026-08-13", "moonrise"), "null");
    EXPECT_EQ(field(run.out, "2026-08-13", "lunar_day"), "null");

    // Given on the command line, the place serves in any zone.
    run = gardora_report(with(AUGUST_2026, {"--lat", "-33.87", "--lon=151,21"}), "Etc/GMT+3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"lat_deg\": -33.87000, \"lon_deg\": 151.21000"), std::string::npos);
    EXPECT_NE(field(run.out, "2026-08-13", "moonrise"), "null");
}

// A location kept in the calendar's settings beside the program wins over the zone's place.
TEST(ReportLocation, SettingsLocationBesideTheProgram)
{
    char *dir = g_dir_make_tmp("report-location-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    char *program = g_build_filename(dir, "gardora-report", NULL);
    char *ini = g_build_filename(dir, "gardora.ini", NULL);
    char *contents = NULL;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents(GARDORA_STAGE_DIR "/bin/gardora-report", &contents, &length,
                                    NULL));
    ASSERT_TRUE(g_file_set_contents(program, contents, (gssize)length, NULL));
    g_free(contents);
    g_chmod(program, 0755);
    ASSERT_TRUE(g_file_set_contents(
        ini,
        "[Location]\nlat_deg=-33.86667\nlon_deg=151.21667\nplace=Sydney\nregion=New South "
        "Wales\ncountry=Australia\nzone=Australia/Sydney\n",
        -1, NULL));

    std::vector<char *> argv = {program};
    for (const std::string &a : AUGUST_2026)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    char **envp = g_environ_setenv(g_get_environ(), "TZ", "Europe/Berlin", TRUE);
    char *out = NULL;
    int status = -1;
    // Started from another folder: the settings are found beside the program.
    ASSERT_TRUE(g_spawn_sync(g_get_tmp_dir(), argv.data(), envp, G_SPAWN_STDERR_TO_DEV_NULL, NULL,
                             NULL, &out, NULL, &status, NULL));
    EXPECT_EQ(status, 0);
    EXPECT_NE(std::string(out).find("\"place\": \"Sydney\", \"region\": \"New South Wales\", "
                                    "\"country\": \"Australia\""),
              std::string::npos)
        << out;
    g_free(out);

    // The report only reads the settings: a file too large to be the calendar's reads as none
    // and stays where and as it is.
    std::string huge =
        "[Location]\nlat_deg=-33.86667\nlon_deg=151.21667\nplace=Sydney\n[Padding]\n";
    while (huge.size() < (5u << 20))
        huge += "key" + std::to_string(huge.size()) + "=" + std::string(100, 'v') + "\n";
    ASSERT_TRUE(g_file_set_contents(ini, huge.c_str(), -1, NULL));
    struct stat before, after;
    ASSERT_EQ(stat(ini, &before), 0);
    ASSERT_TRUE(g_spawn_sync(g_get_tmp_dir(), argv.data(), envp, G_SPAWN_STDERR_TO_DEV_NULL, NULL,
                             NULL, &out, NULL, &status, NULL));
    EXPECT_EQ(status, 0);
    EXPECT_NE(std::string(out).find("\"place\": \"Berlin\""), std::string::npos) << out;
    g_free(out);
    ASSERT_EQ(stat(ini, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    GDir *folder = g_dir_open(dir, 0, NULL);
    int entries = 0;
    while (g_dir_read_name(folder))
        entries++;
    g_dir_close(folder);
    EXPECT_EQ(entries, 2) << "no file was moved aside or made beside the settings";

    g_strfreev(envp);
    g_unlink(ini);
    g_unlink(program);
    g_rmdir(dir);
    g_free(ini);
    g_free(program);
    g_free(dir);
}

// A key of the JSON's location object.
std::string location_field(const std::string &json, const char *key)
{
    return value_in(json, "\"location\": {", key);
}

// --place finds the town as the location dialog does: English or the locale's language, any
// case, the start of the name, the most populous first, a namesake by its country. Coordinates
// as the towns' Wikipedia articles publish them, within 0.1 degree.
TEST(ReportLocation, PlaceNamesTheTownByNameInEitherLanguage)
{
    const struct {
        const char *place;
        const char *lang;
        const char *name, *region, *country;
        double lat_deg, lon_deg;
    } cases[] = {
        {"Tver", "en_US.UTF-8", "\"Tver'\"", "\"Tver’ Oblast\"", "\"Russia\"", 56.85, 35.90},
        {"tVER'", "en_US.UTF-8", "\"Tver'\"", "\"Tver’ Oblast\"", "\"Russia\"", 56.85, 35.90},
        {"Твер", "ru_RU.UTF-8", "\"Тверь\"", "\"Тверская область\"", "\"Россия\"", 56.85, 35.90},
        {"göttingen", "en_US.UTF-8", "\"Göttingen\"", "\"Lower Saxony\"", "\"Germany\"", 51.5333,
         9.9333},
        {"Novosib", "en_US.UTF-8", "\"Novosibirsk\"", "\"Novosibirsk Oblast\"", "\"Russia\"",
         55.0167, 82.9333},
        {"Moscow", "en_US.UTF-8", "\"Moscow\"", "\"Moscow\"", "\"Russia\"", 55.7558, 37.6173},
        {"Moscow, United States", "en_US.UTF-8", "\"Moscow\"", "\"Idaho\"",
         "\"United States of America\"", 46.7322, -117.0},
        {"moscow,US", "en_US.UTF-8", "\"Moscow\"", "\"Idaho\"", "\"United States of America\"",
         46.7322, -117.0},
        {"Москва, США", "ru_RU.UTF-8", "\"Москва\"", "\"Айдахо\"", "\"США\"", 46.7322, -117.0},
    };
    for (const auto &c : cases) {
        ReportRun run = gardora_report(with(AUGUST_2026, {"--place", c.place}), "Europe/Moscow",
                                       {std::string("LANG=") + c.lang});
        ASSERT_EQ(run.status, 0) << c.place << ": " << run.err;
        EXPECT_EQ(location_field(run.out, "place"), c.name) << c.place;
        EXPECT_EQ(location_field(run.out, "region"), c.region) << c.place;
        EXPECT_EQ(location_field(run.out, "country"), c.country) << c.place;
        EXPECT_NEAR(g_ascii_strtod(location_field(run.out, "lat_deg").c_str(), NULL), c.lat_deg,
                    0.1)
            << c.place;
        EXPECT_NEAR(g_ascii_strtod(location_field(run.out, "lon_deg").c_str(), NULL), c.lon_deg,
                    0.1)
            << c.place;
        // The place's moonrises are worked out: the Moon rises on most days.
        EXPECT_NE(field(run.out, "2026-08-20", "moonrise"), "null") << c.place;
    }
}

TEST(ReportLocation, PlaceThatNamesNoTownOrCollidesIsAUsageError)
{
    const struct {
        std::vector<std::string> extra;
        const char *holds;
    } cases[] = {
        {{"--place", "Tverr"}, "--place: no town is named 'Tverr'; did you mean Tver', Russia"},
        {{"--place", "Moscow, Peru"},
         "no town is named 'Moscow, Peru'; did you mean Moscow, Russia; Moscow, United States of "
         "America?"},
        {{"--place", "Qqqqqqqqqqqqqq"}, "--place: no town is named 'Qqqqqqqqqqqqqq'"},
        {{"--place", "Москва"}, "no town is named 'Москва'"}, // not the English locale's language
        {{"--place", std::string(101, 'a')}, "no town has a name of more than 100 characters"},
        {{"--place", ""}, "--place needs a town's name"},
        {{"--place"}, "--place needs a town's name"},
        {{"--place", "Tver", "--lat", "56", "--lon", "36"},
         "--place and --lat/--lon do not go together"},
        {{"--lat", "56", "--lon", "36", "--place=Tver"},
         "--place and --lat/--lon do not go together"},
    };
    for (const auto &c : cases) {
        ReportRun run = gardora_report(with(AUGUST_2026, c.extra));
        EXPECT_TRUE(is_usage_error(run, c.holds));
    }
    // At most five near names.
    ReportRun run = gardora_report(with(AUGUST_2026, {"--place", "Sankk"}));
    ASSERT_EQ(run.status, 2);
    const std::string first_line = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(first_line.find("did you mean Sankt"), std::string::npos) << first_line;
    EXPECT_EQ(std::count(first_line.begin(), first_line.end(), ';'), 5) << first_line;
}

} // namespace
