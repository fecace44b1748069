#include "platform/time_zone.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>

namespace
{

struct GFreeDeleter {
    void operator()(void *p) const { g_free(p); }
};
typedef std::unique_ptr<char, GFreeDeleter> GCharPtr;

// Zone name: "<...>" quoted, or three or more letters.
bool skip_zone_name(const char **p)
{
    const char *s = *p;
    if (*s == '<') {
        const char *close = strchr(s, '>');
        if (!close || close - s < 4)
            return false;
        *p = close + 1;
        return true;
    }
    while (isalpha((unsigned char)*s))
        s++;
    if (s - *p < 3)
        return false;
    *p = s;
    return true;
}

bool parse_number(const char **p, int max, int *value)
{
    const char *s = *p;
    if (!isdigit((unsigned char)*s))
        return false;
    long v = 0;
    while (isdigit((unsigned char)*s)) {
        v = v * 10 + (*s++ - '0');
        if (v > max)
            return false;
    }
    *value = (int)v;
    *p = s;
    return true;
}

const int MAX_OFFSET_HOURS = 24;
const int MAX_TRANSITION_HOURS = 167;

// [+-]hh[:mm[:ss]] in seconds; hours up to 167 as the extended TZif rules allow, and counted as
// at most max_hours (the C library takes an offset of more than 24 hours as 24).
bool parse_clock(const char **p, int max_hours, int *seconds)
{
    const char *s = *p;
    int sign = 1;
    if (*s == '+' || *s == '-')
        sign = *s++ == '-' ? -1 : 1;
    int h = 0, m = 0, sec = 0;
    if (!parse_number(&s, 167, &h))
        return false;
    if (h > max_hours)
        h = max_hours;
    if (*s == ':') {
        s++;
        if (!parse_number(&s, 59, &m))
            return false;
        if (*s == ':') {
            s++;
            if (!parse_number(&s, 59, &sec))
                return false;
        }
    }
    *seconds = sign * (h * 3600 + m * 60 + sec);
    *p = s;
    return true;
}

// One transition: "Mm.w.d[/time]", or the day-of-year forms "Jn" and "n" (kept as absent).
bool parse_transition(const char **p, ZoneTransitionDate *date)
{
    const char *s = *p;
    *date = ZoneTransitionDate{};
    int clock_s = 2 * 3600;
    if (*s == 'M') {
        s++;
        if (!parse_number(&s, 12, &date->month) || date->month < 1 || *s++ != '.' ||
            !parse_number(&s, 5, &date->week) || date->week < 1 || *s++ != '.' ||
            !parse_number(&s, 6, &date->day_of_week))
            return false;
    } else {
        int day = 0;
        if (*s == 'J')
            s++;
        if (!parse_number(&s, 365, &day))
            return false;
    }
    if (*s == '/') {
        s++;
        if (!parse_clock(&s, MAX_TRANSITION_HOURS, &clock_s))
            return false;
    }
    if (date->week != 0) {
        date->hour = clock_s / 3600;
        date->minute = clock_s % 3600 / 60;
    }
    *p = s;
    return true;
}

// Zone files are a few kilobytes; anything far larger is not one.
const off_t MAX_ZONE_FILE_BYTES = 1024 * 1024;

// The whole of path when it is a regular file of a zone file's size; a device, FIFO or folder
// is opened without waiting and never read.
GCharPtr read_small_regular_file(const char *path, gsize *length)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_ZONE_FILE_BYTES) {
        close(fd);
        return nullptr;
    }
    GString *text = g_string_sized_new((gsize)st.st_size + 1);
    char buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || text->len + (gsize)n > (gsize)MAX_ZONE_FILE_BYTES) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        g_string_append_len(text, buffer, n);
    }
    close(fd);
    *length = text->len;
    char *contents = g_string_free(text, !ok);
    return GCharPtr(contents);
}

// The rule is the last line of a TZif file of version 2 or later: "\n<rule>\n" at its end.
GCharPtr read_zone_file_footer(const char *path)
{
    gsize length = 0;
    GCharPtr holder = read_small_regular_file(path, &length);
    if (!holder)
        return nullptr;
    const char *contents = holder.get();
    if (length < 6 || memcmp(contents, "TZif", 4) != 0 || contents[4] < '2' ||
        contents[length - 1] != '\n')
        return nullptr;
    const char *end = contents + length - 1;
    const char *start = end;
    while (start > contents && start[-1] != '\n')
        start--;
    if (start == contents || start == end)
        return nullptr;
    return GCharPtr(g_strndup(start, end - start));
}

} // namespace

bool time_zone_rule_parse(const char *text, TimeZoneRule *rule)
{
    *rule = TimeZoneRule{};
    const char *s = text;
    int standard_s = 0;
    if (!skip_zone_name(&s) || !parse_clock(&s, MAX_OFFSET_HOURS, &standard_s))
        return false;
    rule->bias_min = standard_s / 60; // POSIX offsets count west of Greenwich, as Bias does
    if (*s == '\0')
        return true;
    if (!skip_zone_name(&s))
        return false;
    int daylight_s = standard_s - 3600;
    if (*s != ',' && *s != '\0' && !parse_clock(&s, MAX_OFFSET_HOURS, &daylight_s))
        return false;
    rule->daylight_bias_min = (daylight_s - standard_s) / 60;
    if (*s == '\0') {
        // The run-time library's dates for a rule that names summer time but not its dates.
        rule->daylight_date = ZoneTransitionDate{3, 2, 0, 2, 0};
        rule->standard_date = ZoneTransitionDate{11, 1, 0, 2, 0};
        return true;
    }
    if (*s++ != ',' || !parse_transition(&s, &rule->daylight_date) || *s++ != ',' ||
        !parse_transition(&s, &rule->standard_date) || *s != '\0')
        return false;
    return true;
}

bool time_zone_rule_read(TimeZoneRule *rule)
{
    const char *tz = g_getenv("TZ");
    if (!tz || !*tz) {
        GCharPtr footer = read_zone_file_footer("/etc/localtime");
        return footer && time_zone_rule_parse(footer.get(), rule);
    }
    const bool file_only = tz[0] == ':';
    const char *name = file_only ? tz + 1 : tz;
    GCharPtr path;
    if (g_path_is_absolute(name)) {
        path.reset(g_strdup(name));
    } else {
        const char *dir = g_getenv("TZDIR");
        path.reset(g_build_filename(dir && *dir ? dir : "/usr/share/zoneinfo", name, NULL));
    }
    if (GCharPtr footer = read_zone_file_footer(path.get()))
        return time_zone_rule_parse(footer.get(), rule);
    return !file_only && time_zone_rule_parse(tz, rule);
}

namespace
{

// The file the C library takes for the zone setting tz (NULL: unset): a colon is dropped, a
// relative name is looked up under $TZDIR or the system's zone folder.
GCharPtr zone_path_of(const char *tz)
{
    if (!tz)
        return GCharPtr(g_strdup("/etc/localtime"));
    const char *name = tz[0] == ':' ? tz + 1 : tz;
    if (!*name)
        return nullptr;
    if (g_path_is_absolute(name))
        return GCharPtr(g_strdup(name));
    const char *dir = g_getenv("TZDIR");
    return GCharPtr(g_build_filename(dir && *dir ? dir : "/usr/share/zoneinfo", name, NULL));
}

// The zone setting that the C library last read, to notice a change of $TZ.
char *read_tz = nullptr;
bool zone_read = false;

} // namespace

bool time_zone_make_safe(void)
{
    const char *tz = g_getenv("TZ");
    if (tz && !*tz)
        return true;
    GCharPtr path = zone_path_of(tz);
    struct stat st;
    // A missing file is no risk: the C library then reads TZ as a rule.
    if (!path || stat(path.get(), &st) != 0 ||
        (S_ISREG(st.st_mode) && st.st_size <= MAX_ZONE_FILE_BYTES))
        return true;
    // The log stamps its messages with the local time: the zone must be safe before it speaks.
    g_setenv("TZ", "UTC0", TRUE);
    if (S_ISREG(st.st_mode))
        g_message("The time zone %s is larger than any zone file; times are shown in Universal "
                  "Time.",
                  path.get());
    else
        g_message("The time zone %s is not a regular file; times are shown in Universal Time.",
                  path.get());
    return false;
}

long zone_utc_offset_seconds(int64_t unix_seconds)
{
    const char *tz = g_getenv("TZ");
    if (!zone_read || (tz == nullptr) != (read_tz == nullptr) || (tz && strcmp(tz, read_tz) != 0)) {
        time_zone_make_safe();
        g_free(read_tz);
        read_tz = g_strdup(g_getenv("TZ"));
        tzset();
        zone_read = true;
    }
    const time_t t = (time_t)unix_seconds;
    struct tm local;
    // localtime_r keeps the zone it has read until tzset is called again.
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}
