// Starts, raises and closes the help viewer.
#pragma once

#include <X11/X.h>
#include <sys/types.h>

// The "help" action: brings the viewer this program started to the front, or starts one.
void open_help(void);

// Asks a help viewer that this program started, and that still runs, to close.
void close_help(void);

// Restores a minimised window and makes it the foreground window.
void raise_window(Window window);

// Asks every window of process_id to close and waits up to timeout_ms for the process to end.
// 0: the process could not be reached or killed; 1: it ended by itself; 2: it was killed.
int end_process_politely(pid_t process_id, int timeout_ms);

// The viewer process being tracked, 0 when none (for tests and diagnostics).
pid_t help_viewer_pid(void);

extern const char *const HELP_VIEWER_CLASS;
extern const int HELP_EXIT_GRACE_MS;
