#include <gtest/gtest.h>
#include <glib.h>
#include <locale.h>

#include <cmath>
#include <string>

#include "app/shell/town_search.h"

namespace
{

// GLib decides at its first translation whether it translates at all in this process: not when
// the program's text domain then has no catalog for the locale in force (C.UTF-8, say). The
// tests switch locales and text domains, and the town database's names come through GLib's
// lookup, so that first translation is made here, before any test sets a text domain.
const bool GLIB_TRANSLATES = [] {
    g_dgettext("geonames", "");
    return true;
}();

// Switches every locale category, and clears LANGUAGE (which outranks the locale in message
// lookups), for the scope.
class LocaleScope
{
  public:
    explicit LocaleScope(const char *name)
    {
        const char *previous = setlocale(LC_ALL, NULL);
        previous_ = previous ? previous : "C";
        const char *language = g_getenv("LANGUAGE");
        had_language_ = language != NULL;
        language_ = language ? language : "";
        g_unsetenv("LANGUAGE");
        ok_ = setlocale(LC_ALL, name) != NULL;
    }
    ~LocaleScope()
    {
        setlocale(LC_ALL, previous_.c_str());
        if (had_language_)
            g_setenv("LANGUAGE", language_.c_str(), TRUE);
    }
    bool ok() const { return ok_; }

  private:
    std::string previous_, language_;
    bool had_language_ = false, ok_ = false;
};

// Coordinates as the towns' Wikipedia articles publish them (degrees, north and east positive),
// independent of the database the search reads.
struct Published {
    const char *locale;
    const char *typed;
    const char *name;    // the name the search shows first, in the locale's language
    const char *country; // its country, in the locale's language
    double lat_deg, lon_deg;
};

const double TOLERANCE_DEG = 0.1;

const Published SEARCHES[] = {
    {"en_US.UTF-8", "Moscow", "Moscow", "Russia", 55.7558, 37.6173},
    {"en_US.UTF-8", "mOSCOW", "Moscow", "Russia", 55.7558, 37.6173},
    {"en_US.UTF-8", "Tver", "Tver'", "Russia", 56.8500, 35.9000},
    {"en_US.UTF-8", "göttingen", "Göttingen", "Germany", 51.5333, 9.9333},
    {"en_US.UTF-8", "Novosib", "Novosibirsk", "Russia", 55.0167, 82.9333},
    {"en_US.UTF-8", "york", "York", "United Kingdom", 53.9583, -1.0803},
    {"en_US.UTF-8", "Saint Petersburg", "Saint Petersburg", "Russia", 59.9375, 30.3086},
    {"ru_RU.UTF-8", "Москва", "Москва", "Россия", 55.7558, 37.6173},
    {"ru_RU.UTF-8", "Твер", "Тверь", "Россия", 56.8500, 35.9000},
    {"ru_RU.UTF-8", "НОВОСИБ", "Новосибирск", "Россия", 55.0167, 82.9333},
    {"ru_RU.UTF-8", "Tver", "Тверь", "Россия", 56.8500, 35.9000},
};

TEST(TownSearch, FindsTownsByEnglishAndLocalNamesAndPrefixesInAnyCase)
{
    for (const Published &c : SEARCHES) {
        LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale;
        GArray *towns = town_search(c.typed, 20);
        ASSERT_GT(towns->len, 0u) << c.typed;
        const Town &first = g_array_index(towns, Town, 0);
        EXPECT_STREQ(first.name, c.name) << c.typed;
        EXPECT_STREQ(first.country, c.country) << c.typed;
        EXPECT_NEAR(first.lat_deg, c.lat_deg, TOLERANCE_DEG) << c.typed;
        EXPECT_NEAR(first.lon_deg, c.lon_deg, TOLERANCE_DEG) << c.typed;
        EXPECT_GT(strlen(first.zone), 0u) << c.typed;
        towns_free(towns);
    }
}

TEST(TownSearch, ListsNameRegionCountryAndZoneMostFittingFirst)
{
    LocaleScope locale("en_US.UTF-8");
    ASSERT_TRUE(locale.ok());
    GArray *towns = town_search("Mosc", 100);
    ASSERT_GE(towns->len, 2u);
    const Town &moscow = g_array_index(towns, Town, 0);
    EXPECT_STREQ(moscow.zone, "Europe/Moscow");
    EXPECT_STREQ(moscow.country_code, "RU");
    // The namesake in Idaho (46°43′56″N 117°0′0″W) is smaller and comes after.
    bool idaho = false;
    for (guint i = 1; i < towns->len; i++) {
        const Town &town = g_array_index(towns, Town, i);
        EXPECT_LE(town.population, moscow.population);
        if (strcmp(town.name, "Moscow") == 0 && strcmp(town.region, "Idaho") == 0) {
            idaho = true;
            EXPECT_NEAR(town.lat_deg, 46.7322, TOLERANCE_DEG);
            EXPECT_NEAR(town.lon_deg, -117.0000, TOLERANCE_DEG);
        }
    }
    EXPECT_TRUE(idaho);
    towns_free(towns);

    towns = town_search("M", 5);
    EXPECT_EQ(towns->len, 5u) << "at most as many as asked for";
    towns_free(towns);
}

TEST(TownSearch, NothingForUnknownOrEmptyText)
{
    LocaleScope locale("en_US.UTF-8");
    for (const char *text : {"Xqzzyv", "", "   ", "\xff\xfe"}) {
        GArray *towns = town_search(text, 20);
        EXPECT_EQ(towns->len, 0u) << text;
        towns_free(towns);
    }
}

// The command line's form: a namesake chosen by its country's name, its start or its code.
TEST(TownSearch, FindChoosesNamesakeByCountry)
{
    const struct {
        const char *locale;
        const char *typed;
        const char *region;
        double lat_deg, lon_deg;
    } cases[] = {
        {"en_US.UTF-8", "Moscow", "Moscow", 55.7558, 37.6173},
        {"en_US.UTF-8", "Moscow, United States", "Idaho", 46.7322, -117.0000},
        {"en_US.UTF-8", "moscow,us", "Idaho", 46.7322, -117.0000},
        {"en_US.UTF-8", "Moscow, Rus", "Moscow", 55.7558, 37.6173},
        {"ru_RU.UTF-8", "Москва, США", "Айдахо", 46.7322, -117.0000},
        {"ru_RU.UTF-8", "Moscow, United States", "Айдахо", 46.7322, -117.0000},
        {"ru_RU.UTF-8", "твер, россия", "Тверская область", 56.8500, 35.9000},
    };
    for (const auto &c : cases) {
        LocaleScope locale(c.locale);
        Town town = {};
        GPtrArray *near = NULL;
        ASSERT_TRUE(town_find(c.typed, &town, &near)) << c.typed;
        EXPECT_STREQ(town.region, c.region) << c.typed;
        EXPECT_NEAR(town.lat_deg, c.lat_deg, TOLERANCE_DEG) << c.typed;
        EXPECT_NEAR(town.lon_deg, c.lon_deg, TOLERANCE_DEG) << c.typed;
        EXPECT_EQ(near->len, 0u);
        town_clear(&town);
        g_ptr_array_unref(near);
    }
}

std::string joined(GPtrArray *names)
{
    std::string text;
    for (guint i = 0; i < names->len; i++)
        text += std::string(i ? "; " : "") + (const char *)g_ptr_array_index(names, i);
    return text;
}

TEST(TownSearch, FindOffersNearNamesForAMisspelledOrMisplacedTown)
{
    LocaleScope locale("en_US.UTF-8");
    const struct {
        const char *typed;
        const char *near; // one of the near names offered
    } cases[] = {
        {"Tverr", "Tver', Russia"},
        {"Novosibirks", "Novosibirsk, Russia"},
        {"Moscow, Peru", "Moscow, Russia"},
        {"Moskow", "Moscow, Russia"},
    };
    for (const auto &c : cases) {
        Town town = {};
        GPtrArray *near = NULL;
        EXPECT_FALSE(town_find(c.typed, &town, &near)) << c.typed;
        EXPECT_NE(joined(near).find(c.near), std::string::npos) << c.typed << ": " << joined(near);
        EXPECT_LE(near->len, 5u);
        g_ptr_array_unref(near);
    }
    GPtrArray *near = NULL;
    Town town = {};
    EXPECT_FALSE(town_find("Qqqqqqqqqqqqqqq", &town, &near));
    EXPECT_EQ(near->len, 0u) << joined(near);
    g_ptr_array_unref(near);
}

TEST(TownSearch, AsyncSearchAnswersInTheCallersMainContextAndCanBeCancelled)
{
    LocaleScope locale("en_US.UTF-8");
    struct Answer {
        bool done = false;
        GArray *towns = NULL;
        GError *error = NULL;
    } answers[2];
    GCancellable *cancelled = g_cancellable_new();
    auto finish = [](GObject *, GAsyncResult *result, gpointer data) {
        Answer *answer = (Answer *)data;
        answer->towns = town_search_finish(result, &answer->error);
        answer->done = true;
    };
    town_search_async("Berlin", 10, cancelled, finish, &answers[0]);
    g_cancellable_cancel(cancelled);
    town_search_async("Berlin", 10, NULL, finish, &answers[1]);
    while (!answers[0].done || !answers[1].done)
        g_main_context_iteration(NULL, TRUE);
    EXPECT_EQ(answers[0].towns, nullptr);
    EXPECT_TRUE(g_error_matches(answers[0].error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
    ASSERT_NE(answers[1].towns, nullptr);
    ASSERT_GT(answers[1].towns->len, 0u);
    // Berlin: 52°31′12″N 13°24′18″E.
    EXPECT_NEAR(g_array_index(answers[1].towns, Town, 0).lat_deg, 52.52, TOLERANCE_DEG);
    EXPECT_NEAR(g_array_index(answers[1].towns, Town, 0).lon_deg, 13.405, TOLERANCE_DEG);
    towns_free(answers[1].towns);
    g_clear_error(&answers[0].error);
    g_object_unref(cancelled);
}

} // namespace
