// The tables written by tools/make_ephemeris_table at build time, built into the program.
#include "app/moon/ephemeris_table.h"

#include <math.h>
#include <string.h>

// EPHEMERIS_TABLE_DIR names the build folder that holds sun.bin and moon.bin.
#define GARDORA_INCBIN(name, file)                                                                 \
    __asm__(".section .rodata\n"                                                                   \
            ".balign 8\n" #name ":\n"                                                              \
            ".incbin \"" EPHEMERIS_TABLE_DIR "/" file "\"\n" #name "_end:\n"                       \
            ".previous\n");                                                                        \
    extern "C" __attribute__((visibility("hidden"))) const char name[], name##_end[]

GARDORA_INCBIN(gardora_sun_table, "sun.bin");
GARDORA_INCBIN(gardora_moon_table, "moon.bin");
GARDORA_INCBIN(gardora_moon_distance_table, "moon_distance.bin");

namespace
{

struct Table {
    const ChebyshevTableHeader *header; // null when the table is not usable
    const double *coefficients;
};

Table open_table(const char *begin, const char *end, int body)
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

} // namespace

bool table_ecliptic_j2000(int body, double jde, double *lon_deg, double *lat_deg)
{
    static const Table sun = open_table(gardora_sun_table, gardora_sun_table_end, 8);
    static const Table moon = open_table(gardora_moon_table, gardora_moon_table_end, 9);
    if (body != 8 && body != 9)
        return false;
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
    static const Table table = open_table(gardora_moon_distance_table,
                                          gardora_moon_distance_table_end, TABLE_MOON_DISTANCE);
    double u;
    const double *c = span_at(table, jde, &u);
    if (!c)
        return false;
    *distance_km = chebyshev_sum(c, table.header->lon_terms, u);
    return true;
}
