// The report link when the desktop's opener fails: the calendar shows the report in its own
// window, says where the file is, and copies the text.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/stat.h>

#include "app/ui/calendar_menu.h"
#include "app/ui/month_export.h"
#include "app/ui/text_report.h"
#include "app/ui/main_content.h"
#include "app/ui/report_window.h"
#include "app/ui/text_report.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// Settings text for the fixture's gardora.ini: the given work index and date as a time value, with
// plant and filter both 0.
std::string ini_text(int work, long date)
{
    return "[Common]\ncur_plant_date=" + std::to_string(date) +
           "\ncur_plant_work=" + std::to_string(work) + "\ncur_plant_plant=0\ncur_plant_filtr=0\n";
}

// The visible window titled title, NULL when there is none.
GtkWidget *window_titled(const std::string &title)
{
    // When several visible windows carry the title, the last one in the list wins.
    GtkWidget *found = NULL;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next)
        if (GTK_IS_WINDOW(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(w->data)), title.c_str()) == 0)
            found = GTK_WIDGET(w->data);
    // Only the list is freed; the windows in it are not released here.
    g_list_free(windows);
    return found;
}

// A stand-in xdg-open, first on PATH for the test, that ends with a given status after noting
// that it ran (its note is renamed into place once written).
class StandInOpener
{
  public:
    // PATH is saved before anything changes, so the destructor can restore it exactly.
    explicit StandInOpener(int status) : saved_path_(g_getenv("PATH"))
    {
        // The XXXXXX in the template is replaced to give a folder of its own for each use.
        char *dir = g_dir_make_tmp("gardora-opener-XXXXXX", NULL);
        dir_ = dir;
        g_free(dir);
        ran_ = dir_ + "/ran";
        // The script writes its first argument to ran.new and then renames it to ran, so asked()
        // never sees a half-written note; it then exits with the chosen status.
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + ran_ + ".new' && mv '" +
                                   ran_ + ".new' '" + ran_ + "'\nexit " + std::to_string(status) +
                                   "\n";
        const std::string opener = dir_ + "/xdg-open";
        g_file_set_contents(opener.c_str(), script.c_str(), -1, NULL);
        // The script needs execute permission, or the PATH lookup would pass over it.
        chmod(opener.c_str(), 0755);
        // Putting the folder first on PATH makes a lookup of xdg-open find this script before any
        // installed one.
        g_setenv("PATH", (dir_ + ":" + saved_path_).c_str(), TRUE);
    }
    ~StandInOpener()
    {
        // PATH is restored first; the note may not exist if the opener never ran, in which case
        // that unlink simply fails.
        g_setenv("PATH", saved_path_.c_str(), TRUE);
        g_unlink(ran_.c_str());
        g_unlink((dir_ + "/xdg-open").c_str());
        g_rmdir(dir_.c_str());
    }
    // The file the opener was asked to open, once it has run.
    std::string asked() const
    {
        char *text = NULL;
        // An empty result means no finished note yet: either the opener has not run or its rename
        // has not happened.
        if (!g_file_get_contents(ran_.c_str(), &text, NULL, NULL))
            return "";
        std::string result = text;
        g_free(text);
        // Only the first line, the argument the script printed, is kept; without a newline, find
        // gives npos and substr keeps the whole text.
        return result.substr(0, result.find('\n'));
    }

  private:
    std::string saved_path_, dir_, ran_;
};

class ReportWindowTest : public MainWindowTest
{
};

TEST_F(ReportWindowTest, FailingOpenerLeavesTheReportInTheCalendarsOwnWindow)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini_text(3, local_time_of(2009, 3, 10)).c_str());
    StandInOpener opener(3); // xdg-open's "no handler" status
    show_text_report(model, GTK_WINDOW(main_window));
    const std::string title = "Gardora: textual presentation";
    GtkWidget *window = NULL;
    // The loop pumps events and looks for the report window until it appears or a minute has
    // passed.
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!window && g_get_monotonic_time() < deadline) {
        pump();
        window = window_titled(title);
    }
    ASSERT_NE(window, nullptr) << "no report window within a minute";
    // The note is read only after the window is found; an empty name means the opener was never
    // called.
    const std::string file = opener.asked();
    ASSERT_FALSE(file.empty());

    // The window says where the file is and shows what the file holds.
    char *report = shown_report_text(model);
    char *written = NULL;
    // The file handed to the opener must hold exactly the text the model reports.
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &written, NULL, NULL));
    EXPECT_STREQ(written, report);
    g_free(written);
    // Depth-first walk with an explicit stack over every widget under the window; for each kind
    // sought, the last match visited is the one kept.
    std::vector<GtkWidget *> pending = {window};
    std::string label_text, view_text;
    GtkWidget *copy = NULL;
    while (!pending.empty()) {
        GtkWidget *widget = pending.back();
        pending.pop_back();
        if (GTK_IS_LABEL(widget) && gtk_label_get_selectable(GTK_LABEL(widget)))
            label_text = gtk_label_get_text(GTK_LABEL(widget));
        if (GTK_IS_TEXT_VIEW(widget)) {
            GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            view_text = text;
            g_free(text);
            // The report is shown read-only.
            EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(widget)));
        }
        // The copy button is recognised by its stock label.
        if (GTK_IS_BUTTON(widget) &&
            g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), GTK_STOCK_COPY) == 0)
            copy = widget;
        if (GTK_IS_CONTAINER(widget)) {
            GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList *c = children; c; c = c->next)
                pending.push_back(GTK_WIDGET(c->data));
            g_list_free(children);
        }
    }
    EXPECT_EQ(view_text, report);
    EXPECT_NE(label_text.find(file), std::string::npos) << label_text;
    ASSERT_NE(copy, nullptr);
    GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Seeding the clipboard with other text means a click that copies nothing cannot pass the
    // comparison below.
    gtk_clipboard_set_text(clipboard, "before", -1);
    gtk_button_clicked(GTK_BUTTON(copy));
    // This call waits in a main loop until the clipboard returns its text.
    char *copied = gtk_clipboard_wait_for_text(clipboard);
    EXPECT_STREQ(copied, report);
    g_free(copied);
    g_free(report);
    // The window is destroyed and its events pumped before the written report is removed.
    gtk_widget_destroy(window);
    pump();
    g_unlink(file.c_str());
}

} // namespace
