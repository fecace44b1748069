// Top-level windows of other programs on the X display: found by their WM_CLASS and the process
// id in _NET_WM_PID, raised through the window manager, asked to close with WM_DELETE_WINDOW.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>
#include <vector>

struct TopLevelWindow {
    Window window; // the client window (the one carrying WM_CLASS), not a manager's frame
    pid_t pid;     // from _NET_WM_PID; 0 when the window does not say
};

// Client windows that are shown or minimised, bottom of the stacking order first. Hidden helper
// windows (such as a toolkit's unmapped group leader) are left out.
std::vector<TopLevelWindow> list_top_level_windows(Display *display);

// The class part of WM_CLASS equals class_name without regard to ASCII case.
bool window_has_class(Display *display, Window window, const char *class_name);

// The first listed window of class_name owned by pid, or 0.
Window find_window_of_process(Display *display, const char *class_name, pid_t pid);

// Restores a minimised window and brings it to the front: asks the window manager through
// _NET_ACTIVE_WINDOW and, for a display without one, raises it directly.
void raise_x_window(Display *display, Window window);

// Sends WM_DELETE_WINDOW to every listed window owned by pid; returns how many were asked.
int ask_windows_to_close(Display *display, pid_t pid);

// Waits up to timeout_ms for process pid to end (reaping it when it is our child).
bool wait_for_process_end(pid_t pid, int timeout_ms);
