/*
 * Drives the uninstaller's GTK dialog on a real display. Each test builds the dialog with
 * open_dialog, sometimes first lays out a small installation and registry key in a scratch tree,
 * then clicks its buttons and runs the main loop with pump_until until the window is destroyed.
 * Message boxes raised by the dialog are answered from a 20 ms timer in MessageAnswerer, which
 * records each box's text and type and returns a chosen response. That lets tests steer the
 * running-copy check and read the result. The language is a process-wide setting that some tests
 * switch to Russian and TearDown switches back.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "tests/uninstaller/uninstall_fixture.h"
#include "uninstaller/uninstall_dialog.h"
#include "uninstaller/uninstall_texts.h"
#include "tests/display_check.h"

namespace
{

// Caches the first answer in a function-local static, so GTK is initialised at most once per
// process. Without DISPLAY the && stops before gtk_init_check is tried.
bool gui_available()
{
    static bool available = g_getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    return available;
}

// Every GUI test starts with this, handing gui_available's answer to the shared display check
// before any widget is built.
#define REQUIRE_DISPLAY() SKIP_OR_FAIL_WITHOUT_DISPLAY(gui_available())

// Runs all pending GTK events, then sleeps 5 ms, until condition holds or limit_s seconds pass. It
// reports nothing on timeout, so callers assert the condition afterwards. The condition is tested
// before each round, so one that already holds returns without touching the loop.
void pump_until(const std::function<bool()> &condition, int limit_s = 30)
{
    gint64 end_us = g_get_monotonic_time() + gint64(limit_s) * G_USEC_PER_SEC;
    while (!condition() && g_get_monotonic_time() < end_us) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(5000);
    }
}

// One message box as MessageAnswerer saw it: its primary text and its GTK message type.
struct Message {
    std::string text;
    GtkMessageType type;
};

// Answers every message box that opens, as a user would, and records what it said.
struct MessageAnswerer {
    // Boxes in the order they were answered. push_back runs before answer is called, so inside
    // answer seen.size() already counts the current box.
    std::vector<Message> seen;
    // Chooses the response for each box; the default accepts every box with OK.
    std::function<int(const Message &)> answer = [](const Message &) { return GTK_RESPONSE_OK; };
    guint source = 0;

    // The timer fires only while some main loop iterates, through pump_until or a loop run inside
    // a click handler. An answerer must therefore exist before the click that raises a box.
    MessageAnswerer() { source = g_timeout_add(20, on_tick, this); }
    // Removing the source stops the timer from calling on_tick with a pointer to a destroyed
    // object.
    ~MessageAnswerer() { g_source_remove(source); }

    // Scans all toplevels for mapped message dialogs not yet marked. For each one it checks that
    // the box carries the uninstaller's title in the current language, records it and answers it
    // with gtk_dialog_response. Returning TRUE keeps the timer running.
    static gboolean on_tick(gpointer data)
    {
        MessageAnswerer *self = static_cast<MessageAnswerer *>(data);
        GList *windows = gtk_window_list_toplevels();
        for (GList *w = windows; w; w = w->next) {
            GtkWidget *widget = GTK_WIDGET(w->data);
            // A box can stay mapped for a moment after its response, so the "answered" mark keeps
            // a later tick from answering it twice.
            if (!GTK_IS_MESSAGE_DIALOG(widget) || !GTK_WIDGET_MAPPED(widget) ||
                g_object_get_data(G_OBJECT(widget), "answered"))
                continue;
            g_object_set_data(G_OBJECT(widget), "answered", widget);
            gchar *text = nullptr;
            GtkMessageType type = GTK_MESSAGE_OTHER;
            // g_object_get hands back a fresh copy of the text that must be freed; a null text
            // becomes an empty string.
            g_object_get(widget, "text", &text, "message-type", &type, NULL);
            Message message{text ? text : "", type};
            g_free(text);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget)), uninstall_texts_russian()
                                                                       ? "Удаление Gardora 1.0"
                                                                       : "Uninstall Gardora 1.0");
            self->seen.push_back(message);
            gtk_dialog_response(GTK_DIALOG(widget), self->answer(message));
        }
        // Only the list is freed; it holds no reference to the windows.
        g_list_free(windows);
        return TRUE;
    }
};

// Member order matters. scratch is built first so the overrides can point into it, and it is
// destroyed last, after the environment is restored. The registry goes to a folder in the scratch
// tree and the runtime folder to the tree itself. folder is the installation the dialog is pointed
// at.
class UninstallDialogTest : public testing::Test
{
  protected:
    ScratchFolder scratch;
    EnvOverride registry{"GARDORA_REGISTRY_DIR", scratch.path + "/registry"};
    EnvOverride runtime{"XDG_RUNTIME_DIR", scratch.path};
    std::string folder = scratch.path + "/Gardora/";
    UninstallDialog *dialog = nullptr;
    // Set by the window's destroy handler. Tests use it to see that the dialog has ended, and
    // TearDown uses it to avoid destroying the window twice.
    bool destroyed = false;

    void TearDown() override
    {
        if (dialog && !destroyed)
            gtk_widget_destroy(dialog->window);
        // The language choice is global; resetting it keeps a Russian test from changing the texts
        // the next test expects.
        uninstall_texts_use_russian(false);
    }

    void open_dialog()
    {
        // The dialog gets the uninstaller's own path inside folder; the missing-log messages show
        // it looks for folder + uninstall.txt beside it.
        dialog = build_uninstall_dialog(folder + "uninstall");
        // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK
        // can cast.
        g_signal_connect(dialog->window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer flag) {
                             *static_cast<bool *>(flag) = true;
                         }),
                         &destroyed);
        gtk_widget_show_all(dialog->window);
        // Waits until the window is on screen, because the answerer ignores unmapped windows and
        // the tests read widget state afterwards.
        pump_until([&] { return GTK_WIDGET_MAPPED(dialog->window); });
    }

    // A tiny installation: one folder, one file, the program, the log (5 lines, and
    // missing_lines more that name nothing) and a registry key.
    void install(int missing_lines = 0)
    {
        g_mkdir_with_parents((folder + "bin").c_str(), 0700);
        write_file(folder + "bin/Gardora", "payload");
        write_file(folder + "uninstall", "payload");
        std::string log = "bin\nbin/Gardora\n";
        // Missing lines are spread over 100 folders; for example i = 205 writes gone/5/f205, which
        // names nothing on disk.
        for (int i = 0; i < missing_lines; ++i)
            log += "gone/" + std::to_string(i % 100) + "/f" + std::to_string(i) + "\n";
        write_file(folder + "uninstall.txt", log + "uninstall\nuninstall.txt\n" + folder + "\n");
        // The uninstall key that gardora_registered looks for; its presence tells whether the
        // registry part of the removal ran.
        registry_write_value(RegistryRoot::local_machine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora",
                             "DisplayName", "Gardora 1.0");
    }

    // Next, then the main loop runs until the dialog has ended (the removal and its result
    // come on the loop).
    void click_next_and_wait()
    {
        gtk_button_clicked(GTK_BUTTON(dialog->next_button));
        // A long log can take a while to remove, so the wait is raised from the default 30 seconds
        // to 120.
        pump_until([&] { return destroyed; }, 120);
    }

    bool gardora_registered()
    {
        return registry_key_exists(
            RegistryRoot::local_machine,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora");
    }
};

std::string label_text(GtkWidget *label)
{
    return gtk_label_get_text(GTK_LABEL(label));
}

std::string button_text(GtkWidget *button)
{
    // gtk_button_get_label returns the label as set, with the underscore marking the mnemonic,
    // which is why the expected texts keep it.
    return gtk_button_get_label(GTK_BUTTON(button));
}

TEST_F(UninstallDialogTest, ShowsTheEnglishTexts)
{
    REQUIRE_DISPLAY();
    open_dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog->window)), "Uninstall Gardora 1.0");
    EXPECT_EQ(label_text(dialog->intro_label),
              "Now Gardora 1.0 will be removed from your computer.");
    EXPECT_EQ(label_text(dialog->advice_label),
              "Click Next if you wish to completely remove Gardora.\n\nClick Cancel if you want "
              "to quit Uninstall.");
    EXPECT_EQ(button_text(dialog->next_button), "_Next>");
    EXPECT_EQ(button_text(dialog->cancel_button), "C_ancel");
    // Next is the default widget, so Enter in the dialog presses it.
    EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(dialog->next_button));
}

TEST_F(UninstallDialogTest, AUkrainianLocaleShowsTheRussianTexts)
{
    REQUIRE_DISPLAY();
    // The locale string goes through the same choice the program makes, and a Ukrainian locale is
    // expected to pick the Russian texts.
    uninstall_texts_use_russian(locale_selects_russian("uk_UA.UTF-8"));
    open_dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog->window)), "Удаление Gardora 1.0");
    EXPECT_EQ(label_text(dialog->intro_label),
              "Сейчас программа Gardora 1.0 будет удалена с вашего компьютера.");
    EXPECT_EQ(label_text(dialog->advice_label),
              "Если Вы действительно хотите деинсталлировать приложение, нажмите кнопку "
              "\"Далее\".\n\nДля выхода из этой программы нажмите кнопку \"Отмена\".");
    EXPECT_EQ(button_text(dialog->next_button), "Да_лее>");
    EXPECT_EQ(button_text(dialog->cancel_button), "Отмена");
}

TEST_F(UninstallDialogTest, WidgetsSitAtTheTemplateRectangles)
{
    REQUIRE_DISPLAY();
    open_dialog();
    // Until the first size allocation GTK gives a widget a 1-pixel placeholder, so the test waits
    // for a real width before comparing.
    pump_until([&] { return dialog->cancel_button->allocation.width > 1; });
    struct {
        GtkWidget *widget;
        // Height -1 leaves the height to the wrapped text, which depends on the font, so for those
        // rows only x, y and width are compared.
        int x, y, width, height; // pixels; -1: the text's own height
    } expected[] = {
        {dialog->picture, 11, 11, 30, 33},         {dialog->intro_label, 56, 13, 296, -1},
        {dialog->advice_label, 11, 67, 341, -1},   {dialog->next_button, 72, 132, 75, 23},
        {dialog->cancel_button, 207, 132, 75, 23},
    };
    for (const auto &e : expected) {
        GtkAllocation a = e.widget->allocation;
        EXPECT_EQ(a.x, e.x) << gtk_widget_get_name(e.widget);
        EXPECT_EQ(a.y, e.y) << gtk_widget_get_name(e.widget);
        EXPECT_EQ(a.width, e.width) << gtk_widget_get_name(e.widget);
        if (e.height >= 0) {
            EXPECT_EQ(a.height, e.height) << gtk_widget_get_name(e.widget);
        }
    }
    // The texts end above the buttons in both languages.
    EXPECT_LE(dialog->advice_label->allocation.y + dialog->advice_label->allocation.height, 132);
    // The layout is 356 pixels wide, so the advice label at x 11 with width 341 leaves 4 pixels on
    // the right.
    EXPECT_EQ(dialog->layout->allocation.width, 356);
    EXPECT_EQ(dialog->layout->allocation.height, 166);
}

TEST_F(UninstallDialogTest, RussianTextsFitAboveTheButtons)
{
    REQUIRE_DISPLAY();
    uninstall_texts_use_russian(true);
    open_dialog();
    // The Russian texts are longer; waiting for a real height lets the test see how they wrapped.
    pump_until([&] { return dialog->advice_label->allocation.height > 1; });
    EXPECT_LE(dialog->intro_label->allocation.y + dialog->intro_label->allocation.height,
              dialog->advice_label->allocation.y);
    EXPECT_LE(dialog->advice_label->allocation.y + dialog->advice_label->allocation.height, 132);
}

TEST_F(UninstallDialogTest, CancelRemovesNothing)
{
    REQUIRE_DISPLAY();
    install();
    open_dialog();
    // Cancel ends the dialog inside the click, with no loop run, and leaves the exit code at 0.
    gtk_button_clicked(GTK_BUTTON(dialog->cancel_button));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(path_exists(folder + "uninstall.txt"));
    EXPECT_TRUE(path_exists(folder + "bin/Gardora"));
    EXPECT_TRUE(gardora_registered());
    EXPECT_EQ(uninstall_exit_code(), 0);
}

TEST_F(UninstallDialogTest, NextRemovesTheInstallationAndSaysSo)
{
    REQUIRE_DISPLAY();
    install();
    open_dialog();
    MessageAnswerer answerer;
    click_next_and_wait();
    // Exactly one box, the result; there is no running-copy notice because no instance lock is
    // held.
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "The program is removed completely!");
    EXPECT_EQ(answerer.seen[0].type, GTK_MESSAGE_INFO);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(path_exists(folder));
    EXPECT_FALSE(gardora_registered());
}

TEST_F(UninstallDialogTest, AMissingLogIsNamedWithItsFullPathAndNothingIsRemoved)
{
    REQUIRE_DISPLAY();
    install();
    // Without its log the removal is expected to stop before touching anything, leaving the files
    // and the key.
    g_unlink((folder + "uninstall.txt").c_str());
    uninstall_texts_use_russian(true);
    open_dialog();
    MessageAnswerer answerer;
    click_next_and_wait();
    // Two boxes: first the error naming the log's full path, then the incomplete-removal warning.
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0].text,
              "Не найден файл " + folder + "uninstall.txt\nс информацией для удаления.");
    EXPECT_EQ(answerer.seen[0].type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(answerer.seen[1].text, "Программа удалена не полностью!");
    EXPECT_EQ(answerer.seen[1].type, GTK_MESSAGE_WARNING);
    EXPECT_TRUE(path_exists(folder + "bin/Gardora"));
    EXPECT_TRUE(gardora_registered());
}

TEST_F(UninstallDialogTest, EnglishMissingLogMessage)
{
    REQUIRE_DISPLAY();
    // No installation is laid out, so the log is missing too; this checks the English forms of the
    // same two messages.
    open_dialog();
    MessageAnswerer answerer;
    click_next_and_wait();
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0].text, "Can not open file " + folder + "uninstall.txt");
    EXPECT_EQ(answerer.seen[1].text, "The program is not removed completely!");
}

TEST_F(UninstallDialogTest, ARunningCalendarIsNoticedUntilItIsClosed)
{
    REQUIRE_DISPLAY();
    install();
    open_dialog();
    // Holds the named instance lock that the dialog checks on Next as a sign of a running copy.
    InstanceLock calendar = instance_lock_open("MutexGardora");
    ASSERT_GE(calendar.fd, 0);
    const std::string notice = "There is a running copy of Gardora.\nPlease close all instances "
                               "of it now, then click OK to continue, or Cancel to exit.";

    // Cancel on the notice: back to the dialog with nothing removed.
    {
        // Scoped so that its timer is gone before the second answerer starts; otherwise both would
        // answer the same boxes.
        MessageAnswerer answerer;
        answerer.answer = [](const Message &) { return GTK_RESPONSE_CANCEL; };
        // The notice is answered while the click is still running, so seen can be checked right
        // after it.
        gtk_button_clicked(GTK_BUTTON(dialog->next_button));
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].text, notice);
        EXPECT_EQ(answerer.seen[0].type, GTK_MESSAGE_INFO);
    }
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(path_exists(folder + "uninstall.txt"));
    EXPECT_TRUE(gardora_registered());

    // A later Next checks again; OK repeats the check until the calendar has been closed.
    MessageAnswerer answerer;
    // The first notice arrives with seen.size() at 1 and is accepted with the lock still held, so
    // the check repeats. The second arrives with size 2 and closes the lock before OK. The third
    // box is then the result.
    answerer.answer = [&](const Message &message) {
        if (message.text == notice && answerer.seen.size() == 2)
            instance_lock_close(&calendar);
        return GTK_RESPONSE_OK;
    };
    click_next_and_wait();
    ASSERT_EQ(answerer.seen.size(), 3u);
    EXPECT_EQ(answerer.seen[0].text, notice);
    EXPECT_EQ(answerer.seen[1].text, notice);
    EXPECT_EQ(answerer.seen[2].text, "The program is removed completely!");
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(path_exists(folder));
    instance_lock_close(&calendar);
}

// Reads "Removing... n of m" (or its Russian form) into n and m.
bool parse_progress(const std::string &text, unsigned long *done, unsigned long *total)
{
    // The Russian form reads the middle word with %7s: at most 7 bytes plus the terminator fit the
    // 8-byte word. The word is then compared with "из". Either form must fill both numbers to
    // count.
    char word[8] = "";
    return sscanf(text.c_str(), "Removing... %lu of %lu", done, total) == 2 ||
           (sscanf(text.c_str(), "Удаление... %lu %7s %lu", done, word, total) == 3 &&
            std::string(word) == "из");
}

TEST_F(UninstallDialogTest, TheRemovalRunsBesideTheMainLoopAndShowsHowFarItHasCome)
{
    REQUIRE_DISPLAY();
    // The 5 lines of the installation plus the 100000 that name nothing; every count shown must
    // carry this total.
    const unsigned long LINES = 5 + 100000;
    install(100000);
    open_dialog();
    std::string label_at_result;
    double fraction_at_result = -1;
    MessageAnswerer answerer;
    // Reads the label and the bar while the result box is open, when the removal has finished but
    // the dialog still stands.
    answerer.answer = [&](const Message &) {
        label_at_result = label_text(dialog->progress_label);
        fraction_at_result = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(dialog->progress_bar));
        return GTK_RESPONSE_OK;
    };
    // The progress strip stays hidden until Next is pressed.
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog->progress_bar));

    gtk_button_clicked(GTK_BUTTON(dialog->next_button));
    // Next comes back at once: the removal and its result follow on the main loop.
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog->progress_label));
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog->progress_bar));
    // Both buttons are insensitive while the removal runs, so neither can be pressed a second
    // time.
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(dialog->next_button));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(dialog->cancel_button));

    // Every count shown is of the whole log and never goes back.
    unsigned long last_done = 0;
    pump_until(
        [&] {
            if (destroyed)
                return true;
            std::string text = label_text(dialog->progress_label);
            unsigned long done = 0, total = 0;
            // An empty label is skipped, because the count may not have been written yet.
            if (!text.empty()) {
                EXPECT_TRUE(parse_progress(text, &done, &total)) << text;
                EXPECT_EQ(total, LINES) << text;
                EXPECT_GE(done, last_done) << text;
                EXPECT_LE(done, total) << text;
                last_done = done;
            }
            return false;
        },
        120);
    ASSERT_TRUE(destroyed);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "The program is removed completely!");
    // The last count shown is the full 100005 of 100005, and the bar is full.
    EXPECT_EQ(label_at_result, "Removing... 100005 of 100005");
    EXPECT_DOUBLE_EQ(fraction_at_result, 1.0);
    EXPECT_FALSE(path_exists(folder));
    EXPECT_FALSE(gardora_registered());
}

TEST_F(UninstallDialogTest, TheRussianProgressCountsInRussian)
{
    REQUIRE_DISPLAY();
    uninstall_texts_use_russian(true);
    install();
    open_dialog();
    std::string label_at_result;
    MessageAnswerer answerer;
    answerer.answer = [&](const Message &) {
        label_at_result = label_text(dialog->progress_label);
        return GTK_RESPONSE_OK;
    };
    click_next_and_wait();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "Программа полностью удалена!");
    EXPECT_EQ(label_at_result, "Удаление... 5 из 5");
}

TEST_F(UninstallDialogTest, TheProgressStripOpensBelowTheTemplate)
{
    REQUIRE_DISPLAY();
    install(20000);
    open_dialog();
    MessageAnswerer answerer;
    GtkAllocation label = {}, bar = {}, layout = {}, cancel = {};
    int text_width = 0, text_height = 0;
    // The allocations are taken while the result box is open, by which time the strip has been
    // shown and sized.
    answerer.answer = [&](const Message &) {
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(dialog->progress_label)),
                                    &text_width, &text_height);
        label = dialog->progress_label->allocation;
        bar = dialog->progress_bar->allocation;
        layout = dialog->layout->allocation;
        cancel = dialog->cancel_button->allocation;
        return GTK_RESPONSE_OK;
    };
    click_next_and_wait();
    ASSERT_EQ(answerer.seen.size(), 1u);
    // The template's buttons stay where they are; the strip sits under them, inside the dialog.
    EXPECT_EQ(cancel.y, 132);
    EXPECT_GE(label.y, cancel.y + cancel.height);
    EXPECT_GE(bar.y, label.y + label.height);
    EXPECT_LE(bar.y + bar.height, layout.height);
    // The strip lines up with the advice label: x 11 and width 341.
    EXPECT_EQ(label.x, 11);
    EXPECT_EQ(bar.width, 341);
    // The count is read whole.
    EXPECT_GT(text_height, 0);
    EXPECT_LE(text_height, label.height);
    EXPECT_LE(text_width, label.width);
}

TEST_F(UninstallDialogTest, TheCloseBoxWaitsForTheRemovalToEnd)
{
    REQUIRE_DISPLAY();
    install(20000);
    open_dialog();
    MessageAnswerer answerer;
    gtk_button_clicked(GTK_BUTTON(dialog->next_button));

    // The close box, as the window manager delivers it, while the removal runs.
    GdkEvent *close = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops the reference the event holds on its window, so one is taken here.
    // send_event marks the event as sent from outside, as a window manager's request is.
    close->any.window = GDK_WINDOW(g_object_ref(dialog->window->window));
    close->any.send_event = TRUE;
    gtk_main_do_event(close);
    gdk_event_free(close);
    // The delete-event is refused while the removal runs, so the window survives and the removal
    // still ends with its result box.
    EXPECT_FALSE(destroyed);

    pump_until([&] { return destroyed; });
    ASSERT_TRUE(destroyed);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "The program is removed completely!");
    EXPECT_FALSE(path_exists(folder));
    EXPECT_FALSE(gardora_registered());
}

} // namespace
