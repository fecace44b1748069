/*
 * Tests the locale-dependent date texts made from an Instant, a count of days from JD 2451545.0.
 * Covered are the long form without seconds or time zone, a Russian form with genitive month
 * names, the short date, the genitive names alone, and strip_seconds_marker, which edits a buffer
 * in place. Each locale case sets its locale through ScopedLocale for that case only and stops the
 * test if the locale can't be set. take() turns each returned GLib string into std::string and
 * frees it.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <locale.h>
#include <string>

#include "app/ui/date_formats.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// Instants from Julian Dates (Meeus, Astronomical Algorithms, ch. 7): 2009-02-20 12:00 is
// JD 2454883.0, and the instant counts days from JD 2451545.0.
const Instant FEB_20_2009_NOON = 2454883.0 - 2451545.0;     // 3338.0
// Julian Dates start at noon, so a .5 fraction is midnight; the weekday notes are what the
// formatted texts must show.
const Instant MAR_05_2009_MIDNIGHT = 2454895.5 - 2451545.0; // Thursday
const Instant JAN_01_1900_MIDNIGHT = 2415020.5 - 2451545.0; // Monday
const Instant DEC_31_2200_MIDNIGHT = 2524957.5 - 2451545.0; // Wednesday

Instant at(Instant midnight, int hour, int minute, int second = 0)
{
    return midnight + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// NULL becomes "(null)", which GenitiveMonthNames tells apart from the "null" text given for a bad
// month.
std::string take(char *text)
{
    std::string s = text ? text : "(null)";
    g_free(text);
    return s;
}

TEST(DateFormats, StripSecondsMarkerRemovesOnlyTheFirstOccurrence)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"Thu 05 Mar 2009 02:05:51 PM", "Thu 05 Mar 2009 02:05 PM"},
        {"14:51:51", "14:51"}, // minute 51: the first hit is the minute, the text reads the same
        {":51", ""},
        {"ab:51", "ab"},
        {"x:51y:51", "xy:51"},
        {"14:05", "14:05"},
        {":5", ":5"},
        {"", ""},
    };
    // A writable copy is needed because the function changes the buffer in place and must return
    // that same pointer; the cases show that only the first ":51" goes, while ":05" and ":5" stay.
    for (const Case &c : cases) {
        char buffer[64];
        g_strlcpy(buffer, c.in, sizeof buffer);
        EXPECT_EQ(strip_seconds_marker(buffer), buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(DateFormats, LongFormDropsSecondsAndTimeZone)
{
    struct Case {
        const char *locale;
        Instant t;
        const char *expected;
    } cases[] = {
        {"en_US.UTF-8", at(MAR_05_2009_MIDNIGHT, 14, 5), "Thu 05 Mar 2009 02:05 PM"},
        {"en_US.UTF-8", at(MAR_05_2009_MIDNIGHT, 14, 51, 20), "Thu 05 Mar 2009 02:51 PM"},
        {"en_US.UTF-8", at(MAR_05_2009_MIDNIGHT, 0, 0), "Thu 05 Mar 2009 12:00 AM"},
        {"ru_RU.UTF-8", at(MAR_05_2009_MIDNIGHT, 14, 5), "Чт 05 мар 2009 14:05"},
        {"ru_RU.UTF-8", at(MAR_05_2009_MIDNIGHT, 23, 51), "Чт 05 мар 2009 23:51"},
        {"C", at(MAR_05_2009_MIDNIGHT, 9, 7), "Thu Mar  5 09:07 2009"},
        {"C", JAN_01_1900_MIDNIGHT, "Mon Jan  1 00:00 1900"},
        {"C", DEC_31_2200_MIDNIGHT, "Wed Dec 31 00:00 2200"},
    };
    // Minutes 05 and 51 must stay while seconds 20 go, and the C locale keeps its own field order
    // without the seconds.
    for (const Case &c : cases) {
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale;
        EXPECT_EQ(take(format_datetime_long(c.t)), c.expected) << c.locale;
    }
}

TEST(DateFormats, RussianFormUsesTheGenitiveAndTheLocaleWeekday)
{
    struct Case {
        const char *locale;
        Instant t;
        const char *expected;
    } cases[] = {
        {"ru_RU.UTF-8", at(MAR_05_2009_MIDNIGHT, 14, 5, 40), "05 марта 2009  14:05, Чт."},
        {"ru_RU.UTF-8", FEB_20_2009_NOON, "20 февраля 2009  12:00, Пт."},
        {"ru_RU.UTF-8", JAN_01_1900_MIDNIGHT, "01 января 1900  00:00, Пн."},
        {"en_US.UTF-8", DEC_31_2200_MIDNIGHT, "31 декабря 2200  00:00, Wed."},
    };
    // The month is Russian genitive in every locale, even en_US, while the weekday follows the
    // locale; two spaces separate year and time.
    for (const Case &c : cases) {
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale;
        EXPECT_EQ(take(format_datetime_ru(c.t)), c.expected) << c.locale;
    }
}

TEST(DateFormats, ShortDateOfTheReleaseDay)
{
    struct Case {
        const char *locale;
        const char *expected;
    } cases[] = {
        {"en_US.UTF-8", "02/20/2009"},
        {"ru_RU.UTF-8", "20.02.2009"},
        {"C", "02/20/09"},
    };
    // The C locale writes a two-digit year.
    for (const Case &c : cases) {
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale;
        EXPECT_EQ(take(format_date_short(FEB_20_2009_NOON)), c.expected) << c.locale;
    }
}

TEST(DateFormats, GenitiveMonthNames)
{
    ScopedLocale locale("ru_RU.UTF-8");
    ASSERT_TRUE(locale.ok());
    const char *expected[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                              "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(take(month_genitive_ru(i)), expected[i]) << i;
    // Indexes outside 0..11 give the text "null" rather than NULL.
    for (int bad : {-1, 12, 100})
        EXPECT_EQ(take(month_genitive_ru(bad)), "null") << bad;
}

} // namespace
