#include <gtest/gtest.h>

#include <glib.h>

#include "uninstaller/uninstall_texts.h"

namespace
{

// Leaves English active after each test.
class UninstallTexts : public testing::Test
{
  protected:
    void TearDown() override { uninstall_texts_use_russian(false); }
};

TEST_F(UninstallTexts, TheSevenLanguagesOfTheRussianTableChooseIt)
{
    struct {
        const char *locale;
        bool russian;
    } cases[] = {
        {"ru_RU.UTF-8", true},    {"uk_UA.UTF-8", true}, {"be_BY.UTF-8", true},
        {"lt_LT", true},          {"kk_KZ.UTF-8", true}, {"ky_KG", true},
        {"uz_UZ@cyrillic", true}, {"ru", true},          {"en_US.UTF-8", false},
        {"de_DE.UTF-8", false},   {"C", false},          {"POSIX", false},
        {"rue_UA", false},        {"u", false},          {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(locale_selects_russian(c.locale), c.russian) << c.locale;
    EXPECT_FALSE(locale_selects_russian(nullptr));
}

TEST_F(UninstallTexts, EnglishShowsTheKeysAndRussianItsTable)
{
    struct {
        const char *key;
        const char *russian;
    } texts[] = {
        {"Uninstall Gardora", "Удаление Gardora"},
        {"&Next>", "Да&лее>"},
        {"C&ancel", "Отмена"},
        {"Can not open file %s", "Не найден файл %s\n\rс информацией для удаления."},
        {"The program is removed completely!", "Программа полностью удалена!"},
        {"The program is not removed completely!", "Программа удалена не полностью!"},
        {"There is a running copy of Gardora.\n\rPlease close all instances of it now, then "
         "click OK to continue, or Cancel to exit.",
         "Обнаружена запущенная программа Gardora,\n\rзакройте запущенную программу и нажмите OK"},
        {"No such key", "No such key"},
    };
    for (const auto &t : texts)
        EXPECT_STREQ(uninstall_lookup(t.key), t.key);
    uninstall_texts_use_russian(true);
    for (const auto &t : texts)
        EXPECT_STREQ(uninstall_lookup(t.key), t.russian);
}

TEST_F(UninstallTexts, CaptionJoinsTitleAndVersion)
{
    char *caption = uninstall_caption();
    EXPECT_STREQ(caption, "Uninstall Gardora 1.0");
    g_free(caption);
    uninstall_texts_use_russian(true);
    caption = uninstall_caption();
    EXPECT_STREQ(caption, "Удаление Gardora 1.0");
    g_free(caption);
}

TEST_F(UninstallTexts, LineFeedWithCarriageReturnShowsAsOneLineBreak)
{
    char *shown = uninstall_display_text("a\n\n\rb\n\rc\rd");
    EXPECT_STREQ(shown, "a\n\nb\nc\rd");
    g_free(shown);
}

TEST_F(UninstallTexts, AccessKeysBecomeMnemonics)
{
    struct {
        const char *text;
        const char *label;
    } cases[] = {{"&Next>", "_Next>"},
                 {"C&ancel", "C_ancel"},
                 {"Да&лее>", "Да_лее>"},
                 {"Отмена", "Отмена"},
                 {"a_b && c", "a__b & c"}};
    for (const auto &c : cases) {
        char *label = uninstall_mnemonic_label(c.text);
        EXPECT_STREQ(label, c.label) << c.text;
        g_free(label);
    }
}

} // namespace
