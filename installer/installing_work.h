// The Installing page's install work: what the wizard runs when the page is activated and when
// Cancel is pressed on it.
#pragma once

#include "installer/install_work.h"
#include "installer/wizard.h"

// Hooks that run the install work with the payload on the wizard's pages.
InstallWorkHooks installing_work_hooks(const InstallPayload &payload);
// Stops a work still running (its window operations are dropped) and forgets it; for the end
// of the program, before the wizard is freed.
void installing_work_end();
