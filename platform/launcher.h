// Hands a file or an address to the desktop's default application.
#pragma once

// Starts xdg-open on target with an argument vector (never through a shell) and does not wait
// for it. False when the launcher could not be started.
bool launch_default_application(const char *target);

// Called once the launcher has ended: whether it reported success (exit status 0).
typedef void (*LaunchFinished)(bool succeeded, void *data);

// Starts xdg-open on target as launch_default_application does and calls finished from the
// main loop when it has ended. False, without a call, when the launcher could not be started.
bool launch_default_application_watched(const char *target, LaunchFinished finished, void *data);
