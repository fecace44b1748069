/*
 * Checks the table that turns English keys into Russian texts: with no table active a lookup gives
 * back its own key, and with Russian active only keys that match byte for byte are replaced. It
 * also fixes the table's size and its licence entry, checks how shown texts fold mixed line breaks
 * and turn & marks into GTK mnemonics, and checks which locale names make the installer start in
 * Russian. The fixture switches Russian off after every test, so an active table never carries
 * into the next one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "installer/texts.h"
#include "installer/wizard.h"

namespace
{

class Texts : public ::testing::Test
{
  protected:
    void TearDown() override { texts_activate_russian(false); }
};

TEST_F(Texts, LookupGivesTheKeyItselfWithoutATable)
{
    texts_activate_russian(false);
    EXPECT_EQ(texts_active_count(), 0);
    EXPECT_STREQ(text_lookup("Welcome"), "Welcome");
    EXPECT_STREQ(text_lookup("Something new"), "Something new");
}

TEST_F(Texts, LookupMatchesWholeKeysByteForByte)
{
    texts_activate_russian(true);
    struct Case {
        const char *key, *expected;
    } cases[] = {
        {"Welcome", "Добро пожаловать"},
        {"C&ancel", "Отмена"},
        {"Free space on a disk ", "Свободное место на диске "},
        {"Install complete", "Завершение установки"},
        {"Install complete.", "Копирование файлов\r\nзавершено."},
        {"Setup is not complete.\n\rYou really want to exit Setup?",
         "Установка не завершена.\n\rВы действительно хотите прервать установку программы?"},
        // Near misses stay English: no trailing blank, another case, CR LF for LF CR.
        {"Free space on a disk", "Free space on a disk"},
        {"welcome", "welcome"},
        {"Setup is not complete.\r\nYou really want to exit Setup?",
         "Setup is not complete.\r\nYou really want to exit Setup?"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(text_lookup(c.key), c.expected) << c.key;
}

TEST_F(Texts, TheFirstPairIsTheLicenceAndTheTableHoldsEveryRow)
{
    texts_activate_russian(true);
    // The licence pair and the 61 numbered rows, keys and texts together.
    EXPECT_EQ(texts_active_count(), 2 * 62);
    const char *russian = text_lookup(LICENCE_TEXT);
    // A translation comes back as a different pointer, not as the key handed back unchanged, and
    // the Russian licence keeps CR LF breaks like its English key.
    EXPECT_NE(russian, LICENCE_TEXT);
    EXPECT_TRUE(g_utf8_validate(russian, -1, NULL));
    EXPECT_NE(strstr(russian, "\r\n"), nullptr);
    EXPECT_NE(strstr(LICENCE_TEXT, "freeware"), nullptr);
    EXPECT_EQ(strstr(LICENCE_TEXT, "\n\n"), nullptr) << "line breaks are CR LF";
}

TEST_F(Texts, ShownTextsBreakLinesOnce)
{
    // LF CR, CR LF, a lone CR and a lone LF each become one LF, while two LFs stay two: in
    // a\n\n\rb the second LF pairs with the CR.
    EXPECT_EQ(display_text("a\n\rb\r\nc\rd\ne"), "a\nb\nc\nd\ne");
    EXPECT_EQ(display_text("a\n\n\rb"), "a\n\nb");
    // A single & marks the mnemonic and becomes _, && becomes a literal &, and a literal _ is
    // doubled so that GTK shows it as written.
    EXPECT_EQ(mnemonic_text("<&Back"), "<_Back");
    EXPECT_EQ(mnemonic_text("Да&лее>"), "Да_лее>");
    EXPECT_EQ(mnemonic_text("A && B_c"), "A & B__c");
}

// The language part is matched whole, so rue_UA shares its first letters with ru yet stays
// English, and empty, C, POSIX and C.UTF-8 locales stay English too.
TEST(StartLanguage, SevenLanguagesChooseRussian)
{
    struct Case {
        const char *locale;
        bool russian;
    } cases[] = {
        {"ru_RU.UTF-8", true},
        {"uk_UA.UTF-8", true},
        {"be_BY", true},
        {"lt_LT.UTF-8", true},
        {"kk_KZ", true},
        {"ky_KG", true},
        {"uz_UZ@cyrillic", true},
        {"ru", true},
        {"en_US.UTF-8", false},
        {"de_DE", false},
        {"C", false},
        {"POSIX", false},
        {"", false},
        {"rue_UA", false},
        {"C.UTF-8", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(locale_prefers_russian(c.locale), c.russian) << c.locale;
}

} // namespace
