// The tables written by tools/make_ephemeris_table at build time. One copy per installation,
// in share/gardora/ephemeris/ of the installation tree, serves every program: each maps the
// files it needs read-only, so that running programs share their pages as well.
#include "app/moon/ephemeris_table.h"

#include <glib.h>
#include <math.h>
#include <string.h>

namespace
{

struct Table {
    const ChebyshevTableHeader *header; // null when the table is not usable
    const double *coefficients;
};

Table check_table(const char *begin, const char *end, int body)
{
    const ChebyshevTableHeader *header = (const ChebyshevTableHeader *)begin;
    if (end - begin < (long)sizeof *header || memcmp(header->magic, "GDCHEB1", 8) != 0 ||
        header->body != body || header->span_count <= 0 || header->lon_terms <= 0 ||
        header->lat_terms < 0 || !(header->span_days > 0.0))
        return {nullptr, nullptr};
    const long count = (long)header->span_count * (header->lon_terms + header->lat_terms);
    if ((end - begin - (long)sizeof *header) / (long)sizeof(double) != count)
        return {nullptr, nullptr};
    return {header, (const double *)(begin + sizeof *header)};
}

// Clenshaw's recurrence for sum c_k T_k(u), -1 <= u <= 1.
double chebyshev_sum(const double *c, int terms, double u)
{
    double b1 = 0.0, b2 = 0.0;
    for (int k = terms - 1; k >= 1; k--) {
        const double b0 = c[k] + 2.0 * u * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return c[0] + u * b1 - b2;
}

// The span's coefficients at jde with the span's argument u; null outside the table.
const double *span_at(const Table &table, double jde, double *u)
{
    if (!table.header)
        return nullptr;
    const ChebyshevTableHeader &h = *table.header;
    const double offset_days = jde - h.first_jde;
    const double span = floor(offset_days / h.span_days);
    if (!(span >= 0.0 && span < h.span_count))
        return nullptr;
    *u = 2.0 * (offset_days - span * h.span_days) / h.span_days - 1.0;
    return table.coefficients + (long)span * (h.lon_terms + h.lat_terms);
}

// The folder of the tables for the running program: share/gardora/ephemeris beside the
// program's folder (bin/ of an installation tree, /usr/bin of the package, the build folder's
// bin/ and tests/). Newly allocated; NULL when the program's file cannot be read.
char *table_folder(void)
{
    char *program = g_file_read_link("/proc/self/exe", NULL);
    if (!program)
        return NULL;
    char *folder = g_path_get_dirname(program);
    char *tables = g_build_filename(folder, "..", "share", "gardora", "ephemeris", NULL);
    g_free(folder);
    g_free(program);
    return tables;
}

// The table in file_name, mapped for the rest of the run; an unusable table when the file is
// missing or damaged, so that the engine sums the series.
Table open_table(const char *file_name, int body)
{
    char *folder = table_folder();
    char *path = folder ? g_build_filename(folder, file_name, NULL) : NULL;
    GMappedFile *file = path ? g_mapped_file_new(path, FALSE, NULL) : NULL;
    g_free(path);
    g_free(folder);
    if (!file)
        return {nullptr, nullptr};
    const char *begin = g_mapped_file_get_contents(file);
    const Table table = begin ? check_table(begin, begin + g_mapped_file_get_length(file), body)
                              : Table{nullptr, nullptr};
    if (!table.header)
        g_mapped_file_unref(file);
    return table;
}

} // namespace

bool table_ecliptic_j2000(int body, double jde, double *lon_deg, double *lat_deg)
{
    if (body != 8 && body != 9)
        return false;
    static const Table sun = open_table("sun.bin", 8);
    static const Table moon = open_table("moon.bin", 9);
    const Table &table = body == 9 ? moon : sun;
    double u;
    const double *c = span_at(table, jde, &u);
    if (!c)
        return false;
    *lon_deg = chebyshev_sum(c, table.header->lon_terms, u);
    *lat_deg = chebyshev_sum(c + table.header->lon_terms, table.header->lat_terms, u);
    return true;
}

bool table_moon_distance_km(double jde, double *distance_km)
{
    static const Table table = open_table("moon_distance.bin", TABLE_MOON_DISTANCE);
    double u;
    const double *c = span_at(table, jde, &u);
    if (!c)
        return false;
    *distance_km = chebyshev_sum(c, table.header->lon_terms, u);
    return true;
}
