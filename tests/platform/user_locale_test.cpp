#include <gtest/gtest.h>

#include <glib.h>
#include <locale.h>

#include "platform/user_locale.h"

TEST(UserLocale, NamesTheLocaleOfTheEnvironment)
{
    char *saved = g_strdup(setlocale(LC_ALL, NULL));
    for (const char *name : {"ru_RU.UTF-8", "en_US.UTF-8"}) {
        g_setenv("LC_ALL", name, TRUE);
        ASSERT_NE(setlocale(LC_ALL, ""), nullptr) << name << " is not generated on this machine";
        char *got = user_locale_name();
        EXPECT_STREQ(got, name);
        g_free(got);
    }
    g_unsetenv("LC_ALL");
    setlocale(LC_ALL, saved);
    g_free(saved);
}
