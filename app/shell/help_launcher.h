// Starts, raises and closes the help viewer.
#pragma once

// Asks a help viewer that this program started, and that still runs, to close.
void close_help(void);
