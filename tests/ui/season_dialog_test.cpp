/*
 * Tests the season export, from the pieces of its file name to a saved calendar file. The pure
 * tests call file_name_part, season_file_name and default_season_months directly. The dialog tests
 * build the season dialog over the fixture's model and read the result back through season_choice,
 * season_choice_file_name and season_choice_problem. The last test drives run_season_export end to
 * end: a DialogWatch timeout answers each modal dialog in turn as it appears. TearDown destroys
 * any dialog a test built and removes its exported file before the fixture leaves its temporary
 * folder.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/report/ical_export.h"
#include "app/report/season_export.h"
#include "app/shell/app_state.h"
#include "app/ui/main_content.h"
#include "app/ui/season_dialog.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// Settings text with the given work, plant and date, and filter 0.
std::string ini_for(int work, int plant, long date)
{
    char *text = g_strdup_printf("[Common]\ncur_plant_date=%ld\ncur_plant_work=%d\n"
                                 "cur_plant_plant=%d\ncur_plant_filtr=0\n",
                                 date, work, plant);
    std::string s = text;
    g_free(text);
    return s;
}

// Plant indices for cur_plant_plant.
const int BEET_FOR_ROOTS = 4, CARROT = 7;

// The cases show the rules. Runs of other characters become one hyphen, and hyphens at either end
// are dropped. Letters are lowercased in any script. Path climbing such as ../ disappears. NULL,
// empty and non-UTF-8 input give an empty part, and an over-long name is cut.
TEST(SeasonFileNameTest, PartsKeepLettersAndDigitsOfAnyScriptAndNothingElse)
{
    struct Case {
        const char *text;
        const char *part;
    } cases[] = {
        {"carrot", "carrot"},
        {"Plant/replant", "plant-replant"},
        {"свёкла (на корнеплоды)", "свёкла-на-корнеплоды"},
        {"../../etc/passwd", "etc-passwd"},
        {" a\tb\n*?\"<>|:\\c ", "a-b-c"},
        {"...", ""},
        {"", ""},
        {NULL, ""},
        {"\xff\xfe", ""}, // not UTF-8
        {"яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя",
         "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя"},
    };
    for (const Case &c : cases) {
        char *part = file_name_part(c.text);
        EXPECT_STREQ(part, c.part) << (c.text ? c.text : "(null)");
        g_free(part);
    }
    // Work 3 with no plant, from November 2027 for 4 months: November, December, January and
    // February, so the name ends in 2028-02.
    char *name = season_file_name(3, NULL, 11, 2027, 4);
    EXPECT_STREQ(name, "gardora-2027-11-to-2028-02-weeding.ics");
    g_free(name);
}

// The spin button of dialog that holds value, NULL when none does.
GtkWidget *spin_holding(GtkWidget *widget, int value)
{
    // Depth-first search that returns the first spin button, the widget itself included, whose
    // integer value equals value.
    if (GTK_IS_SPIN_BUTTON(widget) &&
        gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widget)) == value)
        return widget;
    GtkWidget *found = NULL;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c && !found; c = c->next)
            found = spin_holding(GTK_WIDGET(c->data), value);
        g_list_free(children);
    }
    return found;
}

class SeasonDialogTest : public MainWindowTest
{
  protected:
    // The dialog and the file go before the base TearDown. The base leaves the temporary folder
    // and removes it, which can only succeed once the folder is empty.
    void TearDown() override
    {
        if (dialog_.dialog)
            gtk_widget_destroy(dialog_.dialog);
        dialog_.dialog = NULL;
        if (!file_.empty())
            g_unlink(file_.c_str());
        MainWindowTest::TearDown();
    }
    // Value-initialised, so dialog is NULL when a test is skipped before it builds one.
    SeasonDialog dialog_ = {};
    std::string file_;
};

TEST_F(SeasonDialogTest, RussianPlantNamesTheFileAndTheSeasonCarriesReminders)
{
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8",
                        ini_for(0, BEET_FOR_ROOTS, local_time_of(2027, 3, 10)).c_str());
    dialog_ = build_season_dialog(GTK_WINDOW(main_window), model);
    // From the shown month (March) to the end of its year, no reminder.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(dialog_.month_combo)), 2);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog_.year_spin)), 2027);
    // March to December inclusive: 12 - 3 + 1 = 10 months.
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog_.count_spin)), 10);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(dialog_.remind_combo)), 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(dialog_.remind_spin));
    SeasonChoice choice = season_choice(dialog_);
    // Entry 0 of the reminder unit means no reminder.
    EXPECT_EQ(choice.remind_min, (int)NO_REMINDER);
    char *name = season_choice_file_name(model, choice);
    // The name carries the start and end months, then the work and plant names turned into parts;
    // the joining word follows the Russian locale.
    EXPECT_STREQ(name, "gardora-2027-03-по-2027-12-посадка-пересадка-свёкла-на-корнеплоды.ics");
    g_free(name);

    gtk_spin_button_set_value(GTK_SPIN_BUTTON(dialog_.count_spin), 8);
    gtk_combo_box_set_active(GTK_COMBO_BOX(dialog_.remind_combo), 2); // hours before
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(dialog_.remind_spin), 2);
    EXPECT_TRUE(gtk_widget_get_sensitive(dialog_.remind_spin));
    choice = season_choice(dialog_);
    EXPECT_EQ(choice.month_count, 8);
    // 2 hours give 2 × 60 = 120 minutes.
    EXPECT_EQ(choice.remind_min, 120);
    name = season_choice_file_name(model, choice);
    EXPECT_STREQ(name, "gardora-2027-03-по-2027-10-посадка-пересадка-свёкла-на-корнеплоды.ics");
    g_free(name);

    // The current folder is the fixture's temporary one.
    char *folder = g_get_current_dir();
    file_ = std::string(folder) + "/season.ics";
    g_free(folder);
    GError *error = NULL;
    ASSERT_TRUE(export_season(model, choice, file_.c_str(), &error)) << error->message;
    // Each output line of the helper script is read as a start and an end time split by a tab. A
    // reminder offset, when one is present, comes last after a further tab.
    const char *argv[] = {"/usr/bin/python3", GARDORA_SOURCE_DIR "/tests/report/ics_runs.py",
                          file_.c_str(), NULL};
    char *out = NULL;
    int status = 0;
    ASSERT_TRUE(g_spawn_sync(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, &out, NULL,
                             &status, NULL));
    // The script must exit normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream lines(out);
    g_free(out);
    int timed = 0, runs = 0;
    long long first = 0, last = 0, run_end = 0;
    for (std::string line; std::getline(lines, line);) {
        timed++;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const long long start = std::stoll(line.substr(0, tab));
        // stoll stops at the next tab, so any trailing reminder field is ignored.
        const long long end = std::stoll(line.substr(tab + 1)); // up to the next tab
        // first stays 0 until the first line is read, then holds the smallest start.
        first = first ? std::min(first, start) : start;
        last = std::max(last, start);
        // Two hours before a favourable run begins, never inside one.
        const size_t alarm = line.rfind("\t-7200");
        // An event that starts within a second of the previous event's end continues the same run
        // and must carry no alarm. Any other event opens a new run and must end in the alarm
        // field.
        if (run_end && start - run_end <= 1) {
            EXPECT_EQ(alarm, std::string::npos) << line;
        } else {
            runs++;
            EXPECT_NE(alarm, std::string::npos) << line;
            // "\t-7200" is 6 characters, so this holds only when the alarm is the line's last
            // field; -7200 seconds is the 120 minutes chosen above.
            EXPECT_EQ(alarm + 6, line.size()) << line;
        }
        run_end = end;
    }
    // More than eight runs over eight months, and at least one run made of several events.
    EXPECT_GT(runs, 8);
    EXPECT_GT(timed, runs);
    // Within March to October 2027 (local time, which is never a day off Universal Time).
    EXPECT_GE(first, 1803859200LL - 86400); // 2027-03-01
    EXPECT_LT(last, 1825027200LL + 86400);  // 2027-11-01
}

TEST_F(SeasonDialogTest, WorkWithoutPlantNamesOnlyTheWork)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(3, CARROT, local_time_of(2027, 12, 10)).c_str());
    dialog_ = build_season_dialog(GTK_WINDOW(main_window), model);
    // December: on to the next December.
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog_.count_spin)), 13);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(dialog_.count_spin), 12);
    char *name = season_choice_file_name(model, season_choice(dialog_));
    // 12 months from December 2027 end in November 2028; the plant in the settings is not named
    // with this work.
    EXPECT_STREQ(name, "gardora-2027-12-to-2028-11-weeding.ics");
    g_free(name);
}

TEST(SeasonSpanTest, ALateMonthReachesIntoTheNextYearsSeason)
{
    // Each pair is a start month and its default length. Months 1 to 6 run to December, so 3 gives
    // 12 - 3 + 1 = 10. From month 7 the season runs on to the next December, so 7 gives 6 + 12 =
    // 18 and 11 gives 2 + 12 = 14.
    const int cases[][2] = {{1, 12}, {3, 10}, {6, 7}, {7, 18}, {11, 14}, {12, 13}};
    for (const auto &c : cases)
        EXPECT_EQ(default_season_months(c[0]), c[1]) << "month " << c[0];
}

TEST_F(SeasonDialogTest, TheReminderFollowsItsUnitAndLimitsAreRefusedNotCut)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(3, CARROT, local_time_of(2026, 11, 10)).c_str());
    dialog_ = build_season_dialog(GTK_WINDOW(main_window), model);
    // November 2026 to December 2027 is 2 + 12 = 14 months.
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog_.count_spin)), 14);
    GtkComboBox *unit = GTK_COMBO_BOX(dialog_.remind_combo);
    GtkSpinButton *amount = GTK_SPIN_BUTTON(dialog_.remind_spin);
    // Each step: a number typed (0: none), the unit chosen, the number then shown, the minutes.
    struct Step {
        // Units are combo indices: 0 none, 1 minutes, 2 hours.
        int typed, unit, shown, minutes;
    } steps[] = {
        {0, 2, 1, 60},    // the first 30 are minutes: half an hour makes 1 hour
        {3, 1, 180, 180}, // 3 hours
        {90, 2, 2, 120},  // 1.5 hours round to 2
        {0, 0, 2, (int)NO_REMINDER},
        {0, 2, 2, 120}, // the 2 were hours
        {0, 1, 120, 120},
        {0, 1, 120, 120}, // the same unit again changes nothing
    };
    for (const Step &step : steps) {
        SCOPED_TRACE("unit " + std::to_string(step.unit) + " after " + std::to_string(step.typed));
        // A typed value of 0 leaves the amount as it stands.
        if (step.typed)
            gtk_spin_button_set_value(amount, step.typed);
        gtk_combo_box_set_active(unit, step.unit);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(amount), step.shown);
        EXPECT_EQ(season_choice(dialog_).remind_min, step.minutes);
    }

    // The limits: 24 months and 7 days (10080 minutes, 168 hours); past them the numbers are
    // kept as typed and refused with a message.
    struct Limit {
        int months, unit, number;
        const char *problem; // the start of the message; NULL for none
    } limits[] = {
        {24, 1, 10080, NULL},
        {24, 2, 168, NULL},
        {25, 0, 0, "A season has 1 to 24 months."},
        {12, 1, 10081, "A reminder can be at most 10080 minutes (168 hours, 7 days)"},
        {12, 2, 169, "A reminder can be at most 10080 minutes"},
        {12, 2, 5000, "A reminder can be at most"},
    };
    for (const Limit &limit : limits) {
        SCOPED_TRACE(std::to_string(limit.months) + " months, " + std::to_string(limit.number));
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(dialog_.count_spin), limit.months);
        gtk_combo_box_set_active(unit, limit.unit);
        // A number of 0 leaves the amount untouched.
        if (limit.number)
            gtk_spin_button_set_value(amount, limit.number);
        const SeasonChoice choice = season_choice(dialog_);
        EXPECT_EQ(choice.month_count, limit.months);
        // With unit 0 there is no reminder, so its minutes are not compared.
        if (limit.unit) {
            EXPECT_EQ(choice.remind_min, limit.number * (limit.unit == 2 ? 60 : 1));
        }
        char *problem = season_choice_problem(choice);
        if (limit.problem) {
            ASSERT_NE(problem, nullptr);
            // rfind at position 0 returns 0 only when the message starts with the expected text.
            EXPECT_EQ(std::string(problem).rfind(limit.problem, 0), 0u) << problem;
        } else {
            EXPECT_EQ(problem, nullptr) << problem;
        }
        g_free(problem);
    }
}

TEST_F(SeasonDialogTest, ARefusedSeasonStaysOpenAndTheStatusBarNamesTheFile)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(3, CARROT, local_time_of(2026, 4, 10)).c_str());
    char *here = g_get_current_dir();
    const std::string folder = here;
    g_free(here);
    // The season dialog with 30 months, refused; the message; the dialog again, now with 8; the
    // save dialog, into the test's folder.
    int stage = 0, round = 0;
    std::string message, proposed;
    GtkWidget *season = NULL, *months = NULL;
    // The check runs on each visible dialog the watch finds. It returns true only when the whole
    // sequence is finished, and false while waiting for the next dialog or for this one to be
    // ready.
    DialogWatch watch = {GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
                             // Stage 0 takes only the plain season dialog. It keeps returning
                             // false until a spin button holds 9, since the dialog may not be
                             // filled in on its first sighting.
                             if (stage == 0 && !GTK_IS_MESSAGE_DIALOG(dialog) &&
                                 !GTK_IS_FILE_CHOOSER(dialog)) {
                                 season = dialog;
                                 // April: to December, 9 months.
                                 months = spin_holding(dialog, 9);
                                 if (!months)
                                     return false;
                                 stage = 1;
                                 gtk_spin_button_set_value(GTK_SPIN_BUTTON(months), 30);
                                 // Accepting with 30 months should be refused and lead to the
                                 // message dialog.
                                 gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                             } else if (stage == 1 && GTK_IS_MESSAGE_DIALOG(dialog)) {
                                 char *text = NULL;
                                 g_object_get(dialog, "text", &text, NULL);
                                 message = text ? text : "";
                                 g_free(text);
                                 stage = 2;
                                 gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
                             } else if (stage == 2 && dialog == season) {
                                 stage = 3;
                                 gtk_spin_button_set_value(GTK_SPIN_BUTTON(months), 8);
                                 gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                             } else if (stage == 3 && GTK_IS_FILE_CHOOSER(dialog)) {
                                 // Once the chooser is found, saving is left to
                                 // save_as_proposed_in, which returns true after accepting.
                                 return save_as_proposed_in(dialog, folder, &proposed, &round);
                             }
                             return false;
                         }};
    // The timeout fires every 50 ms; run_season_export shows the dialogs, and the watch answers
    // them as each one appears.
    g_timeout_add(50, watch_dialogs, &watch);
    run_season_export(GTK_WINDOW(main_window), model, main_status_bar);
    EXPECT_TRUE(watch.done);
    EXPECT_EQ(message, "A season has 1 to 24 months.");
    // After the refusal the count is 8, so April to November 2026.
    EXPECT_EQ(proposed, "gardora-2026-04-to-2026-11-weeding.ics");
    file_ = folder + "/" + proposed;
    EXPECT_TRUE(g_file_test(file_.c_str(), G_FILE_TEST_IS_REGULAR));
    EXPECT_EQ(status_text(), "The season is exported to " + file_ + ".");
}

} // namespace
