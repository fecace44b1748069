// Finding the garden's town by its name in Debian's offline geonames database (libgeonames:
// some 24,000 towns of 15,000 people and more, with their region, country, time zone and
// coordinates). A town is found by its English name or by its name in the user's language,
// without regard to case, and the start of a name is enough. No GTK here: the report tool
// searches too.
#pragma once

#include <gio/gio.h>

struct Town {
    char *name;         // in the user's language when the database has it, else English
    char *region;       // the state, land or oblast; "" when the database gives none
    char *country;      // in the user's language
    char *country_code; // ISO 3166 two letters: "RU"
    char *zone;         // the town's time zone: "Europe/Moscow"
    double lat_deg;     // north positive
    double lon_deg;     // east positive
    unsigned population;
};

// The towns that match text, best first: those whose name (in either language) begins with
// text before those where only a later word does, each group most populous first; at most
// max_count of them. An empty array for empty text, text of more than NAME_MAX_CHARS (100)
// characters, or no match. Free with towns_free.
GArray *town_search(const char *text, guint max_count);
void towns_free(GArray *towns);

// town_search on a worker thread, so that a window keeps answering; callback runs in the
// thread-default main context of the caller. A cancelled search finishes with an error.
void town_search_async(const char *text, guint max_count, GCancellable *cancellable,
                       GAsyncReadyCallback callback, gpointer user_data);
// The towns of a finished town_search_async (free with towns_free); NULL with error set when
// it was cancelled.
GArray *town_search_finish(GAsyncResult *result, GError **error);

// The town a user names on a command line: "Name" or "Name, Country", where Country is the
// country's name in English or in the user's language, the start of that name, or its
// two-letter code. Of the towns that match, town_search's first is taken. False when none
// does; near_names (when not NULL) then holds up to five "Name, Country" texts of towns within
// a few typing mistakes of the name, or of the namesakes in other countries, best first.
// Free town with town_clear and near_names with g_ptr_array_unref.
bool town_find(const char *text, Town *town, GPtrArray **near_names);

// A deep copy of town into copy; free it with town_clear.
void town_copy(const Town *town, Town *copy);
void town_clear(Town *town);

// "Tver', Russia": the town's name and its country, as the calendar confirms a choice.
// Newly allocated.
char *town_label(const char *name, const char *country);
