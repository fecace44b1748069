#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <math.h>

#include "platform/zone_places.h"

namespace
{

struct CoordinatesCase {
    const char *text;
    bool valid;
    double lat_deg;
    double lon_deg;
};

TEST(ZonePlaces, CoordinatesInBothTableForms)
{
    const CoordinatesCase cases[] = {
        {"+5230+01322", true, 52.5, 13.0 + 22.0 / 60.0},
        {"+404251-0740023", true, 40.0 + 42.0 / 60.0 + 51.0 / 3600.0,
         -(74.0 + 23.0 / 3600.0)},
        {"-3352+15113", true, -(33.0 + 52.0 / 60.0), 151.0 + 13.0 / 60.0},
        {"+5230+0132", false, 0, 0},   // a longitude of two digits of degrees
        {"+5260+01322", false, 0, 0},  // 60 minutes
        {"5230+01322", false, 0, 0},   // no sign
        {"+9100+00000", false, 0, 0},  // beyond the pole
        {"+5230", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const CoordinatesCase &c : cases) {
        double lat = 0, lon = 0;
        EXPECT_EQ(zone_coordinates_parse(c.text, &lat, &lon), c.valid) << c.text;
        if (c.valid) {
            EXPECT_NEAR(lat, c.lat_deg, 1e-9) << c.text;
            EXPECT_NEAR(lon, c.lon_deg, 1e-9) << c.text;
        }
    }
}

// Places as tzdata publishes them (zone1970.tab; Europe/Oslo only in zone.tab).
TEST(ZonePlaces, SystemTablesGiveTheZonesPlaces)
{
    struct {
        const char *zone;
        bool found;
        double lat_deg, lon_deg;
    } cases[] = {
        {"Europe/Berlin", true, 52.5, 13.3667},
        {"America/New_York", true, 40.7142, -74.0064},
        {"Australia/Sydney", true, -33.8667, 151.2167},
        {"Europe/Oslo", true, 59.9167, 10.75},
        {"Etc/GMT+3", false, 0, 0},
        {"UTC", false, 0, 0},
        {"EET-2EEST,M3.5.0/3,M10.5.0/4", false, 0, 0},
    };
    for (const auto &c : cases) {
        double lat = 0, lon = 0;
        EXPECT_EQ(zone_place_lookup(c.zone, &lat, &lon), c.found) << c.zone;
        if (c.found) {
            EXPECT_NEAR(lat, c.lat_deg, 1e-3) << c.zone;
            EXPECT_NEAR(lon, c.lon_deg, 1e-3) << c.zone;
        }
    }
}

TEST(ZonePlaces, TableLinesWithoutCoordinatesAreSkipped)
{
    char *dir = g_dir_make_tmp("zone-places-XXXXXX", NULL);
    ASSERT_NE(dir, nullptr);
    char *path = g_build_filename(dir, "zone1970.tab", NULL);
    const char *table = "# comment\n"
                        "DE\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                        "XX\tnot-coordinates\tBad/Zone\n"
                        "\n"
                        "US\t+404251-0740023\tAmerica/New_York\n";
    ASSERT_TRUE(g_file_set_contents(path, table, -1, NULL));
    GArray *places = zone_places_load(path);
    ASSERT_EQ(places->len, 2u);
    EXPECT_STREQ(g_array_index(places, ZonePlace, 0).comment, "most of Germany");
    EXPECT_STREQ(g_array_index(places, ZonePlace, 0).countries, "DE");
    EXPECT_STREQ(g_array_index(places, ZonePlace, 1).zone, "America/New_York");
    EXPECT_STREQ(g_array_index(places, ZonePlace, 1).comment, "");
    zone_places_free(places);
    g_unlink(path);
    g_rmdir(dir);
    g_free(path);
    g_free(dir);
}

TEST(ZonePlaces, ZoneNameFromTzAndPlaceName)
{
    char *saved = g_strdup(g_getenv("TZ"));
    const struct {
        const char *tz;
        const char *zone;
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Australia/Sydney", "Australia/Sydney"},
        {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/posix/Europe/Oslo", "Europe/Oslo"},
        {"EET-2EEST", "EET-2EEST"},
    };
    for (const auto &c : cases) {
        g_setenv("TZ", c.tz, TRUE);
        char *zone = current_zone_name();
        EXPECT_STREQ(zone, c.zone) << c.tz;
        g_free(zone);
    }
    if (saved)
        g_setenv("TZ", saved, TRUE);
    else
        g_unsetenv("TZ");
    g_free(saved);
    char *name = zone_place_name("America/New_York");
    EXPECT_STREQ(name, "New York");
    g_free(name);
}

// Links of the zone database (backward's Europe/Kiev for Europe/Kyiv) keep their target's clock.
TEST(ZonePlaces, ZonesKeepTheSameClockOnlyAsOneZoneFile)
{
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"Europe/Moscow", "Europe/Moscow", true},
        {"Europe/Kyiv", "Europe/Kiev", true},
        {"Asia/Calcutta", "Asia/Kolkata", true},
        {"Europe/Moscow", "Europe/Berlin", false},
        {"Europe/Berlin", "Europe/Vienna", false}, // one offset today, another history
        {"Europe/Moscow", "EET-2EEST", false},
        {"../../../etc/passwd", "../../../etc/passwd/", false},
        {"Europe/Moscow", "", false},
        {NULL, "Europe/Moscow", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zones_keep_same_clock(c.a, c.b), c.same)
            << (c.a ? c.a : "NULL") << " " << (c.b ? c.b : "NULL");
}

} // namespace
