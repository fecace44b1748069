// Hands a file or an address to the desktop's default application.
#pragma once

// Starts xdg-open on target with an argument vector (never through a shell) and does not wait
// for it. False when the launcher could not be started.
bool launch_default_application(const char *target);
