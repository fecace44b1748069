// Finding a garden work or a plant by what a user typed: its number, its English name or its
// name in the user's language, without regard to case, or the start of one of its words.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

enum { NAME_NOT_FOUND = -1, NAME_AMBIGUOUS = -2, NAME_TOO_LONG = -3 };

// No name is longer: a longer text is refused before it is compared with any.
enum { NAME_MAX_CHARS = 100 };
// A text that fits no name gives at most this many near misses.
enum { NAME_MAX_NEAR_MISSES = 5 };

// The result of one lookup: the position found (0..count-1), NAME_NOT_FOUND, NAME_AMBIGUOUS or
// NAME_TOO_LONG. candidates holds the positions that fit equally well (ambiguous) or the
// closest near misses (not found), best first; it is empty when the position was found.
struct NameMatch {
    int position;
    GArray *candidates; // of int; g_array_free when done
};

// Looks text up among count names, each given in English (english[i]) and in the user's
// language (translated[i], may equal the English one), with other English words for it in
// aliases[i] (aliases or its entries may be NULL), which match by their start only. A whole
// number 0..count-1 is the position itself. A text of more than NAME_MAX_CHARS characters is
// too long. Else a name equal to text wins; else the names that have a word beginning with text
// (or that begin with it); else nothing, with the names within a few typing mistakes of text as
// near misses. Case and accents of letters are compared as GLib folds them.
NameMatch match_name(const char *text, const char *const *english, const char *const *translated,
                     const char *const *aliases, int count);

// text case-folded and normalised, so that "Ё" and "ё", "A" and "a" compare equal; "" for NULL
// or for text that is not UTF-8.
std::string fold_name(const char *text);

// The characters of a UTF-8 text.
std::vector<gunichar> name_characters(const std::string &text);

// Levenshtein's edit distance in characters (insertions, deletions, substitutions), computed
// only within Ukkonen's band of max_distance diagonals on either side of the main one: a
// distance beyond max_distance comes back as max_distance + 1.
size_t bounded_edit_distance(const std::vector<gunichar> &a, const std::vector<gunichar> &b,
                             size_t max_distance);
