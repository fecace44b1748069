#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "tests/uninstaller/uninstall_fixture.h"
#include "uninstaller/uninstall_dialog.h"
#include "uninstaller/uninstall_texts.h"
#include "tests/display_check.h"

namespace
{

bool gui_available()
{
    static bool available = g_getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    return available;
}

#define REQUIRE_DISPLAY() SKIP_OR_FAIL_WITHOUT_DISPLAY(gui_available())

void pump_until(const std::function<bool()> &condition)
{
    gint64 end_us = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!condition() && g_get_monotonic_time() < end_us) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(5000);
    }
}

struct Message {
    std::string text;
    GtkMessageType type;
};

// Answers every message box that opens, as a user would, and records what it said.
struct MessageAnswerer {
    std::vector<Message> seen;
    std::function<int(const Message &)> answer = [](const Message &) { return GTK_RESPONSE_OK; };
    guint source = 0;

    MessageAnswerer() { source = g_timeout_add(20, on_tick, this); }
    ~MessageAnswerer() { g_source_remove(source); }

    static gboolean on_tick(gpointer data)
    {
        MessageAnswerer *self = static_cast<MessageAnswerer *>(data);
        GList *windows = gtk_window_list_toplevels();
        for (GList *w = windows; w; w = w->next) {
            GtkWidget *widget = GTK_WIDGET(w->data);
            if (!GTK_IS_MESSAGE_DIALOG(widget) || !GTK_WIDGET_MAPPED(widget) ||
                g_object_get_data(G_OBJECT(widget), "answered"))
                continue;
            g_object_set_data(G_OBJECT(widget), "answered", widget);
            gchar *text = nullptr;
            GtkMessageType type = GTK_MESSAGE_OTHER;
            g_object_get(widget, "text", &text, "message-type", &type, NULL);
            Message message{text ? text : "", type};
            g_free(text);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget)), uninstall_texts_russian()
                                                                       ? "Удаление Gardora 1.0"
                                                                       : "Uninstall Gardora 1.0");
            self->seen.push_back(message);
            gtk_dialog_response(GTK_DIALOG(widget), self->answer(message));
        }
        g_list_free(windows);
        return TRUE;
    }
};

class UninstallDialogTest : public testing::Test
{
  protected:
    ScratchFolder scratch;
    EnvOverride registry{"GARDORA_REGISTRY_DIR", scratch.path + "/registry"};
    EnvOverride runtime{"XDG_RUNTIME_DIR", scratch.path};
    std::string folder = scratch.path + "/Gardora/";
    UninstallDialog *dialog = nullptr;
    bool destroyed = false;

    void TearDown() override
    {
        if (dialog && !destroyed)
            gtk_widget_destroy(dialog->window);
        uninstall_texts_use_russian(false);
    }

    void open_dialog()
    {
        dialog = build_uninstall_dialog(folder + "uninstall");
        g_signal_connect(dialog->window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer flag) {
                             *static_cast<bool *>(flag) = true;
                         }),
                         &destroyed);
        gtk_widget_show_all(dialog->window);
        pump_until([&] { return GTK_WIDGET_MAPPED(dialog->window); });
    }

    // A tiny installation: one folder, one file, the program, the log and a registry key.
    void install()
    {
        g_mkdir_with_parents((folder + "bin").c_str(), 0700);
        write_file(folder + "bin/Gardora", "payload");
        write_file(folder + "uninstall", "payload");
        write_file(folder + "uninstall.txt",
                   "bin\nbin/Gardora\nuninstall\nuninstall.txt\n" + folder + "\n");
        registry_write_value(RegistryRoot::local_machine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora",
                             "DisplayName", "Gardora 1.0");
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
    EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(dialog->next_button));
}

TEST_F(UninstallDialogTest, AUkrainianLocaleShowsTheRussianTexts)
{
    REQUIRE_DISPLAY();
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
    pump_until([&] { return dialog->cancel_button->allocation.width > 1; });
    struct {
        GtkWidget *widget;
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
    EXPECT_EQ(dialog->layout->allocation.width, 356);
    EXPECT_EQ(dialog->layout->allocation.height, 166);
}

TEST_F(UninstallDialogTest, RussianTextsFitAboveTheButtons)
{
    REQUIRE_DISPLAY();
    uninstall_texts_use_russian(true);
    open_dialog();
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
    gtk_button_clicked(GTK_BUTTON(dialog->next_button));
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
    g_unlink((folder + "uninstall.txt").c_str());
    uninstall_texts_use_russian(true);
    open_dialog();
    MessageAnswerer answerer;
    gtk_button_clicked(GTK_BUTTON(dialog->next_button));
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
    open_dialog();
    MessageAnswerer answerer;
    gtk_button_clicked(GTK_BUTTON(dialog->next_button));
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0].text, "Can not open file " + folder + "uninstall.txt");
    EXPECT_EQ(answerer.seen[1].text, "The program is not removed completely!");
}

TEST_F(UninstallDialogTest, ARunningCalendarIsNoticedUntilItIsClosed)
{
    REQUIRE_DISPLAY();
    install();
    open_dialog();
    InstanceLock calendar = instance_lock_open("MutexGardora");
    ASSERT_GE(calendar.fd, 0);
    const std::string notice = "There is a running copy of Gardora.\nPlease close all instances "
                               "of it now, then click OK to continue, or Cancel to exit.";

    // Cancel on the notice: back to the dialog with nothing removed.
    {
        MessageAnswerer answerer;
        answerer.answer = [](const Message &) { return GTK_RESPONSE_CANCEL; };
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
    answerer.answer = [&](const Message &message) {
        if (message.text == notice && answerer.seen.size() == 2)
            instance_lock_close(&calendar);
        return GTK_RESPONSE_OK;
    };
    gtk_button_clicked(GTK_BUTTON(dialog->next_button));
    ASSERT_EQ(answerer.seen.size(), 3u);
    EXPECT_EQ(answerer.seen[0].text, notice);
    EXPECT_EQ(answerer.seen[1].text, notice);
    EXPECT_EQ(answerer.seen[2].text, "The program is removed completely!");
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(path_exists(folder));
    instance_lock_close(&calendar);
}

} // namespace
