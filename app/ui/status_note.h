// Short notes in the main window's status bar: what an action just did.
#pragma once

// Shows text in the status bar until the pointer's date readout takes it back.
void show_status_note(const char *text);
