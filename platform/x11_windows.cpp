/*
 * Lists top-level client windows with their _NET_WM_PID, matches them by WM_CLASS, and raises or
 * closes them through client messages. Operations that walk or message windows run under
 * IgnoreXErrors, so a window that vanishes midway does not end the program. find_window_of_process
 * and ask_windows_to_close build on list_top_level_windows. wait_for_process_end polls until the
 * process is reaped or gone.
 */
#include "platform/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

// Windows may vanish between listing and reading them; such errors are expected and ignored
// for the duration of one operation, after which the previous handler is back.
class IgnoreXErrors
{
  public:
    explicit IgnoreXErrors(Display *display) : display_(display)
    {
        // Syncing before swapping handlers sends errors from earlier requests to the previous
        // handler instead of discarding them.
        XSync(display_, False);
        previous_ = XSetErrorHandler(on_x_error);
    }
    ~IgnoreXErrors()
    {
        // Syncing before restoring makes errors from requests made in this scope arrive while they
        // are still ignored.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

  private:
    // Replaces Xlib's default handler, which ends the program, with one that discards the error.
    static int on_x_error(Display *, XErrorEvent *) { return 0; }
    Display *display_;
    XErrorHandler previous_;
};

static bool read_cardinal(Display *display, Window window, const char *property, long *value)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = NULL;
    Atom atom = XInternAtom(display, property, False);
    // Asks for one 32-bit unit at offset 0; the value counts only when exactly one item of format
    // 32 came back.
    bool found = XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data) == Success &&
                 data && count == 1 && format == 32;
    if (found)
        *value = *(long *)data; // 32-bit properties arrive as longs in Xlib
    if (data)
        XFree(data);
    return found;
}

static bool has_property(Display *display, Window window, Atom atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = NULL;
    // A length of 0 fetches no data but still reports the type; type None means the window lacks
    // the property.
    int status = XGetWindowProperty(display, window, atom, 0, 0, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

// A window manager reparents clients into frames; the client is the descendant with WM_STATE.
static Window find_managed_client(Display *display, Window window, Atom wm_state, int depth)
{
    // Depth counts levels still allowed below this one; 3 from a root child reaches its
    // great-grandchildren.
    if (has_property(display, window, wm_state))
        return window;
    if (depth == 0)
        return None;
    Window root = None, parent = None, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        // XQueryTree lists children bottom to top, so walking backwards makes the topmost matching
        // descendant win; the loop stops at the first match.
        for (unsigned int i = count; i-- > 0 && found == None;)
            found = find_managed_client(display, children[i], wm_state, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

std::vector<TopLevelWindow> list_top_level_windows(Display *display)
{
    std::vector<TopLevelWindow> windows;
    IgnoreXErrors ignore(display);
    Atom wm_state = XInternAtom(display, "WM_STATE", False);
    Window root = None, parent = None, *children = NULL;
    unsigned int count = 0;
    // The root's children are the top-level windows, or the manager's frames, bottom first, and
    // the result keeps that order.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return windows;
    for (unsigned int i = 0; i < count; i++) {
        Window client = find_managed_client(display, children[i], wm_state, 3);
        if (client == None) {
            // No window manager: the top-level window is the client, if it is shown at all.
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            client = children[i];
        }
        long pid = 0;
        // A missing or malformed _NET_WM_PID leaves pid at 0.
        if (!read_cardinal(display, client, "_NET_WM_PID", &pid))
            pid = 0;
        windows.push_back({client, (pid_t)pid});
    }
    if (children)
        XFree(children);
    return windows;
}

bool window_has_class(Display *display, Window window, const char *class_name)
{
    IgnoreXErrors ignore(display);
    // Starting both fields at NULL lets the frees below skip strings that were never filled.
    XClassHint hint = {NULL, NULL};
    if (!XGetClassHint(display, window, &hint))
        return false;
    bool same = hint.res_class && g_ascii_strcasecmp(hint.res_class, class_name) == 0;
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return same;
}

Window find_window_of_process(Display *display, const char *class_name, pid_t pid)
{
    // The list is walked bottom first, so the lowest matching window in the stacking order is
    // returned.
    for (const TopLevelWindow &w : list_top_level_windows(display)) {
        if (w.pid == pid && window_has_class(display, w.window, class_name))
            return w.window;
    }
    return None;
}

static void send_to_root(Display *display, Window window, Atom type, long data0)
{
    // Zero-initialising leaves the unused data words l[2] to l[4] at 0.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = CurrentTime;
    // Requests to a window manager go to the root with these masks, since the manager selects
    // substructure redirection there.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void raise_x_window(Display *display, Window window)
{
    IgnoreXErrors ignore(display);
    // Source indication 2 (a pager): managers honour it even from a background program, which
    // a plain request from an application may not get.
    send_to_root(display, window, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 2);
    // Without a manager, the message above reaches nobody and this map-and-raise alone shows the
    // window; the flush sends both requests before returning.
    XMapRaised(display, window);
    XFlush(display);
}

int ask_windows_to_close(Display *display, pid_t pid)
{
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int asked = 0;
    // Listing installs and removes its own error guard, so the guard here only covers the sends
    // below.
    std::vector<TopLevelWindow> windows = list_top_level_windows(display);
    IgnoreXErrors ignore(display);
    for (const TopLevelWindow &w : windows) {
        if (w.pid != pid)
            continue;
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w.window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        // A WM_PROTOCOLS message carries the protocol atom in l[0] and a timestamp in l[1].
        event.xclient.data.l[0] = (long)delete_window;
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask delivers the event to the client that created the window.
        XSendEvent(display, w.window, False, NoEventMask, &event);
        // Counts messages sent; whether a window closes is up to its program.
        asked++;
    }
    XFlush(display);
    return asked;
}

static bool process_has_ended(pid_t pid)
{
    int status = 0;
    // With WNOHANG, waitpid returns pid when it reaps the child, 0 while the child runs, and -1
    // otherwise.
    pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == pid)
        return true;
    if (reaped == 0)
        return false;
    // Not our child: it runs as long as it can still be signalled.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

bool wait_for_process_end(pid_t pid, int timeout_ms)
{
    // For timeout_ms 500 the deadline is 500000 µs away, about 250 polls at 2 ms each.
    gint64 deadline_us = g_get_monotonic_time() + (gint64)timeout_ms * 1000;
    for (;;) {
        if (process_has_ended(pid))
            return true;
        // The process is checked before the deadline, so a timeout of 0 still checks once.
        if (g_get_monotonic_time() >= deadline_us)
            return false;
        g_usleep(2000);
    }
}
