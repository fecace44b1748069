// Shared helpers of the shell's GUI tests: a display, main-loop pumping, a scratch folder and
// a recording stand-in for xdg-open.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string.h>
#include <string>
#include <vector>
#include "tests/display_check.h"

// Opens GTK on the test display once; false without a display.
inline bool gui_available()
{
    static bool available = g_getenv("DISPLAY") && gtk_init_check(NULL, NULL);
    return available;
}

#define REQUIRE_DISPLAY() SKIP_OR_FAIL_WITHOUT_DISPLAY(gui_available())

inline void pump_events(int duration_ms = 50)
{
    gint64 end_us = g_get_monotonic_time() + duration_ms * 1000;
    do {
        gdk_flush();
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    } while (g_get_monotonic_time() < end_us);
}

// Pumps the main loop until condition holds or timeout_ms passed; returns the condition.
template <typename Condition> bool pump_until(Condition condition, int timeout_ms = 20000)
{
    gint64 end_us = g_get_monotonic_time() + (gint64)timeout_ms * 1000;
    while (!condition()) {
        if (g_get_monotonic_time() > end_us)
            return false;
        pump_events(10);
    }
    return true;
}

inline std::string make_scratch_folder()
{
    char *path = g_dir_make_tmp("gardora-shell-XXXXXX", NULL);
    std::string folder = path ? path : "";
    g_free(path);
    return folder;
}

inline void remove_folder(const std::string &folder)
{
    if (folder.empty())
        return;
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0)
        g_printerr("could not remove %s\n", folder.c_str());
}

inline std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> lines;
    char *text = NULL;
    if (!g_file_get_contents(path.c_str(), &text, NULL, NULL))
        return lines;
    char **parts = g_strsplit(text, "\n", -1);
    for (char **p = parts; *p; p++) {
        if (**p)
            lines.push_back(*p);
    }
    g_strfreev(parts);
    g_free(text);
    return lines;
}

// Puts an "xdg-open" first on PATH that adds each argument it gets, one a line, to a log.
class FakeDesktopOpener
{
  public:
    FakeDesktopOpener() : folder_(make_scratch_folder()), log_(folder_ + "/opened.log")
    {
        // The whole log is rewritten under a lock and renamed into place, so a reader sees
        // every line complete or not at all.
        std::string script = "#!/bin/sh\nexec 9>>'" + log_ + ".lock'\nflock 9\n{ cat '" + log_ +
                             "' 2>/dev/null; printf '%s\\n' \"$@\"; } > '" + log_ +
                             ".new' && mv '" + log_ + ".new' '" + log_ + "'\n";
        std::string program = folder_ + "/xdg-open";
        g_file_set_contents(program.c_str(), script.c_str(), -1, NULL);
        g_chmod(program.c_str(), 0755);
        saved_path_ = g_getenv("PATH") ? g_getenv("PATH") : "/usr/bin:/bin";
        g_setenv("PATH", (folder_ + ":" + saved_path_).c_str(), TRUE);
    }
    ~FakeDesktopOpener()
    {
        g_setenv("PATH", saved_path_.c_str(), TRUE);
        remove_folder(folder_);
    }
    std::vector<std::string> opened() const { return read_lines(log_); }
    // Waits for count targets to arrive (the opener runs asynchronously).
    std::vector<std::string> wait_for(size_t count, int timeout_ms = 20000) const
    {
        pump_until([&] { return opened().size() >= count; }, timeout_ms);
        return opened();
    }

    // Waits until no stand-in opener runs any more: every one started before this call has then
    // written its line. False when some still run after timeout_ms.
    bool wait_until_all_done(int timeout_ms = 20000) const
    {
        return pump_until([&] { return !any_running(); }, timeout_ms);
    }

  private:
    bool any_running() const
    {
        const std::string program = folder_ + "/xdg-open";
        GDir *proc = g_dir_open("/proc", 0, NULL);
        bool running = false;
        while (const char *entry = proc ? g_dir_read_name(proc) : NULL) {
            if (!g_ascii_isdigit(entry[0]))
                continue;
            char *text = NULL;
            gsize length = 0;
            std::string path = std::string("/proc/") + entry + "/cmdline";
            if (g_file_get_contents(path.c_str(), &text, &length, NULL)) {
                // The arguments are separated by NULs: look at each of them.
                for (gsize at = 0; at < length && !running; at += strlen(text + at) + 1)
                    running = program == text + at;
            }
            g_free(text);
            if (running)
                break;
        }
        if (proc)
            g_dir_close(proc);
        return running;
    }

    std::string folder_;
    std::string log_;
    std::string saved_path_;
};

// The first text view inside a widget, NULL when there is none.
inline GtkWidget *text_view_inside(GtkWidget *widget)
{
    if (GTK_IS_TEXT_VIEW(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return NULL;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget *found = NULL;
    for (GList *c = children; c && !found; c = c->next)
        found = text_view_inside(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// The text view of the about dialog on the screen, NULL while none is shown.
inline GtkWidget *shown_about_text_view()
{
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = NULL;
    for (GList *w = windows; w && !found; w = w->next) {
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = text_view_inside(GTK_WIDGET(w->data));
    }
    g_list_free(windows);
    return found;
}
