/*
 * Matches a typed name against parallel lists of names in stages. A whole number picks a position
 * directly; otherwise folded names must be equal, then a name may have a word starting with the
 * text, and last come near misses scored by a banded edit distance. Every comparison works on
 * fold_name's normalised, case-folded UTF-8. The edit distance runs over characters from
 * name_characters, not over bytes. match_name allocates the candidates array, and the caller frees
 * it.
 */
#include "app/report/name_match.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

std::string fold_name(const char *text)
{
    // Compatibility composition comes before case folding, so a letter typed as a base letter plus
    // a combining mark equals the precomposed letter. For invalid UTF-8, g_utf8_normalize returns
    // NULL, and the result is "".
    char *normal = text ? g_utf8_normalize(text, -1, G_NORMALIZE_ALL_COMPOSE) : NULL;
    if (!normal)
        return std::string();
    char *folded = g_utf8_casefold(normal, -1);
    std::string result = folded;
    g_free(folded);
    g_free(normal);
    return result;
}

namespace
{

// True when some word of name (a run of letters and digits) begins with prefix, or name
// itself does.
bool word_begins_with(const std::string &name, const std::string &prefix)
{
    // An empty prefix matches nothing, so an empty or unfoldable text produces no prefix
    // candidates.
    if (prefix.empty())
        return false;
    const char *p = name.c_str();
    bool at_word_start = true;
    while (*p) {
        // strncmp compares bytes, which works because both strings were folded the same way. For
        // example, "car" matches "wild carrot" at the start of its second word.
        if (at_word_start && strncmp(p, prefix.c_str(), prefix.size()) == 0)
            return true;
        const gunichar c = g_utf8_get_char(p);
        // Any character that is not a letter or digit makes the next one a word start, so blanks,
        // hyphens and punctuation all split words.
        at_word_start = !g_unichar_isalnum(c);
        p = g_utf8_next_char(p);
    }
    return strncmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

} // namespace

std::vector<gunichar> name_characters(const std::string &text)
{
    std::vector<gunichar> result;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p))
        result.push_back(g_utf8_get_char(p));
    return result;
}

static size_t length_difference(size_t a, size_t b)
{
    return a > b ? a - b : b - a;
}

size_t bounded_edit_distance(const std::vector<gunichar> &a, const std::vector<gunichar> &b,
                             size_t max_distance)
{
    // over is the single value for "beyond the limit"; every cell is capped at it.
    const size_t over = max_distance + 1;
    // Lengths that differ by more than max_distance need at least that many insertions or
    // deletions, so no table is built.
    if (length_difference(a.size(), b.size()) > max_distance)
        return over;
    // row[j] is the distance between the first i characters of a and the first j of b; cells
    // outside the band stay at over.
    std::vector<size_t> row(b.size() + 1, over);
    // In row 0, the first j characters of b take j insertions; only cells inside the band are
    // filled.
    for (size_t j = 0; j <= MIN(b.size(), max_distance); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // Only columns within max_distance of i are computed. For example, with max_distance 2 and
        // i 5 these are columns 3..7.
        const size_t from = i > max_distance ? i - max_distance : 1;
        const size_t to = MIN(b.size(), i + max_distance);
        // diagonal keeps the previous row's value at j-1 while row is overwritten from left to
        // right. Column from-1 gets i deletions when it is column 0; otherwise it lies outside the
        // band and is set to over.
        size_t diagonal = row[from - 1];
        row[from - 1] = from == 1 ? MIN(i, over) : over;
        size_t row_best = row[from - 1];
        for (size_t j = from; j <= to; j++) {
            const size_t above = row[j];
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = MIN(MIN(above + 1, row[j - 1] + 1), MIN(diagonal + cost, over));
            diagonal = above;
            row_best = MIN(row_best, row[j]);
        }
        // Once every cell in the band has reached over, later rows cannot drop below it, so the
        // search stops early.
        if (row_best >= over)
            return over;
    }
    return row[b.size()];
}

namespace
{

// A text made only of an optional sign and decimal digits stops the lookup. In range it is the
// position, otherwise NAME_NOT_FOUND. With count 10, "3" gives 3 and "12" or "-1" give
// NAME_NOT_FOUND. "3a" and " 3" are not numbers at all.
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
    // Four bytes at most to a character: only a text near the limit needs counting.
    const size_t bytes = strlen(text);
    if (bytes > NAME_MAX_CHARS &&
        (bytes > 4 * NAME_MAX_CHARS || g_utf8_strlen(text, -1) > (glong)NAME_MAX_CHARS)) {
        match.position = NAME_TOO_LONG;
        return match;
    }

    const std::string wanted = fold_name(text);
    // Three folded lists per position: English, translated and alias names, with "" standing in
    // for a missing alias.
    std::vector<std::string> names[3];
    for (int i = 0; i < count; i++) {
        names[0].push_back(fold_name(english[i]));
        names[1].push_back(fold_name(translated[i]));
        names[2].push_back(aliases && aliases[i] ? fold_name(aliases[i]) : std::string());
    }
    for (int i = 0; i < count; i++) {
        // Only English and translated names are compared whole; aliases count only for word
        // prefixes and near misses.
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
    // A single prefix candidate counts as found, and candidates is emptied to match the header's
    // rule.
    if (match.candidates->len == 1) {
        match.position = g_array_index(match.candidates, int, 0);
        g_array_set_size(match.candidates, 0);
        return match;
    }
    if (match.candidates->len > 1) {
        match.position = NAME_AMBIGUOUS;
        return match;
    }
    if (wanted.empty())
        return match;

    // Near misses: within about one mistake in three characters of the whole name or, for a
    // text of three characters or more, of the name's start as long as the text; closest
    // first and at most a few of them.
    const std::vector<gunichar> typed = name_characters(wanted);
    // One mistake is allowed per three characters, and at least one: 7 characters allow 2 edits, 2
    // characters allow 1.
    const size_t allowed = MAX((size_t)1, typed.size() / 3);
    std::vector<std::pair<size_t, int>> near; // (distance, position)
    for (int i = 0; i < count; i++) {
        size_t best = allowed + 1;
        for (const std::vector<std::string> &list : names) {
            if (list[i].empty())
                continue;
            const std::vector<gunichar> name = name_characters(list[i]);
            best = MIN(best, bounded_edit_distance(typed, name, allowed));
            // Comparing with the name's first characters brings "tomat" to distance 0 from
            // "tomatoes", whose whole length is 3 characters off and so beyond the allowed 1.
            if (typed.size() >= 3 && name.size() > typed.size()) {
                const std::vector<gunichar> start(name.begin(), name.begin() + typed.size());
                best = MIN(best, bounded_edit_distance(typed, start, allowed));
            }
        }
        if (best <= allowed)
            near.push_back({best, i});
    }
    // Pairs sort by distance and then by position, so equal distances keep the list's order.
    std::sort(near.begin(), near.end());
    for (size_t n = 0; n < near.size() && n < NAME_MAX_NEAR_MISSES; n++)
        g_array_append_val(match.candidates, near[n].second);
    return match;
}
