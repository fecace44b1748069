// The tooltip's lines about the Moon over the garden: rise, set and lunar day, in both
// languages, checked against published times.
#include <gtest/gtest.h>

#include <glib.h>
#include <libintl.h>
#include <stdlib.h>
#include <string>

#include "app/ui/day_sky_text.h"
#include "tests/moon/time_zone_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace
{

const GeoLocation BERLIN = {52.52, 13.405};

class DaySkyText : public TimeZoneTest
{
  protected:
    void SetUp() override
    {
        TimeZoneTest::SetUp();
        g_unsetenv("LANGUAGE");
        bindtextdomain("gardora", GARDORA_STAGE_DIR "/share/locale");
        bind_textdomain_codeset("gardora", "UTF-8");
        textdomain("gardora");
    }
    static void use_zone(const char *zone)
    {
        g_setenv("TZ", zone, TRUE);
        tzset();
    }
    static std::string lines(const MonthSky *sky, int day)
    {
        char *text = day_sky_lines(sky, day);
        std::string result = text ? text : "<null>";
        g_free(text);
        return result;
    }
};

// Berlin, 22 March 2018: the Moon rose at 08:43 CET and did not set that day (Tagesspiegel,
// 2018-03-21). The new moon of 17 March 2018 fell at 13:12 UT, 14:12 CET (F. Espenak's phase
// table), so lunar day 1 began then; the Moon rose on each of the next days, the 18th beginning
// day 2, and the 22nd's rise began day 6. Tolerance two minutes.
TEST_F(DaySkyText, BerlinDayWithoutMoonsetInBothLanguages)
{
    use_zone("Europe/Berlin");
    MonthSky sky;
    compute_month_sky(3, 2018, &BERLIN, &sky);

    const std::string english = lines(&sky, 22);
    EXPECT_NEAR(minutes_after(english, "Moonrise: "), 8 * 60 + 43, 2) << english;
    EXPECT_NE(english.find("\nMoonset: none\n"), std::string::npos) << english;
    const int lunar_from = minutes_after(english, "Lunar day 6 from ");
    EXPECT_NEAR(lunar_from, 8 * 60 + 43, 2) << english;
    EXPECT_EQ(lunar_from, minutes_after(english, "Moonrise: ")) << english;

    const std::string new_moon_day = lines(&sky, 17);
    EXPECT_NEAR(minutes_after(new_moon_day, "Lunar day 1 from "), 14 * 60 + 12, 2) << new_moon_day;

    ScopedLocale russian("ru_RU.UTF-8");
    ASSERT_TRUE(russian.ok()) << "locale ru_RU.UTF-8 is not generated";
    const std::string text = lines(&sky, 22);
    EXPECT_NEAR(minutes_after(text, "Восход Луны: "), 8 * 60 + 43, 2) << text;
    EXPECT_NE(text.find("\nЗаход Луны: нет\n"), std::string::npos) << text;
    EXPECT_NEAR(minutes_after(text, "6-й лунный день с "), 8 * 60 + 43, 2) << text;
}

// Berlin, 2 June 2018: no moonrise (the same article); the Moon set at 08:02 CEST, and the lunar
// day that began with the rise at 23:39 the evening before runs all day.
TEST_F(DaySkyText, DayWithoutMoonriseKeepsTheLunarDayAllDay)
{
    use_zone("Europe/Berlin");
    MonthSky sky;
    compute_month_sky(6, 2018, &BERLIN, &sky);
    const std::string text = lines(&sky, 2);
    EXPECT_EQ(text.rfind("Moonset: ", 0), 0u) << text;
    EXPECT_NEAR(minutes_after(text, "Moonset: "), 8 * 60 + 2, 2) << text;
    EXPECT_NE(text.find("\nMoonrise: none\n"), std::string::npos) << text;
    const std::string first = lines(&sky, 1);
    const size_t at = first.find("Lunar day ");
    ASSERT_NE(at, std::string::npos) << first;
    const int number = atoi(first.c_str() + at + 10);
    EXPECT_NE(text.find("Lunar day " + std::to_string(number) + " all day"), std::string::npos)
        << first << "\n---\n" << text;
}

// Longyearbyen (78° N), March 2025: the Moon stays up all day about the 9th and down about the
// 22nd; without a location nothing is guessed.
TEST_F(DaySkyText, PolarDaysAndNoLocation)
{
    use_zone("UTC");
    const GeoLocation longyearbyen = {78.22, 15.65};
    MonthSky sky;
    compute_month_sky(3, 2025, &longyearbyen, &sky);
    EXPECT_EQ(lines(&sky, 9).rfind("The Moon stays above the horizon all day\n", 0), 0u)
        << lines(&sky, 9);
    EXPECT_EQ(lines(&sky, 22).rfind("The Moon stays below the horizon all day\n", 0), 0u)
        << lines(&sky, 22);
    EXPECT_EQ(lines(&sky, 32), "<null>");
    // Where to set one: the menu item is named.
    EXPECT_EQ(lines(NULL, 5), "Moonrise, moonset and lunar day: no location is set; choose one "
                              "with “Garden location…” in the calendar's right-click menu");
}

} // namespace
