// watch_redraw: checks that another program's window keeps answering the X server while that
// program works. It covers the window with a window of its own, uncovers it, and waits until the
// window has painted its top rows as they were: only the program can do that, the server keeps
// no copy of a covered window here.
//
//   watch_redraw uncovered <window> <top-rows>
//     One round on a window whose program is stopped: succeeds when the uncovered top rows are
//     NOT as they were (so a redraw seen later is the program's own work).
//   watch_redraw while <window> <top-rows> <file> <limit-seconds>
//     Rounds while file exists. Fails when a round waits more than limit-seconds for the redraw
//     while the file still exists, or when the window goes while it does. Succeeds when at least
//     one redraw came while the file existed and the rows below top-rows (the progress shown)
//     took at least two different looks meanwhile. Prints what it saw.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace
{

struct Look {
    bool ok = false;
    uint64_t top = 0;    // hash of the rows above top_rows
    uint64_t bottom = 0; // hash of the rows from top_rows down
};

int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

uint64_t fnv(uint64_t hash, const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

Look capture(Display *display, Window window, int top_rows)
{
    Look look;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return look;
    XImage *image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return look;
    size_t row_bytes = static_cast<size_t>(image->bytes_per_line);
    look.top = look.bottom = 14695981039346656037ULL;
    for (int y = 0; y < image->height; ++y) {
        const char *row = image->data + row_bytes * static_cast<size_t>(y);
        size_t used =
            static_cast<size_t>(image->width) * static_cast<size_t>(image->bits_per_pixel) / 8;
        if (y < top_rows)
            look.top = fnv(look.top, row, used);
        else
            look.bottom = fnv(look.bottom, row, used);
    }
    XDestroyImage(image);
    look.ok = true;
    return look;
}

// Maps an opaque window over window and takes it away again.
bool cover_and_uncover(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    XSetWindowAttributes set;
    set.override_redirect = True;
    set.background_pixel = BlackPixel(display, DefaultScreen(display));
    Window cover =
        XCreateWindow(display, root, x, y, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
    return true;
}

bool file_exists(const char *path)
{
    return g_file_test(path, G_FILE_TEST_EXISTS);
}

// The window's settled look: two captures a moment apart whose top rows agree (the progress
// below them may move on).
Look settled_look(Display *display, Window window, int top_rows)
{
    Look last = capture(display, window, top_rows);
    for (int i = 0; i < 100 && last.ok; ++i) {
        g_usleep(50000);
        Look now = capture(display, window, top_rows);
        if (!now.ok || now.top == last.top)
            return now;
        last = now;
    }
    return last;
}

int check_uncovered(Display *display, Window window, int top_rows)
{
    Look before = capture(display, window, top_rows);
    if (!before.ok || !cover_and_uncover(display, window)) {
        fprintf(stderr, "no window to cover\n");
        return 2;
    }
    Look after = capture(display, window, top_rows);
    if (after.ok && after.top == before.top) {
        fprintf(stderr, "the server redrew the stopped window itself: this check cannot work\n");
        return 1;
    }
    printf("a stopped program leaves its uncovered window unpainted\n");
    return 0;
}

int watch_while(Display *display, Window window, int top_rows, const char *file, int limit_s)
{
    int rounds_during = 0;
    std::set<uint64_t> progress_looks;
    while (file_exists(file)) {
        Look reference = settled_look(display, window, top_rows);
        if (!reference.ok) {
            if (!file_exists(file))
                break;
            fprintf(stderr, "the window went while %s still exists\n", file);
            return 1;
        }
        if (file_exists(file))
            progress_looks.insert(reference.bottom);
        cover_and_uncover(display, window);
        gint64 limit_us = g_get_monotonic_time() + gint64(limit_s) * G_USEC_PER_SEC;
        bool redrawn = false;
        while (!redrawn) {
            Look now = capture(display, window, top_rows);
            bool running = file_exists(file);
            if (now.ok && now.top == reference.top) {
                redrawn = true;
                if (running) {
                    ++rounds_during;
                    progress_looks.insert(now.bottom);
                }
                break;
            }
            if (!running)
                break;
            if (!now.ok) {
                fprintf(stderr, "the window went while %s still exists\n", file);
                return 1;
            }
            if (g_get_monotonic_time() > limit_us) {
                fprintf(stderr, "no redraw within %d s while %s still exists\n", limit_s, file);
                return 1;
            }
            g_usleep(20000);
        }
        g_usleep(100000);
    }
    printf("%d redraws while the work ran, %zu looks of the progress\n", rounds_during,
           progress_looks.size());
    if (rounds_during < 1) {
        fprintf(stderr, "the window never redrew while the work ran\n");
        return 1;
    }
    if (progress_looks.size() < 2) {
        fprintf(stderr, "the progress never changed while the work ran\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    // A window that goes between two requests is an answer here, not a reason to stop.
    XSetErrorHandler(ignore_errors);
    Window window = static_cast<Window>(strtoul(argv[2], nullptr, 0));
    int top_rows = atoi(argv[3]);
    int status = 2;
    if (strcmp(argv[1], "uncovered") == 0 && argc == 4)
        status = check_uncovered(display, window, top_rows);
    else if (strcmp(argv[1], "while") == 0 && argc == 6)
        status = watch_while(display, window, top_rows, argv[4], atoi(argv[5]));
    XCloseDisplay(display);
    return status;
}
