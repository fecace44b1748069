#include "app/report/name_match.h"

#include <string.h>

#include <string>
#include <vector>

namespace
{

// Case-folded and normalised, so that "Ё" and "ё", "A" and "a" compare equal.
std::string fold(const char *text)
{
    char *normal = g_utf8_normalize(text, -1, G_NORMALIZE_ALL_COMPOSE);
    if (!normal)
        return std::string();
    char *folded = g_utf8_casefold(normal, -1);
    std::string result = folded;
    g_free(folded);
    g_free(normal);
    return result;
}

// True when some word of name (a run of letters and digits) begins with prefix, or name
// itself does.
bool word_begins_with(const std::string &name, const std::string &prefix)
{
    if (prefix.empty())
        return false;
    const char *p = name.c_str();
    bool at_word_start = true;
    while (*p) {
        if (at_word_start && strncmp(p, prefix.c_str(), prefix.size()) == 0)
            return true;
        const gunichar c = g_utf8_get_char(p);
        at_word_start = !g_unichar_isalnum(c);
        p = g_utf8_next_char(p);
    }
    return strncmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::vector<gunichar> characters(const std::string &text)
{
    std::vector<gunichar> result;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p))
        result.push_back(g_utf8_get_char(p));
    return result;
}

// Levenshtein's edit distance in characters (insertions, deletions, substitutions).
size_t edit_distance(const std::string &a_text, const std::string &b_text)
{
    const std::vector<gunichar> a = characters(a_text), b = characters(b_text);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t above = row[j];
            row[j] = MIN(MIN(row[j] + 1, row[j - 1] + 1), diagonal + (a[i - 1] == b[j - 1] ? 0 : 1));
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool whole_number(const char *text, int count, int *position)
{
    if (!*text)
        return false;
    char *end = NULL;
    const gint64 number = g_ascii_strtoll(text, &end, 10);
    const bool signed_digits = g_ascii_isdigit(text[0]) || text[0] == '-' || text[0] == '+';
    if (*end != '\0' || !signed_digits)
        return false;
    *position = number >= 0 && number < count ? (int)number : NAME_NOT_FOUND;
    return true;
}

} // namespace

NameMatch match_name(const char *text, const char *const *english, const char *const *translated,
                     const char *const *aliases, int count)
{
    NameMatch match = {NAME_NOT_FOUND, g_array_new(FALSE, FALSE, sizeof(int))};
    if (!text)
        return match;
    if (whole_number(text, count, &match.position))
        return match;

    const std::string wanted = fold(text);
    std::vector<std::string> names[3];
    for (int i = 0; i < count; i++) {
        names[0].push_back(fold(english[i]));
        names[1].push_back(fold(translated[i]));
        names[2].push_back(aliases && aliases[i] ? fold(aliases[i]) : std::string());
    }
    for (int i = 0; i < count; i++) {
        if (!wanted.empty() && (names[0][i] == wanted || names[1][i] == wanted)) {
            match.position = i;
            return match;
        }
    }
    for (int i = 0; i < count; i++) {
        if (word_begins_with(names[0][i], wanted) || word_begins_with(names[1][i], wanted) ||
            word_begins_with(names[2][i], wanted))
            g_array_append_val(match.candidates, i);
    }
    if (match.candidates->len == 1) {
        match.position = g_array_index(match.candidates, int, 0);
        g_array_set_size(match.candidates, 0);
        return match;
    }
    if (match.candidates->len > 1) {
        match.position = NAME_AMBIGUOUS;
        return match;
    }

    // Near misses: within about one mistake in three characters of the whole name or of the
    // name's start as long as the text, closest first.
    const size_t length = g_utf8_strlen(wanted.c_str(), -1);
    const size_t allowed = MAX((size_t)1, length / 3);
    for (size_t distance = 1; distance <= allowed; distance++) {
        for (int i = 0; i < count; i++) {
            size_t best = G_MAXSIZE;
            for (const std::vector<std::string> &list : names) {
                if (list[i].empty())
                    continue;
                best = MIN(best, edit_distance(wanted, list[i]));
                char *start = g_utf8_substring(list[i].c_str(), 0, (glong)length);
                best = MIN(best, edit_distance(wanted, start));
                g_free(start);
            }
            if (best == distance)
                g_array_append_val(match.candidates, i);
        }
    }
    return match;
}
