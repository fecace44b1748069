// The uninstaller's texts: English keys with their Russian translations, looked up byte for byte
// when shown; the key itself when nothing matches or English is active.
#pragma once

#include "gardora_version.h"

#define UNINSTALL_VERSION GARDORA_VERSION

// Chooses the Russian table for the rest of the run, or none.
void uninstall_texts_use_russian(bool russian);
bool uninstall_texts_russian(void);

// True when the language of a locale name such as "uk_UA.UTF-8" is one the Russian table serves:
// Russian, Ukrainian, Belarusian, Lithuanian, Kazakh, Kyrgyz or Uzbek.
bool locale_selects_russian(const char *locale_name);

// The text for key in the active table. Static storage; never freed.
const char *uninstall_lookup(const char *key);

// "Uninstall Gardora 1.0" in the active language. Newly allocated (g_free).
char *uninstall_caption(void);

// The text as a widget shows it: a line feed followed by a carriage return is one line break.
// Newly allocated (g_free).
char *uninstall_display_text(const char *text);

// A button text with "&" before its access key as a GTK mnemonic label ("_" before the key).
// Newly allocated (g_free).
char *uninstall_mnemonic_label(const char *text);
