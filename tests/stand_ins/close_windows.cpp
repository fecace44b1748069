// close_windows <pid>: asks every top-level window of a process to close, as a click on its
// close box does. Exit code 0 when at least one window was asked.
#include <X11/Xlib.h>
#include <stdlib.h>

#include "platform/x11_windows.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    pid_t pid = static_cast<pid_t>(atol(argv[1]));
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    int asked = ask_windows_to_close(display, pid);
    XCloseDisplay(display);
    return asked > 0 ? 0 : 1;
}
