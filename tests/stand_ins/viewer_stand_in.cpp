// A stand-in for the help viewer: one plain X window of class "HH Parent" carrying its process
// id. Each start appends "<pid> <arguments>" to the file named by VIEWER_STAND_IN_LOG. With
// VIEWER_STAND_IN_IGNORE_CLOSE=1 it ignores WM_DELETE_WINDOW and has to be killed; with
// VIEWER_STAND_IN_HIDDEN=1 it never shows its window, like a viewer that is still starting.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (const char *log_path = getenv("VIEWER_STAND_IN_LOG")) {
        if (FILE *log = fopen(log_path, "a")) {
            fprintf(log, "%d", (int)getpid());
            for (int i = 1; i < argc; i++)
                fprintf(log, " %s", argv[i]);
            fputc('\n', log);
            fclose(log);
        }
    }
    const char *ignore = getenv("VIEWER_STAND_IN_IGNORE_CLOSE");
    bool ignore_close = ignore && strcmp(ignore, "1") == 0;
    const char *hidden = getenv("VIEWER_STAND_IN_HIDDEN");
    bool show = !(hidden && strcmp(hidden, "1") == 0);

    Display *display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0,
                                        WhitePixel(display, DefaultScreen(display)));
    XClassHint hint = {(char *)"hh", (char *)"HH Parent"};
    XSetClassHint(display, window, &hint);
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char *)&pid, 1);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    if (show)
        XMapWindow(display, window);
    XFlush(display);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == delete_window &&
            !ignore_close)
            break;
    }
    XCloseDisplay(display);
    return 0;
}
