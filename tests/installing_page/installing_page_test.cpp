#include <gtest/gtest.h>

#include <ftw.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>

#include "installer/installing_work.h"
#include "installer/pages.h"
#include "installer/wizard.h"
#include "tests/display_check.h"

namespace
{

bool gui_available()
{
    static bool available = g_getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    return available;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

template <typename Condition> bool pump_until(Condition done, int timeout_s = 120)
{
    gint64 end = g_get_monotonic_time() + gint64(timeout_s) * G_TIME_SPAN_SECOND;
    while (!done()) {
        if (g_get_monotonic_time() > end)
            return false;
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
    return true;
}

// Runs the main loop until nothing is left to dispatch. After a Cancel the worker is joined, so
// by then every window call it had queued has run, and none can come after.
bool pump_until_idle()
{
    return pump_until([] { return !g_main_context_pending(nullptr); });
}

std::string label_text(GtkWidget *label)
{
    return gtk_label_get_text(GTK_LABEL(label));
}

GBytes *bytes_of(const std::string &text)
{
    return g_bytes_new(text.data(), text.size());
}

// Unpacks part of the tree, says so through a file renamed into place, and waits.
const char SLOW_EXTRACTOR[] = "#!/bin/sh\n"
                              "out=${3#-o}\n"
                              "mkdir -p \"$out/bin\"\n"
                              "echo partial >\"$out/bin/Gardora\"\n"
                              "sleep 600 &\n"
                              ": >\"$GARDORA_TEST_MARK.new\"\n"
                              "mv \"$GARDORA_TEST_MARK.new\" \"$GARDORA_TEST_MARK\"\n"
                              "wait\n";
// Unpacks the whole (small) tree at once.
const char QUICK_EXTRACTOR[] = "#!/bin/sh\n"
                               "out=${3#-o}\n"
                               "mkdir -p \"$out/bin\"\n"
                               "echo calendar >\"$out/bin/Gardora\"\n";

struct Answer {
    Wizard *wizard;
    bool answered;
};

gboolean answer_ok(gpointer data)
{
    Answer *answer = static_cast<Answer *>(data);
    GtkWidget *box = answer->wizard->message_box;
    if (!box || !GTK_WIDGET_MAPPED(box))
        return G_SOURCE_CONTINUE;
    answer->answered = true;
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
}

// Presses Cancel, which asks first, and confirms; false when nothing was asked.
bool cancel_confirmed(Wizard *wizard)
{
    Answer answer = {wizard, false};
    guint source = g_timeout_add(20, answer_ok, &answer);
    gtk_button_clicked(GTK_BUTTON(wizard->cancel_2));
    if (!answer.answered)
        g_source_remove(source);
    return answer.answered;
}

// The wizard with the install work on its Installing page, in a scratch home.
class InstallingPage : public testing::Test
{
  protected:
    void SetUp() override
    {
        SKIP_OR_FAIL_WITHOUT_DISPLAY(gui_available());
        char *made = g_dir_make_tmp("installing-page-XXXXXX", nullptr);
        root_ = made;
        g_free(made);
        std::string home = root_ + "/home";
        g_mkdir(home.c_str(), 0700);
        g_setenv("HOME", home.c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
        g_setenv("GARDORA_REGISTRY_DIR", (root_ + "/registry").c_str(), TRUE);
        g_setenv("GARDORA_TEST_MARK", (root_ + "/extracting").c_str(), TRUE);
        folder_ = root_ + "/Gardora/";
    }
    void TearDown() override
    {
        if (wizard_) {
            installing_work_end();
            wizard_free(wizard_);
        }
        g_unsetenv("GARDORA_TEST_MARK");
        if (!root_.empty())
            nftw(root_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Opens the wizard and goes on to the Installing page with the folder typed in.
    void install_with(const char *extractor, guint64 unpacked_bytes = 0)
    {
        GBytes *e = bytes_of(extractor);
        GBytes *a = bytes_of("archive");
        GBytes *l = bytes_of("bin\nbin/Gardora\n");
        WizardOptions options = {};
        InstallPayload payload(e, a, l);
        payload.unpacked_bytes = unpacked_bytes;
        options.install_work = installing_work_hooks(payload);
        for (GBytes *b : {e, a, l})
            g_bytes_unref(b);
        wizard_ = wizard_new(options);
        gtk_entry_set_text(GTK_ENTRY(wizard_->destination.folder_1024), folder_.c_str());
        while (wizard_->page_code < PAGE_INSTALLING)
            wizard_navigate(wizard_, 10);
    }

    Wizard *wizard_ = nullptr;
    std::string root_;
    std::string folder_;
};

TEST_F(InstallingPage, CancelDuringExtractionRollsBackAndShowsTheInterruptedFinishPage)
{
    install_with(SLOW_EXTRACTOR);
    ASSERT_TRUE(pump_until([&] { return exists(root_ + "/extracting"); }));
    ASSERT_TRUE(pump_until(
        [&] { return label_text(wizard_->installing.status_1013) == "Unpacking files..."; }));
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);

    ASSERT_TRUE(cancel_confirmed(wizard_));

    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, 1);
    EXPECT_EQ(wizard_->installing.progress_timer, 0u);
    EXPECT_EQ(wizard_->destination_existed, 0);
    EXPECT_FALSE(exists(folder_));
    EXPECT_EQ(label_text(wizard_->finish.outcome_1011),
              "The wizard was interrupted before Gardora could be completely installed.");
    EXPECT_FALSE(gtk_widget_get_sensitive(wizard_->finish.launch_1020));
    // Nothing the stopped worker had queued moves the wizard any further.
    ASSERT_TRUE(pump_until_idle());
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, 1);
    EXPECT_EQ(label_text(wizard_->finish.outcome_1011),
              "The wizard was interrupted before Gardora could be completely installed.");
}

double bar_fraction(Wizard *wizard)
{
    return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(wizard->installing.progress_1002));
}

TEST_F(InstallingPage, TheBarShowsHowMuchIsUnpacked)
{
    // The stand-in unpacks a folder and a small file, two blocks of the four the tree takes, and
    // waits: the bar stands halfway through the unpacking's share, 20 to 90.
    install_with(SLOW_EXTRACTOR, 4 * 4096);
    ASSERT_TRUE(pump_until([&] { return exists(root_ + "/extracting") &&
                                        wizard_->installing.progress_position >= 55; }));
    EXPECT_EQ(wizard_->installing.progress_position, 55);
    EXPECT_DOUBLE_EQ(bar_fraction(wizard_), 0.55);
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);
    // The fixture's end stops the work and its extractor.
}

TEST_F(InstallingPage, AfterTheWorkTheResultStandsForASecondAndCancelThenStillRollsBack)
{
    install_with(QUICK_EXTRACTOR);
    ASSERT_TRUE(pump_until([&] { return wizard_->install_result == 0; }));
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);
    EXPECT_TRUE(exists(folder_ + "bin/Gardora"));

    ASSERT_TRUE(cancel_confirmed(wizard_));

    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, 1);
    EXPECT_FALSE(exists(folder_));
    // The worker's move to the Finish page, due after its second, never comes: the page and
    // its interrupted result stay.
    ASSERT_TRUE(pump_until_idle());
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, 1);
    EXPECT_EQ(wizard_->installing.progress_timer, 0u);
    EXPECT_FALSE(exists(folder_));
}

TEST_F(InstallingPage, AFinishedWorkMovesOnToTheFinishPageWithItsResult)
{
    install_with(QUICK_EXTRACTOR);
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }));
    EXPECT_EQ(wizard_->install_result, 0);
    EXPECT_EQ(wizard_->installing.progress_timer, 0u);
    EXPECT_EQ(label_text(wizard_->installing.status_1013), "Removing temporality files...");
    EXPECT_EQ(label_text(wizard_->finish.outcome_1011), "Gardora was successfully installed.");
    EXPECT_DOUBLE_EQ(bar_fraction(wizard_), 1.0);
    EXPECT_TRUE(exists(folder_ + "uninstall.txt"));
    EXPECT_FALSE(exists(folder_ + "7za"));
}

TEST_F(InstallingPage, ACommandLeftOutForTheUsersOwnFileIsNamedOnTheFinishPage)
{
    std::string links = root_ + "/home/.local/bin";
    g_mkdir_with_parents(links.c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents((links + "/gardora").c_str(), "#!/bin/sh\n", -1, nullptr));
    install_with(QUICK_EXTRACTOR);
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }));
    EXPECT_EQ(wizard_->install_result, 0);
    EXPECT_EQ(label_text(wizard_->finish.failure_reason),
              "The command " + links +
                  "/gardora was not made: a file of yours or of another "
                  "program is in its place.");
}

} // namespace
