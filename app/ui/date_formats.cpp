#include "app/ui/date_formats.h"

#include <glib.h>
#include <libintl.h>
#include <langinfo.h>
#include <math.h>
#include <string.h>
#include <time.h>

// Placed in the seconds field before long formatting so that the seconds can be cut out of
// whatever pattern the locale uses.
static const int SECONDS_MARKER = 51;
static const size_t FORMAT_BUFFER_BYTES = 256;
static const size_t PIECE_MAX_CHARS = 60;

static const char *const MONTH_GENITIVE_RU[12] = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря",
};

// Weekday of a local civil instant, 0 = Sunday: the civil day 2000-01-02 starts at t = 0.5.
static int weekday_of(Instant t)
{
    int wd = (int)fmod(floor(t - 0.5), 7.0);
    return wd < 0 ? wd + 7 : wd;
}

static struct tm broken_down_time(Instant t)
{
    DateTimeRecord dt;
    instant_to_datetime(t, &dt);
    struct tm tm_value;
    memset(&tm_value, 0, sizeof tm_value);
    tm_value.tm_year = (int)dt.year - 1900;
    tm_value.tm_mon = (int)dt.month - 1;
    tm_value.tm_mday = (int)dt.day;
    tm_value.tm_hour = (int)dt.hour;
    tm_value.tm_min = (int)dt.minute;
    tm_value.tm_sec = (int)dt.second;
    tm_value.tm_wday = weekday_of(t);
    tm_value.tm_yday = 0;
    tm_value.tm_isdst = 0;
    return tm_value;
}

// A text from the C library's time formatting, in the locale's encoding, as UTF-8. A text the
// locale's converter rejects is shown with its invalid bytes replaced.
static char *locale_text_to_utf8(const char *text)
{
    char *utf8 = g_locale_to_utf8(text, -1, NULL, NULL, NULL);
    if (!utf8)
        utf8 = g_utf8_make_valid(text, -1);
    return utf8;
}

// strftime into buffer writing at most max_chars characters; empty when the text is longer.
static void format_time(char *buffer, size_t max_chars, const char *pattern,
                        const struct tm *tm_value)
{
    if (strftime(buffer, max_chars + 1, pattern, tm_value) == 0)
        buffer[0] = '\0';
}

// The locale's long date-and-time pattern without its time-zone field: the instants shown
// are local civil times with no zone of their own.
static char *long_datetime_pattern(void)
{
    const char *locale_pattern = nl_langinfo(D_T_FMT);
    GString *pattern = g_string_new(NULL);
    for (const char *p = locale_pattern; *p; p++) {
        if (p[0] != '%' || p[1] == '\0') {
            g_string_append_c(pattern, *p);
            continue;
        }
        if (p[1] == 'Z' || p[1] == 'z') {
            // Drop the field with the blank that separates it from its neighbour.
            if (pattern->len > 0 && pattern->str[pattern->len - 1] == ' ')
                g_string_truncate(pattern, pattern->len - 1);
            else if (p[2] == ' ')
                p++;
        } else {
            g_string_append_len(pattern, p, 2);
        }
        p++;
    }
    return g_string_free(pattern, FALSE);
}

char *strip_seconds_marker(char *text)
{
    size_t len = strlen(text);
    for (size_t i = 0; i + 3 <= len; i++) {
        if (text[i] == ':' && text[i + 1] == '5' && text[i + 2] == '1') {
            memmove(text + i, text + i + 3, len - i - 3 + 1);
            break;
        }
    }
    return text;
}

char *format_datetime_long(Instant t)
{
    struct tm tm_value = broken_down_time(t);
    tm_value.tm_sec = SECONDS_MARKER;
    char *pattern = long_datetime_pattern();
    char buffer[FORMAT_BUFFER_BYTES];
    format_time(buffer, FORMAT_BUFFER_BYTES - 1, pattern, &tm_value);
    g_free(pattern);
    strip_seconds_marker(buffer);
    return locale_text_to_utf8(buffer);
}

char *format_date_short(Instant t)
{
    struct tm tm_value = broken_down_time(t);
    tm_value.tm_hour = 0;
    tm_value.tm_min = 0;
    tm_value.tm_sec = 0;
    char buffer[FORMAT_BUFFER_BYTES];
    format_time(buffer, PIECE_MAX_CHARS, "%x", &tm_value);
    return locale_text_to_utf8(buffer);
}

// Appends one formatted piece, converted to UTF-8, so that the month name (UTF-8 in the
// table) never has to pass through a locale encoding that may not hold Cyrillic.
static void append_time_piece(GString *text, const char *pattern, const struct tm *tm_value)
{
    char buffer[FORMAT_BUFFER_BYTES];
    format_time(buffer, PIECE_MAX_CHARS, pattern, tm_value);
    char *utf8 = locale_text_to_utf8(buffer);
    g_string_append(text, utf8);
    g_free(utf8);
}

char *format_datetime_ru(Instant t)
{
    struct tm tm_value = broken_down_time(t);
    tm_value.tm_sec = 0;
    GString *text = g_string_new(NULL);
    append_time_piece(text, "%d ", &tm_value);
    int month_index = tm_value.tm_mon;
    g_string_append(text,
                    month_index >= 0 && month_index < 12 ? MONTH_GENITIVE_RU[month_index] : "null");
    append_time_piece(text, " %Y ", &tm_value);
    append_time_piece(text, " %H:%M, ", &tm_value);
    append_time_piece(text, "%a.", &tm_value);
    return g_string_free(text, FALSE);
}

char *month_genitive_ru(int month_index)
{
    if (month_index < 0 || month_index >= 12)
        return g_strdup("null");
    const char *charset = NULL;
    if (g_get_charset(&charset))
        return g_strdup(MONTH_GENITIVE_RU[month_index]);
    char *text = g_convert_with_fallback(MONTH_GENITIVE_RU[month_index], -1, charset, "UTF-8", "?",
                                         NULL, NULL, NULL);
    return text ? text : g_strdup("null");
}

enum { MONTH_NAME_MAX_CHARS = 59, WEEKDAY_NAME_MAX_CHARS = 29 };
static const char WEEK_START_KEY[] = "calendar:week_start:0";
static const size_t WEEK_START_PREFIX_CHARS = 20; // "calendar:week_start:"

// strftime's text for format of tm_value, as UTF-8.
static char *locale_text(const char *format, const struct tm *tm_value, size_t max_chars)
{
    char buffer[FORMAT_BUFFER_BYTES];
    if (strftime(buffer, MIN(sizeof buffer, max_chars + 1), format, tm_value) == 0)
        buffer[0] = '\0';
    char *utf8 = g_locale_to_utf8(buffer, -1, NULL, NULL, NULL);
    return utf8 ? utf8 : g_utf8_make_valid(buffer, -1);
}

char *standalone_month_name(int month_index)
{
    struct tm tm_value;
    memset(&tm_value, 0, sizeof tm_value);
    tm_value.tm_mon = month_index;
    tm_value.tm_mday = 1;
    tm_value.tm_year = 100;
    return locale_text("%OB", &tm_value, MONTH_NAME_MAX_CHARS);
}

char *weekday_abbreviation(int weekday)
{
    struct tm tm_value;
    memset(&tm_value, 0, sizeof tm_value);
    tm_value.tm_wday = weekday;
    return locale_text("%a", &tm_value, WEEKDAY_NAME_MAX_CHARS);
}

char *weekday_name(int weekday)
{
    struct tm tm_value;
    memset(&tm_value, 0, sizeof tm_value);
    tm_value.tm_wday = weekday;
    return locale_text("%A", &tm_value, WEEKDAY_NAME_MAX_CHARS);
}

int determine_week_start(void)
{
    // GTK's own catalog says which weekday a locale's calendars begin with.
    textdomain("gtk20");
    char *translated = g_strdup(gettext(WEEK_START_KEY));
    textdomain("gardora");

    const bool well_formed = strncmp(translated, WEEK_START_KEY, WEEK_START_PREFIX_CHARS) == 0 &&
                             translated[WEEK_START_PREFIX_CHARS] >= '0' &&
                             translated[WEEK_START_PREFIX_CHARS] <= '6';
    int week_start = 0;
    if (well_formed)
        week_start = translated[WEEK_START_PREFIX_CHARS] - '0';
    else
        g_log(NULL, G_LOG_LEVEL_WARNING,
              "Whoever translated calendar:week_start:0 did so wrongly.\n");
    g_free(translated);
    return week_start;
}
