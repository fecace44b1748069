/*
 * Drives the setup wizard's pages the way a user would and checks what each step shows. It covers
 * page codes, titles, which page and buttons are visible, captions, the cancel confirmation, the
 * running-program check on the Ready page, and how install work plugs into the Installing page
 * through InstallWorkHooks. The WizardTest fixture supplies next, back, cancel and answering,
 * which runs an action and replies to the message box it raises. InstallingWizard adds real
 * install work with a shell-script extractor, so the unpack, failure and rollback paths run
 * against a scratch folder.
 */
#include "tests/installer/wizard_fixture.h"

#include <glib/gstdio.h>

#include "installer/installing_work.h"
#include "platform/instance_lock.h"

namespace
{

struct Step {
    const char *button; // "next", "back" or "" for the start
    // The page_code expected after the step.
    int code;
    const char *title;
    // Whether the Back and Next buttons must be visible after the step.
    bool back_shown, next_shown;
    // Written with '&' as the mnemonic mark; mnemonic_text converts it to GTK's '_' form before it
    // is compared.
    const char *next_caption;
};

TEST_F(WizardTest, NavigationWalksThePagesBothWays)
{
    start();
    // The walk follows every forward and backward link between pages 10 and 40 at least once,
    // including two steps back from Ready.
    const Step steps[] = {
        {"", 10, "Gardora Setup - Welcome", false, true, "&Next>"},
        {"next", 15, "Gardora Setup - License Agreement", true, true, "I &Agree"},
        {"back", 10, "Gardora Setup - Welcome", false, true, "&Next>"},
        {"next", 15, "Gardora Setup - License Agreement", true, true, "I &Agree"},
        {"next", 20, "Gardora Setup - Select Destination Directory", true, true, "&Next>"},
        {"back", 15, "Gardora Setup - License Agreement", true, true, "I &Agree"},
        {"next", 20, "Gardora Setup - Select Destination Directory", true, true, "&Next>"},
        {"next", 30, "Gardora Setup - Select Start Menu Folder and icons", true, true, "&Next>"},
        {"next", 40, "Gardora Setup - Ready to install", true, true, "&Install"},
        {"back", 30, "Gardora Setup - Select Start Menu Folder and icons", true, true, "&Next>"},
        {"back", 20, "Gardora Setup - Select Destination Directory", true, true, "&Next>"},
        {"next", 30, "Gardora Setup - Select Start Menu Folder and icons", true, true, "&Next>"},
        {"next", 40, "Gardora Setup - Ready to install", true, true, "&Install"},
    };
    // pages and codes are parallel arrays: pages[i] must be visible exactly when codes[i] is the
    // current code, so exactly one page is shown at a time.
    GtkWidget *pages[] = {wizard_->welcome.page,     wizard_->license.page,
                          wizard_->destination.page, wizard_->start_menu.page,
                          wizard_->ready.page,       wizard_->installing.page,
                          wizard_->finish.page};
    const int codes[] = {10, 15, 20, 30, 40, 50, 60};
    for (const Step &step : steps) {
        if (std::string(step.button) == "next")
            next();
        else if (std::string(step.button) == "back")
            back();
        // Letting pending GTK events run first makes the visibility checks see the page switch.
        pump_events(5);
        SCOPED_TRACE(step.title);
        EXPECT_EQ(wizard_->page_code, step.code);
        EXPECT_EQ(title(), step.title);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(visible(pages[i]), codes[i] == step.code) << "page " << codes[i];
        EXPECT_EQ(visible(wizard_->back_1005), step.back_shown);
        EXPECT_EQ(visible(wizard_->next_1001), step.next_shown);
        EXPECT_EQ(button_label(wizard_->next_1001), mnemonic_text(step.next_caption));
        EXPECT_EQ(button_label(wizard_->cancel_2), "_Cancel");
    }

    // Install: without install work the Installing page moves on to the Finish page, with the
    // result it has: nothing was installed.
    next();
    // The Installing page hides both Back and Next, so Cancel is the only way off it.
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);
    EXPECT_EQ(title(), "Gardora Setup - Installing");
    EXPECT_FALSE(visible(wizard_->back_1005));
    EXPECT_FALSE(visible(wizard_->next_1001));
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }));
    EXPECT_EQ(title(), "Gardora Setup - Installation not complete");
    EXPECT_TRUE(visible(wizard_->finish.page));
    EXPECT_FALSE(visible(wizard_->installing.page));
    EXPECT_FALSE(visible(wizard_->back_1005));
    EXPECT_FALSE(visible(wizard_->next_1001));
    // On the Finish page, the Cancel button becomes the Finish button.
    EXPECT_EQ(button_label(wizard_->cancel_2), "Finish");
    // Navigation never passes the last page.
    wizard_navigate(wizard_, 10);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
}

// The Cancel button, the window's close box and Escape must all raise the same warning on every
// page before installing.
TEST_F(WizardTest, CancelAsksForConfirmationOnPagesBeforeInstalling)
{
    start();
    const std::function<void()> ways[] = {[&] { cancel(); }, [&] { close_box(); },
                                          [&] { press_escape(); }};
    for (int page : {10, 15, 20, 30, 40}) {
        go_to(page);
        for (const auto &way : ways) {
            MessageBox box = answering(GTK_RESPONSE_CANCEL, way);
            SCOPED_TRACE(page);
            ASSERT_TRUE(box.seen);
            EXPECT_EQ(box.title, "Warning");
            EXPECT_EQ(box.text, "Setup is not complete.\nYou really want to exit Setup?");
            EXPECT_EQ(box.type, GTK_MESSAGE_WARNING);
            // With Cancel as the default response, pressing Enter in the box declines to exit.
            EXPECT_EQ(box.default_response, GTK_RESPONSE_CANCEL);
            // Declining leaves the wizard running on the same page with its window shown.
            EXPECT_FALSE(wizard_->ended);
            EXPECT_EQ(wizard_->page_code, page);
            EXPECT_TRUE(visible(wizard_->frame));
        }
    }
    // Accepting through the close box ends the wizard and hides its window.
    MessageBox box = answering(GTK_RESPONSE_OK, [&] { close_box(); });
    EXPECT_TRUE(box.seen);
    EXPECT_TRUE(wizard_->ended);
    EXPECT_FALSE(visible(wizard_->frame));
}

TEST_F(WizardTest, FinishEndsWithoutAsking)
{
    // On the Finish page, Cancel is captioned "Завершить" and ends the wizard without any
    // question.
    start("ru_RU.UTF-8");
    go_to(PAGE_READY);
    next();
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }));
    EXPECT_EQ(button_label(wizard_->cancel_2), "Завершить");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wizard_->finish.launch_1020), FALSE);
    MessageBox box = answering(GTK_RESPONSE_CANCEL, [&] { cancel(); });
    EXPECT_FALSE(box.seen);
    EXPECT_TRUE(wizard_->ended);
}

TEST_F(WizardTest, ARunningCalendarHoldsTheWizardOnTheReadyPage)
{
    start();
    go_to(PAGE_READY);
    // Holding the lock named CALENDAR_LOCK_NAME makes the wizard see the program as running when
    // Next is pressed on Ready.
    InstanceLock calendar = instance_lock_open(CALENDAR_LOCK_NAME);
    ASSERT_GE(calendar.fd, 0);

    MessageBox box = answering(GTK_RESPONSE_CANCEL, [&] { next(); });
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Gardora Setup");
    EXPECT_EQ(box.text, "Setup has detected that Gardora is currently running.\nPlease close all "
                        "instances of it now, then click OK to continue, or Cancel to exit.");
    EXPECT_EQ(box.type, GTK_MESSAGE_INFO);
    // Cancel in that box keeps the Ready page and the chosen destination.
    EXPECT_EQ(wizard_->page_code, PAGE_READY);
    EXPECT_EQ(wizard_destination(wizard_), "/srv/programs/Gardora");

    // OK while the calendar still runs asks again; OK after it ended goes on.
    int asked = 0;
    std::function<void()> answer_ok;
    // The third callback runs while the box is up and releases the lock, so the single OK finds
    // nothing running. asked counts how many times the box came up.
    MessageBox again = answering(
        GTK_RESPONSE_OK, [&] { next(); },
        [&] {
            ++asked;
            instance_lock_close(&calendar);
        });
    EXPECT_TRUE(again.seen);
    EXPECT_EQ(asked, 1);
    EXPECT_GE(wizard_->page_code, PAGE_INSTALLING);
}

TEST_F(WizardTest, TheInstallWorkPlugsIntoTheInstallingPage)
{
    // The counters are static because the hooks are lambdas without captures, which can reach only
    // variables of static storage.
    static int started, cancelled;
    started = cancelled = 0;
    InstallWorkHooks hooks = {[](Wizard *) { ++started; },
                              [](Wizard *w) {
                                  ++cancelled;
                                  installing_page_stop_timer(w);
                                  w->install_result = INSTALL_RESULT_INTERRUPTED;
                                  wizard_navigate(w, 10);
                              }};
    start("en_US.UTF-8", hooks);
    go_to(PAGE_READY);
    next();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);
    EXPECT_EQ(label(wizard_->installing.status_1013), "Copying new files...");
    EXPECT_EQ(label(wizard_->installing.currently_installing_1014), "Currently installing Gardora");
    // The bar is the work's to move: a work that reports nothing leaves it empty.
    EXPECT_EQ(wizard_->installing.progress_position, 0);
    EXPECT_EQ(wizard_->installing.progress_timer, 0u);
    // A position of 40 shows as a fraction of 0.4, so positions run from 0 to 100.
    installing_page_set_progress(wizard_, 40);
    EXPECT_DOUBLE_EQ(
        gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(wizard_->installing.progress_1002)), 0.4);
    // Cancel asks as on the other pages; "No" goes on installing.
    MessageBox no = answering(GTK_RESPONSE_CANCEL, [&] { cancel(); });
    EXPECT_TRUE(no.seen);
    EXPECT_EQ(no.title, "Warning");
    EXPECT_EQ(no.text, "Setup is not complete.\nYou really want to exit Setup?");
    EXPECT_EQ(no.default_response, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);
    MessageBox box = answering(GTK_RESPONSE_OK, [&] { cancel(); });
    EXPECT_TRUE(box.seen);
    // Only the OK answer reaches the work's cancel hook, once, and the wizard lands on Finish with
    // the timer stopped.
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->installing.progress_timer, 0u);
    EXPECT_EQ(finish_heading(wizard_->install_result), "Install interrupt.");
}

// Even without hooks, OK while installing ends on Finish as interrupted.
TEST_F(WizardTest, WithoutInstallWorkCancelWhileInstallingInterrupts)
{
    start();
    go_to(PAGE_READY);
    next();
    ASSERT_EQ(wizard_->page_code, PAGE_INSTALLING);
    MessageBox box = answering(GTK_RESPONSE_OK, [&] { cancel(); });
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, INSTALL_RESULT_INTERRUPTED);
    EXPECT_EQ(title(), "Gardora Setup - Installation interrupted");
    // Pumping afterwards checks that nothing later moves the page or ends the wizard by itself.
    pump_events(50);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_FALSE(wizard_->ended);
}

// The wizard with its install work, whose extractor is a shell script.
class InstallingWizard : public WizardTest
{
  protected:
    void TearDown() override
    {
        // installing_work_end is called both here and in end_wizard, so ending the work twice has
        // to be harmless.
        installing_work_end();
        WizardTest::TearDown();
    }

    static InstallPayload script_payload(const char *script)
    {
        // The list names the paths the install writes to its log.
        static const char list[] = "bin\nbin/Gardora\n";
        GBytes *e = g_bytes_new(script, strlen(script));
        // The archive bytes are a placeholder, and the script extractor never reads them.
        GBytes *a = g_bytes_new_static("not read", 8);
        // sizeof list - 1 leaves out the terminating NUL.
        GBytes *l = g_bytes_new_static(list, sizeof list - 1);
        InstallPayload payload(e, a, l);
        // Each buffer is released right after the payload is built, so the payload must hold its
        // own references.
        for (GBytes *b : {e, a, l})
            g_bytes_unref(b);
        return payload;
    }

    // Starts the wizard in locale and installs into a fresh folder: on the Installing page after.
    void install_with(const char *locale, const char *extractor)
    {
        start(locale, installing_work_hooks(script_payload(extractor)));
        go_to(PAGE_DESTINATION);
        // The folder sits under scratch_/apps, so a test can tell whether a failed or cancelled
        // run left its parent behind.
        folder_ = scratch_ + "/apps/Gardora";
        gtk_entry_set_text(GTK_ENTRY(wizard_->destination.folder_1024), folder_.c_str());
        go_to(PAGE_READY);
        next();
        ASSERT_EQ(wizard_->page_code, PAGE_INSTALLING);
    }

    void end_wizard()
    {
        installing_work_end();
        wizard_free(wizard_);
        wizard_ = nullptr;
    }

    static bool exists(const std::string &path)
    {
        return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
    }

    std::string folder_;
};

// The script takes the output folder from its third argument by stripping a leading "-o", then
// writes bin/ and its file there, matching the list in script_payload.
const char UNPACKING_EXTRACTOR[] = "#!/bin/sh\nout=${3#-o}\n"
                                   "mkdir -p \"$out/bin\" && echo calendar >\"$out/bin/Gardora\"\n";
// Fails with exit code 2 and prints no reason, so the wizard can report only the code.
const char FAILING_EXTRACTOR[] = "#!/bin/sh\nexit 2\n";
// 7-Zip's report of a full disk.
const char DISK_FULL_EXTRACTOR[] = "#!/bin/sh\necho 'System ERROR:' >&2\n"
                                   "echo 'errno=28 : No space left on device' >&2\nexit 2\n";

// Each case reaches Finish, shows the failed step with the folder in place of %s, greys the launch
// box and removes the scratch folder.
TEST_F(InstallingWizard, AFailedInstallationNamesTheStepOnTheFinishPageInBothLanguages)
{
    const struct {
        const char *locale, *extractor, *title, *outcome, *failure;
    } cases[] = {
        {"en_US.UTF-8", FAILING_EXTRACTOR, "Gardora Setup - Installation not complete",
         "Gardora was not completely installed.",
         "Could not unpack the archive into %s: the extractor ended with exit code 2"},
        {"ru_RU.UTF-8", FAILING_EXTRACTOR, "Установка Gardora - Установка не завершена",
         "Программа Gardora установлена не полностью. Произошла внутренняя ошибка.",
         "Не удалось распаковать архив в %s: распаковщик завершился с кодом 2"},
        {"en_US.UTF-8", DISK_FULL_EXTRACTOR, "Gardora Setup - Installation not complete",
         "Gardora was not completely installed.",
         "Could not unpack the archive into %s: No space left on device"},
        // The system's own Russian text (the C library's translation).
        {"ru_RU.UTF-8", DISK_FULL_EXTRACTOR, "Установка Gardora - Установка не завершена",
         "Программа Gardora установлена не полностью. Произошла внутренняя ошибка.",
         "Не удалось распаковать архив в %s: На устройстве не осталось свободного места"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.failure);
        install_with(c.locale, c.extractor);
        ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }, 60000));
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(label(wizard_->finish.outcome_1011), c.outcome);
        std::string failure = c.failure;
        // The expected text is completed with this run's folder, which is known only after
        // install_with.
        failure.replace(failure.find("%s"), 2, folder_);
        EXPECT_EQ(label(wizard_->finish.failure_reason), failure);
        EXPECT_TRUE(GTK_WIDGET_VISIBLE(wizard_->finish.failure_reason));
        EXPECT_FALSE(GTK_WIDGET_SENSITIVE(wizard_->finish.launch_1020));
        EXPECT_FALSE(exists(scratch_ + "/apps")) << "the failed run left its folder";
        // The wizard is ended inside the loop so the next case starts fresh with its own locale.
        end_wizard();
    }
}

TEST_F(InstallingWizard, CancelWhileInstallingAsksAndNoLetsTheInstallationComplete)
{
    install_with("en_US.UTF-8", UNPACKING_EXTRACTOR);
    // The work ends while the question is up; the Finish page waits for the answer.
    bool held = false;
    // The third callback runs while the question is up. It waits for the work to report INSTALLED,
    // then pumps for 1.5 seconds to show the Finish page is held until the answer.
    MessageBox no = answering(
        GTK_RESPONSE_CANCEL, [&] { cancel(); },
        [&] {
            ASSERT_TRUE(pump_until(
                [&] { return wizard_->install_result == INSTALL_RESULT_INSTALLED; }, 60000));
            // Longer than the second the work waits before it moves on.
            pump_events(1500);
            held = wizard_->page_code == PAGE_INSTALLING;
        });
    EXPECT_TRUE(no.seen);
    EXPECT_EQ(no.title, "Warning");
    EXPECT_TRUE(held) << "the Finish page came up behind the question";
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }, 60000));
    EXPECT_EQ(wizard_->install_result, INSTALL_RESULT_INSTALLED);
    EXPECT_EQ(title(), "Gardora Setup - Install complete");
    EXPECT_EQ(label(wizard_->finish.failure_reason), "");
    // After "No", the install completes: the unpacked file and uninstall.txt are both in the
    // folder.
    EXPECT_TRUE(exists(folder_ + "/bin/Gardora"));
    EXPECT_TRUE(exists(folder_ + "/uninstall.txt"));
}

TEST_F(InstallingWizard, CancelWhileInstallingAnsweredYesRollsBack)
{
    install_with("en_US.UTF-8", UNPACKING_EXTRACTOR);
    // Escape raises the same question, and OK interrupts the work: the wizard shows interrupted,
    // and the rollback removes the scratch apps folder.
    MessageBox yes = answering(GTK_RESPONSE_OK, [&] { press_escape(); });
    EXPECT_TRUE(yes.seen);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, INSTALL_RESULT_INTERRUPTED);
    EXPECT_EQ(title(), "Gardora Setup - Installation interrupted");
    EXPECT_FALSE(exists(scratch_ + "/apps")) << "the cancelled run left its folder";
}

} // namespace
