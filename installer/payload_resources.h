// The payload the installer carries as GLib resources: /RT_RCDATA/144 the extractor, 145 the
// archive of the installation tree, 146 the list of its folders and files, 147 the room the
// unpacked tree takes (decimal bytes).
#pragma once

#include "installer/install_work.h"

// A missing resource stays null and is written as an empty file.
InstallPayload payload_from_resources();
