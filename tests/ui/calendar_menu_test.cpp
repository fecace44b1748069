#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/moon/plant_catalogue.h"
#include "app/shell/app_state.h"
#include "app/ui/calendar_menu.h"
#include "app/ui/calendar_print.h"
#include "app/ui/calendar_view.h"
#include "app/ui/main_content.h"
#include "tests/ui/ui_fixture.h"

namespace
{

std::string ini_for(int work, int plant, long date)
{
    char *text = g_strdup_printf("[Common]\ncur_plant_date=%ld\ncur_plant_work=%d\n"
                                 "cur_plant_plant=%d\ncur_plant_filtr=0\n",
                                 date, work, plant);
    std::string s = text;
    g_free(text);
    return s;
}

// Output of a program run with args; empty when it cannot run.
std::string output_of(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    char *out = NULL;
    int status = 0;
    std::string result;
    if (g_spawn_sync(NULL, argv.data(), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, &out, NULL, &status,
                     NULL) &&
        WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result = out;
    g_free(out);
    return result;
}

// Blanks and line ends of any length read as one blank, as text extraction may change them.
std::string squeezed(const std::string &text)
{
    std::istringstream words(text);
    std::string result, word;
    while (words >> word)
        result += (result.empty() ? "" : " ") + word;
    return result;
}

// Runs check on each visible top-level window of type, from inside the nested main loop of a
// modal dialog, until check returns true; gives up after about 30 seconds.
struct DialogWatch {
    GType type;
    std::function<bool(GtkWidget *)> check;
    int rounds = 0;
    bool done = false;
};

gboolean watch_dialogs(gpointer data)
{
    DialogWatch *watch = (DialogWatch *)data;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w && !watch->done; w = w->next) {
        GtkWidget *window = GTK_WIDGET(w->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(window, watch->type) && gtk_widget_get_visible(window))
            watch->done = watch->check(window);
    }
    g_list_free(windows);
    if (!watch->done && ++watch->rounds > 600) {
        ADD_FAILURE() << "the expected dialog did not come or was not ready";
        GList *open = gtk_window_list_toplevels();
        for (GList *w = open; w; w = w->next) {
            if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, watch->type) && GTK_IS_DIALOG(w->data))
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        }
        g_list_free(open);
        watch->done = true;
    }
    if (watch->done)
        return FALSE;
    return TRUE;
}

std::vector<std::string> menu_labels()
{
    std::vector<std::string> labels;
    GList *menus = gtk_menu_get_for_attach_widget(calendar_area);
    if (!menus)
        return labels;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menus->data));
    for (GList *i = items; i; i = i->next)
        labels.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(i->data)))));
    g_list_free(items);
    return labels;
}

GtkWidget *menu_item(int index)
{
    GList *menus = gtk_menu_get_for_attach_widget(calendar_area);
    if (!menus)
        return NULL;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menus->data));
    GtkWidget *item = GTK_WIDGET(g_list_nth_data(items, index));
    g_list_free(items);
    return item;
}

class CalendarMenuTest : public MainWindowTest
{
  protected:
    std::string folder() const
    {
        char *cwd = g_get_current_dir();
        std::string result = cwd;
        g_free(cwd);
        return result;
    }
};

TEST_F(CalendarMenuTest, ItemsSpeakEnglish)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    EXPECT_EQ(menu_labels(),
              (std::vector<std::string>{"Export to calendar file…", "Print…", "Copy report"}));
}

TEST_F(CalendarMenuTest, ItemsSpeakRussian)
{
    OPEN_WINDOW_OR_SKIP("ru_RU.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Экспорт в файл календаря…", "Печать…",
                                                       "Копировать отчёт"}));
}

TEST_F(CalendarMenuTest, RightClickOpensTheMenuAndLeftClickDoesNot)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    GtkWidget *menu = GTK_WIDGET(gtk_menu_get_for_attach_widget(calendar_area)->data);
    for (int button : {1, 3}) {
        GdkEvent *press = gdk_event_new(GDK_BUTTON_PRESS);
        press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(calendar_area)));
        press->button.button = button;
        press->button.x = day_cells[9].x0 + 3;
        press->button.y = day_cells[9].y0 + 3;
        press->button.time = GDK_CURRENT_TIME;
        gtk_widget_event(calendar_area, press);
        gdk_event_free(press);
        pump();
        EXPECT_EQ(gtk_widget_get_visible(menu), button == 3) << "button " << button;
        gtk_menu_popdown(GTK_MENU(menu));
        pump();
    }
}

TEST_F(CalendarMenuTest, CopyReportPutsTheShownMonthsReportOnTheClipboard)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(3, 0, local_time_of(2009, 3, 10)).c_str());
    GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "before", -1);
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(2)));
    char *copied = gtk_clipboard_wait_for_text(clipboard);
    ASSERT_NE(copied, nullptr);
    std::string text = copied;
    g_free(copied);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Gardora (March 2009).");
    EXPECT_NE(text.find("\nGarden work: Weeding\nThe Most Favourable periods: "), std::string::npos)
        << text;
    char *shown = shown_report_text();
    EXPECT_EQ(text, shown);
    g_free(shown);
}

TEST_F(CalendarMenuTest, PrintingMakesOnePdfPageWithCaptionCalendarAndReport)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    std::string pdf = folder() + "/month.pdf";
    GError *error = NULL;
    EXPECT_EQ(print_shown_month(GTK_WINDOW(main_window), pdf.c_str(), &error),
              GTK_PRINT_OPERATION_RESULT_APPLY);
    ASSERT_EQ(error, nullptr) << error->message;

    std::string info = output_of({"pdfinfo", pdf});
    EXPECT_NE(info.find("\nPages:           1\n"), std::string::npos) << info;
    std::string text = squeezed(output_of({"pdftotext", "-enc", "UTF-8", pdf, "-"}));
    char *report = shown_report_text();
    std::string report_text = report;
    g_free(report);
    const std::string plant = g_array_index(articles_plant, PlantRecord, 7).name;
    // A line of runs from the report, with the heading before it.
    size_t heading = report_text.find("The Most Favourable periods: \n");
    ASSERT_NE(heading, std::string::npos);
    size_t runs_from = report_text.find('\n', heading) + 1;
    std::string runs = report_text.substr(runs_from, report_text.find('\n', runs_from) - runs_from);
    for (const std::string &expected :
         {std::string("Calendar for month March 2009"), "Plant/replant: " + plant,
          std::string("Garden work: Plant/replant"), squeezed(runs), std::string("unsuccessful"),
          std::string("neutral"), std::string("favourable")}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    }
    // Day numbers of the calendar grid.
    EXPECT_NE(text.find("29 30 31"), std::string::npos) << text;
    if (g_getenv("GARDORA_KEEP_PDF"))
        output_of({"cp", pdf, g_getenv("GARDORA_KEEP_PDF")});
    g_unlink(pdf.c_str());
}

GtkWidget *find_descendant(GtkWidget *widget, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget))
        return widget;
    GtkWidget *found = NULL;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c && !found; c = c->next)
            found = find_descendant(GTK_WIDGET(c->data), type);
        g_list_free(children);
    }
    return found;
}

TEST_F(CalendarMenuTest, ExportDialogProposesTheMonthsFileAndWritesIt)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(1, 7, local_time_of(2009, 3, 10)).c_str());
    const std::string here = folder();
    std::string proposed;
    int seen = 0;
    // First the proposed name is read from the name field and the folder moved to the test's;
    // once the dialog names a file there, it is accepted.
    DialogWatch watch = {GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
                             GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
                             if (seen++ == 0) {
                                 GtkWidget *entry = find_descendant(dialog, GTK_TYPE_ENTRY);
                                 if (entry)
                                     proposed = gtk_entry_get_text(GTK_ENTRY(entry));
                                 gtk_file_chooser_set_current_folder(chooser, here.c_str());
                                 gtk_file_chooser_set_current_name(chooser, proposed.c_str());
                                 return false;
                             }
                             char *name = gtk_file_chooser_get_filename(chooser);
                             bool ready = name && here + "/" + proposed == name;
                             g_free(name);
                             if (ready)
                                 gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                             return ready;
                         }};
    g_timeout_add(50, watch_dialogs, &watch);
    gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(0)));
    pump();
    EXPECT_EQ(proposed, "gardora-2009-03.ics");
    std::string file = here + "/gardora-2009-03.ics";
    char *ics = NULL;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &ics, NULL, NULL));
    std::string text = ics;
    g_free(ics);
    g_unlink(file.c_str());
    EXPECT_EQ(text.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    const std::string plant = g_array_index(articles_plant, PlantRecord, 7).name;
    EXPECT_NE(text.find("SUMMARY:Gardora: favourable for Harvesting (fast use)\\, " + plant),
              std::string::npos)
        << text;
}

TEST_F(CalendarMenuTest, FailedExportIsToldInAMessageDialogAndWritesNothing)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_for(0, 7, local_time_of(2009, 3, 10)).c_str());
    const std::string target = folder() + "/missing/gardora-2009-03.ics";
    std::string told;
    DialogWatch watch = {GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget *dialog) {
                             char *text = NULL;
                             g_object_get(dialog, "text", &text, NULL);
                             told = text ? text : "";
                             g_free(text);
                             gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
                             return true;
                         }};
    g_timeout_add(50, watch_dialogs, &watch);
    EXPECT_FALSE(export_shown_month_or_tell(GTK_WINDOW(main_window), target.c_str()));
    EXPECT_EQ(told, "Could not export to “" + target + "”: No such file or directory");
    EXPECT_FALSE(g_file_test((folder() + "/missing").c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
