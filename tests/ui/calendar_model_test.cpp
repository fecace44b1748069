/*
 * Tests that each CalendarModel keeps its own shown month, choices, selected day and listeners.
 * Every change is reported to listeners as one bitmask of what it touched. Steps cross year ends
 * but stay within YEAR_MIN..YEAR_MAX, and choices are written to the settings file at once. The
 * fixture moves each test into a fresh temporary folder, so the settings file the models write
 * lands there, and fixes the time zone to UTC so a stored timestamp maps to one month.
 * record_change with a Heard logs every mask in order, and periods_text turns rated periods into
 * comparable text.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/shell/settings.h"
#include "app/ui/calendar_model.h"

namespace
{

// Models in a fresh current folder, where the settings file of their choices goes.
class CalendarModelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The starting folder is kept so TearDown can go back to it before removing the temporary
        // one; both strings are freed there.
        saved_dir_ = g_get_current_dir();
        // The XXXXXX becomes a unique name, and NULL on failure stops the test at the next line.
        dir_ = g_dir_make_tmp("gardora-model-XXXXXX", NULL);
        ASSERT_NE(dir_, nullptr);
        ASSERT_EQ(chdir(dir_), 0);
        // tzset makes the C library reread TZ, so the stored date in ChoicesAreSavedAtOnceAndRead
        // falls in March 2009 whatever the machine's zone.
        g_setenv("TZ", "UTC0", TRUE);
        tzset();
    }
    void TearDown() override
    {
        // The settings file goes first because g_rmdir removes only an empty folder, and the
        // working folder is restored before the temporary one is removed.
        g_unlink(SETTINGS_FILE_NAME);
        EXPECT_EQ(chdir(saved_dir_), 0);
        g_rmdir(dir_);
        g_free(dir_);
        g_free(saved_dir_);
        // TZ is cleared and reread so later tests see the machine's own zone again.
        g_unsetenv("TZ");
        tzset();
    }

  private:
    char *saved_dir_ = nullptr;
    char *dir_ = nullptr;
};

// Every change mask a listener was told of, in order; an empty vector means no notification came.
struct Heard {
    std::vector<unsigned> changes;
};

// data must point to a Heard; the model argument is ignored.
void record_change(CalendarModel *, unsigned changes, gpointer data)
{
    static_cast<Heard *>(data)->changes.push_back(changes);
}

// The rated periods a model holds, as text, to compare two of them.
std::string periods_text(const CalendarModel *model)
{
    std::string text;
    for (int i = 0; i < model->rated_period_count; i++) {
        const RatedPeriod &p = model->rated_periods[i];
        char line[96];
        // Six decimals plus the rating per period, so two texts match only when every period's
        // bounds and rating agree to that precision.
        g_snprintf(line, sizeof line, "%.6f-%.6f:%d;", p.start, p.end, (int)p.rating);
        text += line;
    }
    return text;
}

// Two windows' models side by side: each keeps its own month, choices, computed month,
// selected day and listeners, and neither touches the engine's own month table.
TEST_F(CalendarModelTest, TwoModelsSideBySideShareNoState)
{
    // A copy of the global month table, compared byte for byte at the end to show neither model
    // wrote into it.
    const MonthTable engine_before = month_table;
    // Month arguments count from 0 while month_table.month counts from 1: index 2 is March, and
    // show_month(a, 11, 2010) below gives month 12.
    CalendarModel *a = calendar_model_new(2, 2009); // March 2009
    CalendarModel *b = calendar_model_new(6, 2009); // July 2009
    Heard heard_a, heard_b;
    add_model_listener(a, record_change, &heard_a);
    add_model_listener(b, record_change, &heard_b);
    // b's periods are captured before a changes, so any leak from a into b shows as a text
    // difference.
    const std::string b_periods = periods_text(b);
    ASSERT_GT(b->rated_period_count, 0);

    choose_work(a, WORK_WEEDING);
    show_month(a, 11, 2010);
    select_day(a, 24);
    set_rating_marks(a, false);

    EXPECT_EQ(a->month_table.month, 12);
    EXPECT_EQ(a->month_table.year, 2010);
    EXPECT_EQ(a->selected_day, 24);
    EXPECT_EQ(b->month_index, 6);
    EXPECT_EQ(b->month_table.month, 7);
    EXPECT_EQ(b->month_table.year, 2009);
    EXPECT_EQ(b->current_work, WORK_PLANT);
    EXPECT_EQ(b->selected_day, 0);
    EXPECT_TRUE(b->show_rating_marks);
    EXPECT_EQ(periods_text(b), b_periods);
    // Four calls on a, each changing something, give exactly four notifications, and b's listener
    // hears none.
    EXPECT_EQ(heard_a.changes.size(), 4u);
    EXPECT_TRUE(heard_b.changes.empty());
    EXPECT_EQ(memcmp(&month_table, &engine_before, sizeof month_table), 0);

    calendar_model_free(a);
    calendar_model_free(b);
}

// Each change tells what it touched; a change that changes nothing tells nobody.
TEST_F(CalendarModelTest, EveryChangeTellsWhatChangedAndNoChangeTellsNothing)
{
    CalendarModel *model = calendar_model_new(2, 2009);
    Heard heard;
    add_model_listener(model, record_change, &heard);
    // Cases run in order on one model, each starting where the last left it: after "next month" it
    // shows April 2009, which is why day 30 is accepted and day 31 refused.
    const struct {
        const char *what;
        void (*change)(CalendarModel *);
        unsigned expected; // 0: no notification
    } cases[] = {
        {"same month", [](CalendarModel *m) { show_month(m, 2, 2009); }, 0},
        {"year above the range", [](CalendarModel *m) { show_month(m, 0, YEAR_MAX + 1); }, 0},
        {"year below the range", [](CalendarModel *m) { show_month(m, 0, YEAR_MIN - 1); }, 0},
        {"next month", [](CalendarModel *m) { step_shown_month(m, 1); },
         MODEL_MONTH | MODEL_SELECTION},
        {"work", [](CalendarModel *m) { choose_work(m, WORK_WATERING); }, MODEL_CHOICES},
        {"work out of range", [](CalendarModel *m) { choose_work(m, GARDEN_WORK_COUNT); }, 0},
        {"plant", [](CalendarModel *m) { choose_plant(m, 7); }, MODEL_CHOICES},
        {"filter", [](CalendarModel *m) { choose_filter(m, 3); }, MODEL_FILTER},
        {"marks", [](CalendarModel *m) { set_rating_marks(m, false); }, MODEL_MARKS},
        {"day", [](CalendarModel *m) { select_day(m, 30); }, MODEL_SELECTION},
        {"day outside April", [](CalendarModel *m) { select_day(m, 31); }, 0},
        {"location", [](CalendarModel *m) { reload_location(m); }, MODEL_LOCATION},
    };
    for (const auto &c : cases) {
        heard.changes.clear();
        c.change(model);
        // Zero demands silence; otherwise exactly one notification with the whole mask, so a
        // change touching month and selection must not arrive as two calls.
        if (c.expected == 0) {
            EXPECT_TRUE(heard.changes.empty()) << c.what;
        } else {
            ASSERT_EQ(heard.changes.size(), 1u) << c.what;
            EXPECT_EQ(heard.changes[0], c.expected) << c.what;
        }
    }
    EXPECT_EQ(model->month_table.month, 4);
    // After removal the listener must hear nothing, even though stepping back to March is a real
    // change.
    remove_model_listener(model, record_change, &heard);
    heard.changes.clear();
    step_shown_month(model, -1);
    EXPECT_TRUE(heard.changes.empty());
    calendar_model_free(model);
}

// A step from December goes to January of the next year, and back; none beyond the years the
// calendar covers.
TEST_F(CalendarModelTest, StepsCrossTheYearEndButNotTheCoveredYears)
{
    // Index 11 is December 2009, so +1 must give month 1 of 2010 and -1 must return.
    CalendarModel *model = calendar_model_new(11, 2009);
    step_shown_month(model, 1);
    EXPECT_EQ(model->month_table.month, 1);
    EXPECT_EQ(model->month_table.year, 2010);
    step_shown_month(model, -1);
    EXPECT_EQ(model->month_table.month, 12);
    EXPECT_EQ(model->month_table.year, 2009);
    // At December of YEAR_MAX a forward step is refused and the model stays put.
    show_month(model, 11, YEAR_MAX);
    step_shown_month(model, 1);
    EXPECT_EQ(model->month_table.year, (int)YEAR_MAX);
    EXPECT_EQ(model->month_table.month, 12);
    calendar_model_free(model);
}

// The choices are kept in the settings at once, and a model built from them starts there.
TEST_F(CalendarModelTest, ChoicesAreSavedAtOnceAndRead)
{
    // Each call must write its setting immediately, before the model is freed; the reads default
    // to -1 so a missing key fails the check.
    CalendarModel *model = calendar_model_new(2, 2009);
    choose_work(model, WORK_HARVEST_FAST);
    choose_plant(model, 7);
    choose_filter(model, 4);
    set_rating_marks(model, false);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", -1), (int)WORK_HARVEST_FAST);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_plant", -1), 7);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_filtr", -1), 4);
    EXPECT_EQ(settings_get_integer("Common", "rating_marks", -1), 0);
    calendar_model_free(model);

    // 15 March 2009 12:00 UTC.
    ASSERT_TRUE(settings_set_integer("Common", "cur_plant_date", 1237118400));
    // Built from the settings file alone: work, plant, filter and marks come from the keys written
    // above, the shown month from cur_plant_date read in UTC.
    CalendarModel *read = calendar_model_from_settings();
    EXPECT_EQ(read->current_work, (int)WORK_HARVEST_FAST);
    EXPECT_EQ(read->current_plant, 7);
    EXPECT_EQ(read->current_filter, 4);
    EXPECT_FALSE(read->show_rating_marks);
    EXPECT_EQ(read->month_table.month, 3);
    EXPECT_EQ(read->month_table.year, 2009);
    EXPECT_GT(read->rated_period_count, 0);
    calendar_model_free(read);
}

} // namespace
