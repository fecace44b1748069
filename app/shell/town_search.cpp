#include "app/shell/town_search.h"

#include <geonames.h>
#include <libintl.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/report/name_match.h"

namespace
{

// How many near names a town that is not found brings.
const guint NEAR_NAME_COUNT = NAME_MAX_NEAR_MISSES;

// A city of the database holds its texts in English; the library's getters translate them
// through the text domain "geonames". Its record is a GVariant of this type (the header
// declares GeonamesCity so); when a later library changes it, the translated texts serve.
const char *const CITY_RECORD_TYPE = "(sssssssudd)";
enum { CITY_NAME = 1, CITY_COUNTRY = 5 };

// The database's names come through gettext: in UTF-8 whatever the locale's encoding.
void bind_geonames_catalog(void)
{
    static gsize bound = 0;
    if (g_once_init_enter(&bound)) {
        bind_textdomain_codeset("geonames", "UTF-8");
        g_once_init_leave(&bound, 1);
    }
}

// The English text of one of the city's fields, else the translated one.
const char *english_field(GeonamesCity *city, int field, const char *translated)
{
    if (!g_variant_is_of_type(city, G_VARIANT_TYPE(CITY_RECORD_TYPE)))
        return translated;
    const char *text = NULL;
    g_variant_get_child(city, field, "&s", &text);
    return text ? text : translated;
}

bool begins_with(const std::string &text, const std::string &prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

struct Candidate {
    int index; // in the database
    bool name_begins;
    unsigned population;
};

bool better(const Candidate &a, const Candidate &b)
{
    if (a.name_begins != b.name_begins)
        return a.name_begins;
    return a.population > b.population;
}

// The database's matches of text as indices, best first (see town_search).
std::vector<Candidate> ranked_matches(const char *text, GCancellable *cancellable)
{
    std::vector<Candidate> ranked;
    char *query = g_strstrip(g_strdup(text ? text : ""));
    // No town has a longer name: a longer text is not looked up at all.
    if (!*query || !g_utf8_validate(query, -1, NULL) ||
        g_utf8_strlen(query, -1) > (glong)NAME_MAX_CHARS) {
        g_free(query);
        return ranked;
    }
    bind_geonames_catalog();
    guint count = 0;
    gint *indices =
        geonames_query_cities_sync(query, GEONAMES_QUERY_DEFAULT, &count, cancellable, NULL);
    const std::string wanted = fold_name(query);
    g_free(query);
    for (guint i = 0; indices && i < count; i++) {
        GeonamesCity *city = geonames_get_city(indices[i]);
        if (!city)
            continue;
        const char *name = geonames_city_get_name(city);
        const bool name_begins = begins_with(fold_name(name), wanted) ||
                                 begins_with(fold_name(english_field(city, CITY_NAME, name)),
                                             wanted);
        ranked.push_back({indices[i], name_begins, geonames_city_get_population(city)});
        geonames_city_free(city);
    }
    g_free(indices);
    std::stable_sort(ranked.begin(), ranked.end(), better);
    return ranked;
}

void town_of_city(GeonamesCity *city, Town *town)
{
    town->name = g_strdup(geonames_city_get_name(city));
    town->region = g_strdup(geonames_city_get_state(city) ? geonames_city_get_state(city) : "");
    town->country = g_strdup(geonames_city_get_country(city));
    town->country_code = g_strdup(geonames_city_get_country_code(city));
    town->zone = g_strdup(geonames_city_get_timezone(city));
    town->lat_deg = geonames_city_get_latitude(city);
    town->lon_deg = geonames_city_get_longitude(city);
    town->population = geonames_city_get_population(city);
}

GArray *new_towns(void)
{
    GArray *towns = g_array_new(FALSE, TRUE, sizeof(Town));
    g_array_set_clear_func(towns, [](gpointer town) { town_clear((Town *)town); });
    return towns;
}

GArray *towns_of(const std::vector<Candidate> &ranked, guint max_count)
{
    GArray *towns = new_towns();
    for (const Candidate &candidate : ranked) {
        if (towns->len >= max_count)
            break;
        GeonamesCity *city = geonames_get_city(candidate.index);
        if (!city)
            continue;
        Town town = {};
        town_of_city(city, &town);
        g_array_append_val(towns, town);
        geonames_city_free(city);
    }
    return towns;
}

// country (folded) names the city's country: the start of its name in either language, or
// its two-letter code.
bool country_fits(GeonamesCity *city, const std::string &country)
{
    const char *translated = geonames_city_get_country(city);
    return begins_with(fold_name(translated), country) ||
           begins_with(fold_name(english_field(city, CITY_COUNTRY, translated)), country) ||
           fold_name(geonames_city_get_country_code(city)) == country;
}

// Adds "Name, Country" of the city to names unless it is there already.
void add_label(GPtrArray *names, GeonamesCity *city)
{
    char *label = town_label(geonames_city_get_name(city), geonames_city_get_country(city));
    for (guint i = 0; i < names->len; i++) {
        if (strcmp((const char *)g_ptr_array_index(names, i), label) == 0) {
            g_free(label);
            return;
        }
    }
    g_ptr_array_add(names, label);
}

// The towns whose name lies within about one typing mistake in three characters of wanted
// (the whole name or, for a text of three characters or more, its start as long as wanted),
// closest first, then most populous.
void add_near_names(GPtrArray *names, const std::string &wanted)
{
    struct Near {
        size_t distance;
        unsigned population;
        int index;
    };
    const std::vector<gunichar> typed = name_characters(wanted);
    const size_t allowed = std::max((size_t)1, typed.size() / 3);
    std::vector<Near> near;
    const int count = geonames_get_n_cities();
    for (int i = 0; i < count; i++) {
        GeonamesCity *city = geonames_get_city(i);
        if (!city)
            continue;
        const char *translated = geonames_city_get_name(city);
        size_t best = allowed + 1;
        for (const char *name : {translated, english_field(city, CITY_NAME, translated)}) {
            const std::vector<gunichar> letters = name_characters(fold_name(name));
            best = std::min(best, bounded_edit_distance(typed, letters, allowed));
            if (typed.size() >= 3 && letters.size() > typed.size()) {
                const std::vector<gunichar> start(letters.begin(),
                                                  letters.begin() + typed.size());
                best = std::min(best, bounded_edit_distance(typed, start, allowed));
            }
        }
        if (best <= allowed)
            near.push_back({best, geonames_city_get_population(city), i});
        geonames_city_free(city);
    }
    std::stable_sort(near.begin(), near.end(), [](const Near &a, const Near &b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.population > b.population;
    });
    for (size_t i = 0; i < near.size() && names->len < NEAR_NAME_COUNT; i++) {
        GeonamesCity *city = geonames_get_city(near[i].index);
        add_label(names, city);
        geonames_city_free(city);
    }
}

struct SearchRequest {
    char *text;
    guint max_count;
};

void search_request_free(gpointer data)
{
    SearchRequest *request = (SearchRequest *)data;
    g_free(request->text);
    g_free(request);
}

void search_in_thread(GTask *task, gpointer, gpointer data, GCancellable *cancellable)
{
    const SearchRequest *request = (const SearchRequest *)data;
    const std::vector<Candidate> ranked = ranked_matches(request->text, cancellable);
    if (g_task_return_error_if_cancelled(task))
        return;
    g_task_return_pointer(task, towns_of(ranked, request->max_count), (GDestroyNotify)towns_free);
}

} // namespace

GArray *town_search(const char *text, guint max_count)
{
    return towns_of(ranked_matches(text, NULL), max_count);
}

void towns_free(GArray *towns)
{
    if (towns)
        g_array_free(towns, TRUE);
}

void town_search_async(const char *text, guint max_count, GCancellable *cancellable,
                       GAsyncReadyCallback callback, gpointer user_data)
{
    GTask *task = g_task_new(NULL, cancellable, callback, user_data);
    SearchRequest *request = g_new0(SearchRequest, 1);
    request->text = g_strdup(text);
    request->max_count = max_count;
    g_task_set_task_data(task, request, search_request_free);
    g_task_set_return_on_cancel(task, TRUE);
    g_task_run_in_thread(task, search_in_thread);
    g_object_unref(task);
}

GArray *town_search_finish(GAsyncResult *result, GError **error)
{
    return (GArray *)g_task_propagate_pointer(G_TASK(result), error);
}

bool town_find(const char *text, Town *town, GPtrArray **near_names)
{
    GPtrArray *near = g_ptr_array_new_with_free_func(g_free);
    char *name = g_strdup(text ? text : "");
    char *comma = strrchr(name, ',');
    std::string country;
    if (comma) {
        *comma = '\0';
        country = fold_name(g_strstrip(comma + 1));
    }
    g_strstrip(name);
    const std::vector<Candidate> ranked = ranked_matches(name, NULL);
    bool found = false;
    for (const Candidate &candidate : ranked) {
        GeonamesCity *city = geonames_get_city(candidate.index);
        if (!city)
            continue;
        if (country.empty() || country_fits(city, country)) {
            town_of_city(city, town);
            found = true;
        } else if (near->len < NEAR_NAME_COUNT) {
            add_label(near, city);
        }
        geonames_city_free(city);
        if (found)
            break;
    }
    if (!found && ranked.empty() && *name && g_utf8_validate(name, -1, NULL) &&
        g_utf8_strlen(name, -1) <= (glong)NAME_MAX_CHARS)
        add_near_names(near, fold_name(name));
    g_free(name);
    if (found)
        g_ptr_array_set_size(near, 0);
    if (near_names)
        *near_names = near;
    else
        g_ptr_array_unref(near);
    return found;
}

void town_copy(const Town *town, Town *copy)
{
    *copy = *town;
    copy->name = g_strdup(town->name);
    copy->region = g_strdup(town->region);
    copy->country = g_strdup(town->country);
    copy->country_code = g_strdup(town->country_code);
    copy->zone = g_strdup(town->zone);
}

void town_clear(Town *town)
{
    g_free(town->name);
    g_free(town->region);
    g_free(town->country);
    g_free(town->country_code);
    g_free(town->zone);
    *town = Town();
}

char *town_label(const char *name, const char *country)
{
    if (!country || !*country)
        return g_strdup(name ? name : "");
    return g_strdup_printf("%s, %s", name ? name : "", country);
}
