// The compiled Russian catalog of the build tree, looked up the way the program does.
#include <gtest/gtest.h>

#include <glib.h>
#include <libintl.h>
#include <locale.h>
#include <set>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/moon/plant_catalogue.h"

namespace
{

const char *const DOMAIN = "gardora";

// Switches the process to the Russian locale with the staged catalogs, and back afterwards.
class RussianCatalog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_locale_ = setlocale(LC_ALL, nullptr);
        const char *language = g_getenv("LANGUAGE");
        had_language_ = language != nullptr;
        if (had_language_)
            saved_language_ = language;
        // LANGUAGE would take precedence over the locale in the catalog lookup.
        g_unsetenv("LANGUAGE");
        ASSERT_NE(setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
            << "the ru_RU.UTF-8 locale is missing; tools/deps.sh generates it";
        bindtextdomain(DOMAIN, GARDORA_STAGE_DIR "/share/locale");
        bind_textdomain_codeset(DOMAIN, "UTF-8");
        saved_domain_ = textdomain(nullptr);
        textdomain(DOMAIN);
    }

    void TearDown() override
    {
        textdomain(saved_domain_.c_str());
        if (had_language_)
            g_setenv("LANGUAGE", saved_language_.c_str(), TRUE);
        setlocale(LC_ALL, saved_locale_.c_str());
    }

  private:
    std::string saved_locale_;
    std::string saved_language_;
    std::string saved_domain_;
    bool had_language_ = false;
};

TEST_F(RussianCatalog, TranslatesKeyTextsOfEveryScreen)
{
    struct Case {
        const char *english;
        const char *russian;
    } cases[] = {
        {"Gardora", "Гардора"},
        {"Calendar for month", "Календарь на месяц"},
        {"Set current month", "Текущий месяц"},
        {"Plant/replant", "Посадка/пересадка"},
        {"Stocking up a wood", "Заготовка дров"},
        {"Stocking up fire wood", "Заготовка дров"},
        {"favourable", "благоприятно"},
        {"unsuccessful", "неблагоприятно"},
        {"tomatoes", "томаты"},
        {"chicory(for roots)", "цикорий (на корни)"},
        {"Medicinal herbs", "Лекарственные травы"},
        {"The most unsuccessful periods", "Самые неблагоприятные периоды"},
        {"_Help", "_Справка"},
        {"Translation by", "Перевод:"},
        // The status-bar prefix keeps its trailing blank.
        {"Current Data/Time: ", "Дата и время: "},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(dgettext(DOMAIN, c.english), c.russian) << c.english;
}

TEST_F(RussianCatalog, HeaderNamesTheTranslator)
{
    // The about dialog credits the rest of the first line that starts with this key.
    const std::string key = "Last-Translator:";
    const char *header = dgettext(DOMAIN, "");
    ASSERT_NE(header[0], '\0') << "no catalog found under " GARDORA_STAGE_DIR "/share/locale";

    gchar **lines = g_strsplit(header, "\n", -1);
    std::string credit;
    bool found = false;
    for (gchar **line = lines; *line != nullptr && !found; line++) {
        if (g_str_has_prefix(*line, key.c_str())) {
            credit = *line + key.size();
            found = true;
        }
    }
    g_strfreev(lines);

    ASSERT_TRUE(found) << header;
    EXPECT_NE(credit.find_first_not_of(' '), std::string::npos) << "empty translator credit";
}

// The plant list finds the saved plant's row by its name, so two plants sharing a translated
// name would restore the wrong one.
TEST_F(RussianCatalog, EveryPlantHasItsOwnRussianName)
{
    GArray *english = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    textdomain("no-such-domain");
    build_plant_catalogue(english);
    textdomain(DOMAIN);
    GArray *russian = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
    build_plant_catalogue(russian);

    ASSERT_EQ(russian->len, (guint)PLANT_CATALOGUE_SIZE);
    std::set<std::string> names;
    for (guint i = 0; i < russian->len; i++) {
        const char *source = g_array_index(english, PlantRecord, i).name;
        const char *name = g_array_index(russian, PlantRecord, i).name;
        EXPECT_STRNE(name, source) << "untranslated plant";
        EXPECT_TRUE(names.insert(name).second) << source << " shares its name " << name;
    }
    g_array_free(english, TRUE);
    g_array_free(russian, TRUE);
}

// The pairs of a compiled catalog, read from its file: magic, revision, count, and the offsets
// of the two tables of (length, offset) records for the originals and the translations.
std::vector<std::pair<std::string, std::string>> read_catalog_pairs(const char *path)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    gchar *data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path, &data, &size, nullptr))
        return pairs;
    auto word = [&](gsize at) -> guint32 {
        guint32 value = 0;
        if (at + 4 <= size)
            memcpy(&value, data + at, 4);
        return value;
    };
    auto text = [&](guint32 table, guint32 i) -> std::string {
        guint32 length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        if (offset > size || length > size - offset)
            return std::string();
        return std::string(data + offset, length);
    };
    if (word(0) == 0x950412deu) {
        guint32 count = word(8), originals = word(12), translations = word(16);
        for (guint32 i = 0; i < count; i++)
            pairs.emplace_back(text(originals, i), text(translations, i));
    }
    g_free(data);
    return pairs;
}

std::string printf_directives(const std::string &s)
{
    std::string directives;
    for (size_t i = 0; i + 1 < s.size(); i++) {
        if (s[i] == '%') {
            directives += s[i + 1];
            i++;
        }
    }
    return directives;
}

bool markup_safe(const std::string &s)
{
    gchar *escaped = g_markup_escape_text(s.c_str(), -1);
    bool same = s == escaped;
    g_free(escaped);
    return same;
}

// Translations land in format strings, Pango markup, mnemonics and composed lines: each must
// keep what its source text relies on there.
TEST(RussianCatalogFile, EveryTranslationKeepsTheShapeOfItsSource)
{
    const char *path = GARDORA_STAGE_DIR "/share/locale/ru/LC_MESSAGES/gardora.mo";
    auto pairs = read_catalog_pairs(path);
    ASSERT_GT(pairs.size(), 100u) << path;
    for (const auto &[english, russian] : pairs) {
        if (english.empty())
            continue; // the header
        SCOPED_TRACE(english);
        ASSERT_FALSE(russian.empty());
        EXPECT_TRUE(g_utf8_validate(russian.c_str(), -1, nullptr));
        EXPECT_EQ(printf_directives(russian), printf_directives(english));
        if (markup_safe(english)) {
            EXPECT_TRUE(markup_safe(russian)) << russian;
        }
        EXPECT_EQ(std::count(russian.begin(), russian.end(), '_'),
                  std::count(english.begin(), english.end(), '_'));
        EXPECT_EQ(russian.front() == ' ', english.front() == ' ');
        EXPECT_EQ(russian.back() == ' ', english.back() == ' ');
    }
}

} // namespace
