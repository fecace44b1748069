#include "tests/installer/wizard_fixture.h"

#include "platform/instance_lock.h"

namespace
{

struct Step {
    const char *button; // "next", "back" or "" for the start
    int code;
    const char *title;
    bool back_shown, next_shown;
    const char *next_caption;
};

TEST_F(WizardTest, NavigationWalksThePagesBothWays)
{
    start();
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
        pump_events(5);
        SCOPED_TRACE(step.title);
        EXPECT_EQ(wizard_->page_code, step.code);
        EXPECT_EQ(title(), step.title);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(visible(pages[i]), codes[i] == step.code) << "page " << codes[i];
        EXPECT_EQ(visible(wizard_->back_1005), step.back_shown);
        EXPECT_EQ(visible(wizard_->next_1001), step.next_shown);
        EXPECT_EQ(button_label(wizard_->next_1001), mnemonic_text(step.next_caption));
        EXPECT_EQ(button_label(wizard_->cancel_2), "C_ancel");
    }

    // Install: without install work the Installing page moves on to the Finish page.
    next();
    EXPECT_EQ(wizard_->page_code, PAGE_INSTALLING);
    EXPECT_EQ(title(), "Gardora Setup - Installing");
    EXPECT_FALSE(visible(wizard_->back_1005));
    EXPECT_FALSE(visible(wizard_->next_1001));
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }));
    EXPECT_EQ(title(), "Gardora Setup - Install complete");
    EXPECT_TRUE(visible(wizard_->finish.page));
    EXPECT_FALSE(visible(wizard_->installing.page));
    EXPECT_FALSE(visible(wizard_->back_1005));
    EXPECT_FALSE(visible(wizard_->next_1001));
    EXPECT_EQ(button_label(wizard_->cancel_2), "Finish");
    // Navigation never passes the last page.
    wizard_navigate(wizard_, 10);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
}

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
            EXPECT_EQ(box.default_response, GTK_RESPONSE_CANCEL);
            EXPECT_FALSE(wizard_->ended);
            EXPECT_EQ(wizard_->page_code, page);
            EXPECT_TRUE(visible(wizard_->frame));
        }
    }
    MessageBox box = answering(GTK_RESPONSE_OK, [&] { close_box(); });
    EXPECT_TRUE(box.seen);
    EXPECT_TRUE(wizard_->ended);
    EXPECT_FALSE(visible(wizard_->frame));
}

TEST_F(WizardTest, FinishEndsWithoutAsking)
{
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
    InstanceLock calendar = instance_lock_open(CALENDAR_LOCK_NAME);
    ASSERT_GE(calendar.fd, 0);

    MessageBox box = answering(GTK_RESPONSE_CANCEL, [&] { next(); });
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Gardora Setup");
    EXPECT_EQ(box.text, "Setup has detected that Gardora is currently running.\nPlease close all "
                        "instances of it now, then click OK to continue, or Cancel to exit.");
    EXPECT_EQ(box.type, GTK_MESSAGE_INFO);
    EXPECT_EQ(wizard_->page_code, PAGE_READY);
    EXPECT_EQ(wizard_destination(wizard_), "/srv/programs/Gardora");

    // OK while the calendar still runs asks again; OK after it ended goes on.
    int asked = 0;
    std::function<void()> answer_ok;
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
    installing_page_set_progress(wizard_, 40);
    EXPECT_DOUBLE_EQ(
        gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(wizard_->installing.progress_1002)), 0.4);
    MessageBox box = answering(GTK_RESPONSE_OK, [&] { cancel(); });
    EXPECT_FALSE(box.seen) << "Cancel while installing asks nothing";
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->installing.progress_timer, 0u);
    EXPECT_EQ(finish_heading(wizard_->install_result), "Install interrupt.");
}

TEST_F(WizardTest, WithoutInstallWorkCancelWhileInstallingInterrupts)
{
    start();
    go_to(PAGE_READY);
    next();
    ASSERT_EQ(wizard_->page_code, PAGE_INSTALLING);
    cancel();
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_EQ(wizard_->install_result, INSTALL_RESULT_INTERRUPTED);
    pump_events(50);
    EXPECT_EQ(wizard_->page_code, PAGE_FINISH);
    EXPECT_FALSE(wizard_->ended);
}

} // namespace
