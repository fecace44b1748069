/*
 * Checks that the week start comes from the GTK catalog's "calendar:week_start:0" entry under a
 * Russian locale, and that each malformed translation gives 0 with exactly one warning. For each
 * case a one-entry catalog is compiled with msgfmt into a fresh folder, the "gtk20" domain is
 * bound to it, and determine_week_start is called. The program's own text domain must stay
 * "gardora", and GTK's previous folder is bound again at the end.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <libintl.h>
#include <string>
#include <vector>

#include "app/ui/date_formats.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// Log handler that appends each warning's message to the vector given as data, so a case can count
// the warnings it raised.
void collect_warning(const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(message);
}

// A GTK catalog for Russian holding only the week-start key, compiled into a fresh folder.
std::string catalog_with(const char *translation)
{
    char *dir = g_dir_make_tmp("gardora-gtk20-XXXXXX", NULL);
    std::string root = dir;
    g_free(dir);
    std::string messages = root + "/ru/LC_MESSAGES";
    g_mkdir_with_parents(messages.c_str(), 0755);
    std::string po = root + "/gtk20.po";
    // The empty msgid carries the header that declares UTF-8; the second entry maps the week-start
    // key to translation.
    std::string text = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                       "msgid \"calendar:week_start:0\"\nmsgstr \"" +
                       std::string(translation) + "\"\n";
    g_file_set_contents(po.c_str(), text.c_str(), -1, NULL);
    std::string mo = messages + "/gtk20.mo";
    const char *argv[] = {"msgfmt", "-o", mo.c_str(), po.c_str(), NULL};
    int status = -1;
    // The exit status is not checked; the existence of the compiled file is.
    g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, &status,
                 NULL);
    EXPECT_TRUE(g_file_test(mo.c_str(), G_FILE_TEST_EXISTS)) << "msgfmt failed";
    return root;
}

TEST(WeekStart, ReadFromGtkCatalogAndMalformedTranslationsWarn)
{
    struct Case {
        const char *translation;
        int week_start;
        bool warns;
    } cases[] = {
        {"calendar:week_start:1", 1, false}, {"calendar:week_start:6", 6, false},
        {"calendar:week_start:7", 0, true},  {"calendar:week_start:", 0, true},
        {"Calendar:week_start:1", 0, true},  {"1", 0, true},
    };
    ScopedLocale locale("ru_RU.UTF-8");
    ASSERT_TRUE(locale.ok());
    // An unset LANGUAGE leaves catalog choice to the locale, so the Russian catalog is the one
    // gettext reads.
    g_unsetenv("LANGUAGE");
    // With NULL the domain's current folder is only returned, not changed, so it can be restored
    // after the loop.
    std::string gtk_folder = bindtextdomain("gtk20", NULL);
    std::vector<std::string> warnings;
    guint handler = g_log_set_handler(NULL, G_LOG_LEVEL_WARNING, collect_warning, &warnings);
    for (const Case &c : cases) {
        std::string folder = catalog_with(c.translation);
        bindtextdomain("gtk20", folder.c_str());
        // Cleared per case so only warnings from this call are counted.
        warnings.clear();
        const int week_start = determine_week_start();
        EXPECT_EQ(week_start, c.week_start) << c.translation;
        if (c.warns) {
            ASSERT_EQ(warnings.size(), 1u) << c.translation;
            EXPECT_EQ(warnings[0], "Whoever translated calendar:week_start:0 did so wrongly.\n");
        } else {
            EXPECT_TRUE(warnings.empty()) << c.translation;
        }
        EXPECT_STREQ(textdomain(NULL), "gardora");
        std::string cleanup = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(cleanup.c_str()), 0);
    }
    g_log_remove_handler(NULL, handler);
    bindtextdomain("gtk20", gtk_folder.c_str());
}

} // namespace
