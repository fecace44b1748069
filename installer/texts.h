// The installer's texts: every text is an English key looked up at the moment it is shown.
// While Russian is active the key is compared byte for byte with the keys of the Russian table
// in table order and the first equal key gives the text; otherwise the key itself is shown.
#pragma once

#include <string>

// The version shown after the product name.
extern const char PRODUCT_VERSION[];

// The English licence, the key of the table's first pair (CR LF line breaks).
extern const char LICENCE_TEXT[];

// The Russian text of english, or english itself. The result lives as long as english or the
// program.
const char *text_lookup(const char *english);

// The Russian text of english whichever table is active, or english itself; for texts written
// in both languages at once, as the Name[ru] and Comment[ru] keys of desktop entries.
const char *text_russian(const char *english);

// Makes the Russian table active (true) or no table (false).
void texts_activate_russian(bool active);
bool texts_russian_active();
// Number of strings, keys and texts together, in the active table; 0 when none is active.
int texts_active_count();

// A table text as a widget shows it: the line-break pairs LF CR and CR LF, and a lone CR,
// become one LF.
std::string display_text(const char *text);

// A button caption with its "&" mnemonic in GTK's "_" form ("&&" is a literal ampersand).
std::string mnemonic_text(const char *text);
