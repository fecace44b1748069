#include "platform/time_zone.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct GFreeDeleter {
    void operator()(void *p) const { g_free(p); }
};
typedef std::unique_ptr<char, GFreeDeleter> GCharPtr;

const int64_t SECONDS_PER_DAY = 86400;

// ---- Civil dates of the proleptic Gregorian calendar, as zone rules count them ----

// Days since 1970-01-01 of a date (H. Hinnant, "chrono-Compatible Low-Level Date Algorithms",
// days_from_civil).
int64_t days_from_civil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The year of a day counted from 1970-01-01 (the same paper, civil_from_days).
int64_t year_of_days(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Years far outside any calendar the program shows are held here, so that the arithmetic on
// them stays within 64 bits.
const int64_t FARTHEST_YEAR = 1000000;

int64_t year_of_seconds(int64_t seconds)
{
    const int64_t year = year_of_days(floor_div(seconds, SECONDS_PER_DAY));
    return std::max(-FARTHEST_YEAR, std::min(FARTHEST_YEAR, year));
}

bool leap_year(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int64_t y, int m)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : DAYS[m - 1];
}

// ---- POSIX TZ rules: "EET-2EEST,M3.5.0/3,M10.5.0/4", "<+03>-3", "XST-2XDT,J60/2,300" ----

// The day of a change of the clock in its year and the time of day it happens.
struct RuleDate {
    char form;      // 'M' week-day of a month, 'J' day 1..365 without 29 February, 'n' day 0..365
    int month;      // 'M': 1..12
    int week;       // 'M': 1..5, 5 the last
    int weekday;    // 'M': 0 Sunday .. 6 Saturday
    int day;        // 'J': 1..365, 'n': 0..365
    int32_t time_s; // local clock time of the change on that day, may be negative or past 24:00
};

struct PosixRule {
    int32_t standard_s; // standard time minus Universal Time (east positive)
    int32_t summer_s;   // the same in summer time
    bool has_summer;
    RuleDate start; // into summer time, on the standard clock
    RuleDate end;   // back to standard time, on the summer clock
};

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
bool parse_clock(const char **p, int max_hours, int32_t *seconds)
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

// One change: "Mm.w.d", "Jn" or "n", then "/time" (02:00 when left out).
bool parse_rule_date(const char **p, RuleDate *date)
{
    const char *s = *p;
    *date = RuleDate{};
    date->time_s = 2 * 3600;
    if (*s == 'M') {
        s++;
        date->form = 'M';
        if (!parse_number(&s, 12, &date->month) || date->month < 1 || *s++ != '.' ||
            !parse_number(&s, 5, &date->week) || date->week < 1 || *s++ != '.' ||
            !parse_number(&s, 6, &date->weekday))
            return false;
    } else if (*s == 'J') {
        s++;
        date->form = 'J';
        if (!parse_number(&s, 365, &date->day) || date->day < 1)
            return false;
    } else {
        date->form = 'n';
        if (!parse_number(&s, 365, &date->day))
            return false;
    }
    if (*s == '/') {
        s++;
        if (!parse_clock(&s, MAX_TRANSITION_HOURS, &date->time_s))
            return false;
    }
    *p = s;
    return true;
}

bool parse_posix_rule(const char *text, PosixRule *rule)
{
    *rule = PosixRule{};
    const char *s = text;
    int32_t west_s = 0;
    if (!skip_zone_name(&s) || !parse_clock(&s, MAX_OFFSET_HOURS, &west_s))
        return false;
    rule->standard_s = -west_s; // POSIX counts offsets west of Greenwich
    rule->summer_s = rule->standard_s;
    if (*s == '\0')
        return true;
    if (!skip_zone_name(&s))
        return false;
    rule->has_summer = true;
    rule->summer_s = rule->standard_s + 3600;
    if (*s != ',' && *s != '\0') {
        if (!parse_clock(&s, MAX_OFFSET_HOURS, &west_s))
            return false;
        rule->summer_s = -west_s;
    }
    if (*s == '\0') {
        // The run-time library's dates for a rule that names summer time but not its dates.
        rule->start = RuleDate{'M', 3, 2, 0, 0, 2 * 3600};
        rule->end = RuleDate{'M', 11, 1, 0, 0, 2 * 3600};
        return true;
    }
    return *s++ == ',' && parse_rule_date(&s, &rule->start) && *s++ == ',' &&
           parse_rule_date(&s, &rule->end) && *s == '\0';
}

// The local clock reading of a change in year y, in seconds from 1970-01-01 00:00 on the clock.
int64_t rule_date_clock(const RuleDate &date, int64_t y)
{
    int64_t day;
    if (date.form == 'M') {
        const int64_t first = days_from_civil(y, date.month, 1);
        const int first_weekday = (int)((first % 7 + 11) % 7); // 1970-01-01 was a Thursday (4)
        int d = 1 + (date.weekday - first_weekday + 7) % 7 + 7 * (date.week - 1);
        while (d > days_in_month(y, date.month))
            d -= 7;
        day = first + d - 1;
    } else if (date.form == 'J') {
        day = days_from_civil(y, 1, 1) + date.day - 1 + (leap_year(y) && date.day >= 60);
    } else {
        day = days_from_civil(y, 1, 1) + date.day;
    }
    return day * SECONDS_PER_DAY + date.time_s;
}

// ---- A zone: its offsets between changes ----

struct ZoneChange {
    int64_t at;     // seconds since 1970 UT
    int32_t offset; // local time minus UT from at on, in seconds
};

// Changes of a closing rule are listed ahead for these years; beyond them they are worked out
// for the years around each instant asked about.
const int64_t RULE_LISTED_FIRST_YEAR = 1800;
const int64_t RULE_LISTED_LAST_YEAR = 2400;

struct Zone {
    std::vector<ZoneChange> changes; // earliest first, each a real change of offset
    int32_t offset_before;           // before the first change
    bool has_rule;
    PosixRule rule;       // after the last listed change, or always when none is
    int64_t listed_from;  // changes answers every instant in [listed_from,
    int64_t listed_until; // listed_until); the rule's own years answer the others
};

// Drops changes to the offset already in force, and of several at one instant keeps the last.
void tidy_changes(std::vector<ZoneChange> *changes, int32_t offset_before)
{
    std::vector<ZoneChange> kept;
    kept.reserve(changes->size());
    for (size_t i = 0; i < changes->size(); i++) {
        const ZoneChange &c = (*changes)[i];
        if (i + 1 < changes->size() && (*changes)[i + 1].at == c.at)
            continue;
        const int32_t current = kept.empty() ? offset_before : kept.back().offset;
        if (c.offset != current)
            kept.push_back(c);
    }
    changes->swap(kept);
}

// Appends the rule's changes of years first..last in time order (a change into summer time is
// given on the standard clock, one back on the summer clock).
void append_rule_changes(const PosixRule &rule, int64_t first, int64_t last,
                         std::vector<ZoneChange> *out)
{
    if (!rule.has_summer)
        return;
    const size_t from = out->size();
    for (int64_t y = first; y <= last; y++) {
        const int64_t start = rule_date_clock(rule.start, y) - rule.standard_s;
        const int64_t end = rule_date_clock(rule.end, y) - rule.summer_s;
        out->push_back({start, rule.summer_s});
        out->push_back({end, rule.standard_s});
    }
    std::stable_sort(out->begin() + from, out->end(),
                     [](const ZoneChange &a, const ZoneChange &b) { return a.at < b.at; });
}

// The offset the rule gives before its changes of year first, which alternate.
int32_t rule_offset_before(const PosixRule &rule, const std::vector<ZoneChange> &changes)
{
    if (!rule.has_summer || changes.empty())
        return rule.standard_s;
    return changes.front().offset == rule.summer_s ? rule.standard_s : rule.summer_s;
}

int64_t year_start_seconds(int64_t y)
{
    return days_from_civil(y, 1, 1) * SECONDS_PER_DAY;
}

void init_rule_zone(Zone *zone, const PosixRule &rule)
{
    zone->has_rule = true;
    zone->rule = rule;
    if (!rule.has_summer) {
        zone->offset_before = rule.standard_s;
        zone->listed_from = INT64_MIN;
        zone->listed_until = INT64_MAX;
        return;
    }
    append_rule_changes(rule, RULE_LISTED_FIRST_YEAR, RULE_LISTED_LAST_YEAR, &zone->changes);
    zone->offset_before = rule_offset_before(rule, zone->changes);
    tidy_changes(&zone->changes, zone->offset_before);
    // A change of one year may fall up to a week into the next or the one before.
    zone->listed_from = year_start_seconds(RULE_LISTED_FIRST_YEAR + 1);
    zone->listed_until = year_start_seconds(RULE_LISTED_LAST_YEAR);
}

// ---- Zone files (RFC 8536) ----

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

// Reads big-endian fields from a byte range, failing once it would read past the end.
struct ByteReader {
    const unsigned char *p;
    size_t left;

    bool skip(size_t n)
    {
        if (n > left)
            return false;
        p += n;
        left -= n;
        return true;
    }
    bool read_u32(uint32_t *v)
    {
        if (left < 4)
            return false;
        *v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        return skip(4);
    }
    bool read_i64(int64_t *v)
    {
        uint32_t high, low;
        if (!read_u32(&high) || !read_u32(&low))
            return false;
        *v = (int64_t)((uint64_t)high << 32 | low);
        return true;
    }
};

struct TzifHeader {
    char version; // '\0' for version 1, else '2', '3', ...
    uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

bool read_tzif_header(ByteReader *in, TzifHeader *h)
{
    if (in->left < 20 || memcmp(in->p, "TZif", 4) != 0)
        return false;
    h->version = (char)in->p[4];
    return in->skip(20) && in->read_u32(&h->isutcnt) && in->read_u32(&h->isstdcnt) &&
           in->read_u32(&h->leapcnt) && in->read_u32(&h->timecnt) && in->read_u32(&h->typecnt) &&
           in->read_u32(&h->charcnt);
}

// Offsets beyond these are no local time (RFC 8536, section 3.2).
const int32_t LEAST_OFFSET_S = -89999;
const int32_t MOST_OFFSET_S = 93599;

// Steps over the data block after a header; time_bytes 4 for version 1, 8 for the later ones.
bool skip_tzif_block(ByteReader *in, const TzifHeader &h, int time_bytes)
{
    // Each count is below 2^32, so the sum stays far within 64 bits.
    const uint64_t bytes = (uint64_t)h.timecnt * (time_bytes + 1) + (uint64_t)h.typecnt * 6 +
                           h.charcnt + (uint64_t)h.leapcnt * (time_bytes + 4) + h.isstdcnt +
                           h.isutcnt;
    return bytes <= in->left && in->skip((size_t)bytes);
}

// The data block after a header; time_bytes 4 for version 1, 8 for the later ones.
bool read_tzif_block(ByteReader *in, const TzifHeader &h, int time_bytes, Zone *zone)
{
    if (h.typecnt == 0 || h.typecnt > 256 || h.timecnt > in->left / (size_t)(time_bytes + 1))
        return false;
    std::vector<int64_t> times(h.timecnt);
    for (uint32_t i = 0; i < h.timecnt; i++) {
        if (time_bytes == 8) {
            if (!in->read_i64(&times[i]))
                return false;
        } else {
            uint32_t v;
            if (!in->read_u32(&v))
                return false;
            times[i] = (int32_t)v;
        }
        if (i > 0 && times[i] <= times[i - 1])
            return false;
    }
    const unsigned char *indexes = in->p;
    if (!in->skip(h.timecnt))
        return false;
    std::vector<int32_t> offsets(h.typecnt);
    int first_standard = -1;
    for (uint32_t i = 0; i < h.typecnt; i++) {
        uint32_t utoff;
        if (!in->read_u32(&utoff) || in->left < 2)
            return false;
        offsets[i] = (int32_t)utoff;
        if (offsets[i] < LEAST_OFFSET_S || offsets[i] > MOST_OFFSET_S)
            return false;
        if (in->p[0] == 0 && first_standard < 0)
            first_standard = (int)i;
        in->skip(2);
    }
    const size_t leap_bytes = (size_t)time_bytes + 4;
    if (h.leapcnt > in->left / leap_bytes || !in->skip(h.charcnt) ||
        !in->skip(h.leapcnt * leap_bytes) || !in->skip(h.isstdcnt) || !in->skip(h.isutcnt))
        return false;
    zone->changes.clear();
    for (uint32_t i = 0; i < h.timecnt; i++) {
        if (indexes[i] >= h.typecnt)
            return false;
        zone->changes.push_back({times[i], offsets[indexes[i]]});
    }
    // Before the first change: the first standard-time type, as the C library takes it.
    zone->offset_before = offsets[first_standard >= 0 ? first_standard : 0];
    return true;
}

// The rule on the file's last line, "\n<rule>\n", empty when it has none.
std::string read_tzif_footer(ByteReader *in)
{
    if (in->left < 2 || in->p[0] != '\n')
        return std::string();
    const char *start = (const char *)in->p + 1;
    const void *end = memchr(start, '\n', in->left - 1);
    return end ? std::string(start, (const char *)end - start) : std::string();
}

bool read_zone_file(const char *path, Zone *zone)
{
    gsize length = 0;
    GCharPtr contents = read_small_regular_file(path, &length);
    if (!contents)
        return false;
    ByteReader in = {(const unsigned char *)contents.get(), length};
    TzifHeader h;
    if (!read_tzif_header(&in, &h))
        return false;
    std::string footer;
    if (h.version == '\0') {
        if (!read_tzif_block(&in, h, 4, zone))
            return false;
    } else {
        // The version-1 block holds 32-bit times only; the one after the second header holds all.
        if (!skip_tzif_block(&in, h, 4) || !read_tzif_header(&in, &h) ||
            !read_tzif_block(&in, h, 8, zone))
            return false;
        footer = read_tzif_footer(&in);
    }
    zone->has_rule = !footer.empty() && parse_posix_rule(footer.c_str(), &zone->rule);
    if (zone->has_rule && zone->changes.empty()) {
        // Without listed changes the rule holds at every instant.
        const PosixRule rule = zone->rule;
        *zone = Zone{};
        init_rule_zone(zone, rule);
        return true;
    }
    zone->listed_from = INT64_MIN;
    zone->listed_until = INT64_MAX;
    if (zone->has_rule) {
        // The rule holds from the last listed change on: its offset at that change and its
        // changes after it, listed ahead up to a far year.
        const int64_t last_at = zone->changes.back().at;
        const int64_t last_year = year_of_seconds(last_at);
        const int64_t ahead_until = std::max(last_year, RULE_LISTED_LAST_YEAR);
        std::vector<ZoneChange> ahead;
        append_rule_changes(zone->rule, last_year - 1, ahead_until, &ahead);
        int32_t at_last = rule_offset_before(zone->rule, ahead);
        const size_t listed = zone->changes.size();
        for (const ZoneChange &c : ahead) {
            if (c.at > last_at)
                zone->changes.push_back(c);
            else
                at_last = c.offset;
        }
        zone->changes[listed - 1].offset = at_last;
        if (zone->rule.has_summer)
            zone->listed_until = year_start_seconds(ahead_until);
    }
    tidy_changes(&zone->changes, zone->offset_before);
    return true;
}

// ---- The zone of the process ----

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

// The zone of a setting as the C library reads it: the zone file, else the setting as a rule
// (after a colon too), else Universal Time.
Zone load_zone(const char *tz)
{
    Zone zone = {};
    GCharPtr path = zone_path_of(tz);
    if (path && read_zone_file(path.get(), &zone))
        return zone;
    zone = Zone{};
    PosixRule rule;
    const char *text = tz && tz[0] == ':' ? tz + 1 : tz;
    if (text && *text && parse_posix_rule(text, &rule)) {
        init_rule_zone(&zone, rule);
        return zone;
    }
    zone.listed_from = INT64_MIN;
    zone.listed_until = INT64_MAX;
    return zone;
}

// Zones already read, by the settings of TZ and TZDIR that chose them.
std::map<std::string, Zone> zones;
const Zone *current_zone_ptr = nullptr;
std::string current_tz, current_tzdir;
bool current_tz_set = false, current_tzdir_set = false;

bool setting_unchanged(const char *value, bool was_set, const std::string &was)
{
    return value ? was_set && was == value : !was_set;
}

const Zone &current_zone()
{
    const char *tz = g_getenv("TZ");
    const char *tzdir = g_getenv("TZDIR");
    if (current_zone_ptr && setting_unchanged(tz, current_tz_set, current_tz) &&
        setting_unchanged(tzdir, current_tzdir_set, current_tzdir))
        return *current_zone_ptr;
    time_zone_make_safe();
    tzset(); // the C library's readers of the zone follow the same setting
    tz = g_getenv("TZ");
    current_tz_set = tz != nullptr;
    current_tz = tz ? tz : "";
    current_tzdir_set = tzdir != nullptr;
    current_tzdir = tzdir ? tzdir : "";
    const std::string key = (tz ? "=" + current_tz : std::string("-")) + '\n' + current_tzdir;
    auto found = zones.find(key);
    if (found == zones.end())
        found = zones.emplace(key, load_zone(tz)).first;
    current_zone_ptr = &found->second;
    return *current_zone_ptr;
}

// The changes around instant t: the zone's own list where it answers for t, else the rule's
// changes of the years about t.
struct ChangeSpan {
    const ZoneChange *changes;
    size_t count;
    int32_t offset_before;
    std::vector<ZoneChange> worked_out;
};

void span_around(const Zone &zone, int64_t t, ChangeSpan *span)
{
    if (t >= zone.listed_from && t < zone.listed_until) {
        span->changes = zone.changes.data();
        span->count = zone.changes.size();
        span->offset_before = zone.offset_before;
        return;
    }
    const int64_t y = year_of_seconds(t);
    span->worked_out.clear();
    append_rule_changes(zone.rule, y - 2, y + 2, &span->worked_out);
    span->offset_before = rule_offset_before(zone.rule, span->worked_out);
    tidy_changes(&span->worked_out, span->offset_before);
    span->changes = span->worked_out.data();
    span->count = span->worked_out.size();
}

// Index of the last change at or before t, -1 when none.
long change_index(const ChangeSpan &span, int64_t t)
{
    const ZoneChange *end = span.changes + span.count;
    const ZoneChange *after = std::upper_bound(
        span.changes, end, t, [](int64_t v, const ZoneChange &c) { return v < c.at; });
    return (long)(after - span.changes) - 1;
}

int32_t offset_in(const ChangeSpan &span, long index)
{
    return index < 0 ? span.offset_before : span.changes[index].offset;
}

// No offset reaches further than this from Universal Time.
const int64_t OFFSET_REACH_S = 26 * 3600;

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
    ChangeSpan span;
    span_around(current_zone(), unix_seconds, &span);
    return offset_in(span, change_index(span, unix_seconds));
}

int64_t zone_first_instant_at_clock(int64_t clock_seconds)
{
    // Within each stretch of one offset the clock runs with the instant: the first stretch, in
    // time order, in which the clock reaches the reading holds the answer.
    const int64_t from = clock_seconds - OFFSET_REACH_S;
    ChangeSpan span;
    span_around(current_zone(), from, &span);
    for (long i = change_index(span, from);; i++) {
        const int64_t begin = i < 0 ? from : std::max(from, span.changes[i].at);
        const int64_t end = i + 1 < (long)span.count ? span.changes[i + 1].at : INT64_MAX;
        const int64_t candidate = std::max(begin, clock_seconds - offset_in(span, i));
        if (candidate < end)
            return candidate;
    }
}

int64_t zone_next_change(int64_t unix_seconds)
{
    ChangeSpan span;
    span_around(current_zone(), unix_seconds, &span);
    const long i = change_index(span, unix_seconds);
    return i + 1 < (long)span.count ? span.changes[i + 1].at : INT64_MAX;
}
