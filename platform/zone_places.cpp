/*
 * Reads tzdata zone tables into arrays of ZonePlace and answers questions about zone names: a
 * zone's coordinates, the zone the process runs in, a display name, and whether two names share
 * one zone file. append_table parses each table line, and zone_coordinates_parse reads its ISO
 * 6709 coordinates. system_zone_places fills one array from zone1970.tab and then zone.tab,
 * skipping zones an earlier table already gave. Each array owns its strings and must be released
 * with zone_places_free; zone_place_lookup builds and frees a fresh array on every call.
 */
#include "platform/zone_places.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

// Tables of a few hundred lines; anything larger is not one.
static const gsize MAX_TABLE_BYTES = 1024 * 1024;

// Degrees from one signed coordinate: 2 (latitude) or 3 (longitude) digits of degrees,
// then minutes and optionally seconds.
static bool parse_angle(const char *text, size_t length, int degree_digits, double *value)
{
    // Sign, degree digits, two minute digits and optionally two second digits: a latitude is 5 or
    // 7 characters long and a longitude 6 or 8.
    if (length != (size_t)degree_digits + 3 && length != (size_t)degree_digits + 5)
        return false;
    if (text[0] != '+' && text[0] != '-')
        return false;
    for (size_t i = 1; i < length; i++)
        if (!g_ascii_isdigit(text[i]))
            return false;
    int parts[3] = {0, 0, 0};
    const char *p = text + 1;
    for (int i = 0; i < degree_digits; i++)
        parts[0] = parts[0] * 10 + (*p++ - '0');
    // The length check leaves whole digit pairs, minutes then seconds; "+0132245" gives 13 + 22/60
    // + 45/3600 = 13.3792 degrees.
    for (int k = 1; p < text + length; k++, p += 2)
        parts[k] = (p[0] - '0') * 10 + (p[1] - '0');
    if (parts[1] > 59 || parts[2] > 59)
        return false;
    const double degrees = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    *value = text[0] == '-' ? -degrees : degrees;
    return true;
}

bool zone_coordinates_parse(const char *text, double *lat_deg, double *lon_deg)
{
    if (!text || (text[0] != '+' && text[0] != '-'))
        return false;
    // The search starts past the latitude's own sign, so the longitude begins at the next '+' or
    // '-'.
    const char *second = strpbrk(text + 1, "+-");
    if (!second)
        return false;
    double lat = 0.0, lon = 0.0;
    // Range checks run after parsing, so "+9030" (90.5) is refused even though each part is well
    // formed.
    if (!parse_angle(text, second - text, 2, &lat) ||
        !parse_angle(second, strlen(second), 3, &lon) || lat > 90.0 || lon > 180.0 ||
        lat < -90.0 || lon < -180.0)
        return false;
    *lat_deg = lat;
    *lon_deg = lon;
    return true;
}

static GArray *new_places(void)
{
    return g_array_new(FALSE, TRUE, sizeof(ZonePlace));
}

// Appends the places of the table at path, skipping zones already in places.
static void append_table(GArray *places, const char *path)
{
    char *contents = NULL;
    gsize length = 0;
    if (!g_file_test(path, G_FILE_TEST_IS_REGULAR) ||
        !g_file_get_contents(path, &contents, &length, NULL))
        return;
    if (length > MAX_TABLE_BYTES) {
        g_free(contents);
        return;
    }
    // Duplicates are checked only against places present before this table, which lets a later
    // table add only the zones an earlier one lacks.
    const guint known = places->len;
    char **lines = g_strsplit(contents, "\n", -1);
    g_free(contents);
    for (char **line = lines; *line; line++) {
        if (**line == '#' || **line == '\0')
            continue;
        // At most four fields, so a comment keeps any tabs it contains; fields[3] is NULL on a
        // three-field line.
        char **fields = g_strsplit(*line, "\t", 4);
        ZonePlace place = {};
        if (g_strv_length(fields) >= 3 &&
            zone_coordinates_parse(fields[1], &place.lat_deg, &place.lon_deg) && *fields[2]) {
            bool seen = false;
            for (guint i = 0; i < known && !seen; i++)
                seen = strcmp(g_array_index(places, ZonePlace, i).zone, fields[2]) == 0;
            if (!seen) {
                place.zone = g_strdup(fields[2]);
                place.countries = g_strdup(fields[0]);
                // g_strchomp drops trailing whitespace such as a carriage return.
                place.comment = g_strdup(fields[3] ? g_strchomp(fields[3]) : "");
                g_array_append_val(places, place);
            }
        }
        g_strfreev(fields);
    }
    g_strfreev(lines);
}

GArray *zone_places_load(const char *path)
{
    GArray *places = new_places();
    append_table(places, path);
    return places;
}

void zone_places_free(GArray *places)
{
    if (!places)
        return;
    for (guint i = 0; i < places->len; i++) {
        ZonePlace &place = g_array_index(places, ZonePlace, i);
        g_free(place.zone);
        g_free(place.countries);
        g_free(place.comment);
    }
    g_array_free(places, TRUE);
}

// The system's zone database folder.
static const char *zone_folder(void)
{
    const char *dir = g_getenv("TZDIR");
    // An empty TZDIR counts as unset.
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

GArray *system_zone_places(void)
{
    const char *dir = zone_folder();
    GArray *places = new_places();
    // zone1970.tab is read first, so its entry wins for any zone both tables name.
    for (const char *name : {"zone1970.tab", "zone.tab"}) {
        char *path = g_build_filename(dir, name, NULL);
        append_table(places, path);
        g_free(path);
    }
    return places;
}

bool zone_place_lookup(const char *zone, double *lat_deg, double *lon_deg)
{
    if (!zone || !*zone)
        return false;
    GArray *places = system_zone_places();
    bool found = false;
    for (guint i = 0; i < places->len && !found; i++) {
        const ZonePlace &place = g_array_index(places, ZonePlace, i);
        if (strcmp(place.zone, zone) == 0) {
            *lat_deg = place.lat_deg;
            *lon_deg = place.lon_deg;
            found = true;
        }
    }
    zone_places_free(places);
    return found;
}

// The part of a zone file's path after its "zoneinfo/" folder (and after "posix/" or "right/"
// within it); NULL when the path has none.
static char *zone_of_path(const char *path)
{
    const char *marker = strstr(path, "zoneinfo/");
    if (!marker)
        return NULL;
    const char *name = marker + strlen("zoneinfo/");
    // Prefixes are tried in order, so "…/zoneinfo/posix/Europe/Berlin" yields "Europe/Berlin".
    for (const char *prefix : {"posix/", "right/"})
        if (g_str_has_prefix(name, prefix))
            name += strlen(prefix);
    return *name ? g_strdup(name) : NULL;
}

char *current_zone_name(void)
{
    const char *tz = g_getenv("TZ");
    if (tz && *tz) {
        // A leading ':' is dropped before the name is classified as a path or a name.
        const char *name = tz[0] == ':' ? tz + 1 : tz;
        if (g_path_is_absolute(name)) {
            char *zone = zone_of_path(name);
            // An absolute path with no "zoneinfo/" part, or with nothing after it, is returned
            // whole.
            return zone ? zone : g_strdup(name);
        }
        return g_strdup(name);
    }
    char *target = g_file_read_link("/etc/localtime", NULL);
    if (target) {
        char *zone = zone_of_path(target);
        g_free(target);
        if (zone)
            return zone;
    }
    char *contents = NULL;
    if (g_file_test("/etc/timezone", G_FILE_TEST_IS_REGULAR) &&
        g_file_get_contents("/etc/timezone", &contents, NULL, NULL)) {
        // Strips the trailing newline; a file holding only whitespace falls through to NULL.
        g_strstrip(contents);
        if (*contents)
            return contents;
        g_free(contents);
    }
    return NULL;
}

char *zone_place_name(const char *zone)
{
    const char *slash = strrchr(zone, '/');
    char *name = g_strdup(slash ? slash + 1 : zone);
    // "America/New_York" becomes "New York".
    g_strdelimit(name, "_", ' ');
    return name;
}

// The zone file of a zone name, read whole; NULL for a name that leaves the database folder, or
// names no regular file of a zone's size.
static GBytes *zone_file(const char *zone)
{
    static const gsize MAX_ZONE_FILE_BYTES = 256 * 1024;
    // Absolute names and any "..", even inside a name, are refused, so the path stays under
    // zone_folder().
    if (!zone || !*zone || zone[0] == '/' || strstr(zone, ".."))
        return NULL;
    char *path = g_build_filename(zone_folder(), zone, NULL);
    char *contents = NULL;
    gsize length = 0;
    GBytes *bytes = NULL;
    if (g_file_test(path, G_FILE_TEST_IS_REGULAR) &&
        g_file_get_contents(path, &contents, &length, NULL)) {
        if (length <= MAX_ZONE_FILE_BYTES)
            bytes = g_bytes_new_take(contents, length);
        else
            g_free(contents);
    }
    g_free(path);
    return bytes;
}

bool zones_keep_same_clock(const char *zone_a, const char *zone_b)
{
    if (!zone_a || !zone_b || !*zone_a || !*zone_b)
        return false;
    if (strcmp(zone_a, zone_b) == 0)
        return true;
    GBytes *a = zone_file(zone_a), *b = zone_file(zone_b);
    // Two names count as one zone only when both files read and their contents match byte for
    // byte; a name whose file is missing, or larger than MAX_ZONE_FILE_BYTES, never matches
    // another name.
    const bool same = a && b && g_bytes_equal(a, b);
    if (a)
        g_bytes_unref(a);
    if (b)
        g_bytes_unref(b);
    return same;
}
