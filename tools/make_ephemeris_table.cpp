// Writes the Chebyshev table of one body (sun or moon) or of the Moon's distance (moon_distance)
// from libnova's series, for the engine to build in:
// make_ephemeris_table sun|moon|moon_distance <output file>.
//
// Each span is fitted by interpolation at the Chebyshev-Gauss nodes (Press et al., Numerical
// Recipes, 3rd ed., section 5.8): c_k = 2/N sum_j f(x_j) cos(pi k (j + 1/2) / N), with c_0
// halved, which the engine sums with Clenshaw's recurrence. The longitude is unwrapped across
// the nodes of a span so that the fit never sees the 0/360 seam.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <libnova/lunar.h>
#include <libnova/solar.h>

#include "app/moon/ephemeris_table.h"

static void series_position(int body, double jde, double *lon_deg, double *lat_deg)
{
    if (body == TABLE_MOON_DISTANCE) {
        // The distance takes the place of the longitude; there is no second quantity.
        struct ln_rect_posn moon;
        ln_get_lunar_geo_posn(jde, &moon, MOON_SERIES_PRECISION);
        *lon_deg = sqrt(moon.X * moon.X + moon.Y * moon.Y + moon.Z * moon.Z);
        *lat_deg = 0.0;
    } else if (body == 9) {
        struct ln_lnlat_posn moon;
        ln_get_lunar_ecl_coords(jde, &moon, MOON_SERIES_PRECISION);
        *lon_deg = moon.lng;
        *lat_deg = moon.lat;
    } else {
        // The Earth's heliocentric position turned through 180 degrees.
        struct ln_helio_posn sun;
        ln_get_solar_geom_coords(jde, &sun);
        *lon_deg = sun.L;
        *lat_deg = sun.B;
    }
}

int main(int argc, char **argv)
{
    const bool known = argc == 3 && (strcmp(argv[1], "sun") == 0 || strcmp(argv[1], "moon") == 0 ||
                                     strcmp(argv[1], "moon_distance") == 0);
    if (!known) {
        fprintf(stderr, "usage: make_ephemeris_table sun|moon|moon_distance <output file>\n");
        return 2;
    }
    const bool moon = strcmp(argv[1], "moon") == 0;
    const bool distance = strcmp(argv[1], "moon_distance") == 0;
    ChebyshevTableHeader header = {};
    memcpy(header.magic, "GDCHEB1", 8);
    header.first_jde = TABLE_FIRST_JDE;
    header.span_days = distance ? MOON_DISTANCE_SPAN_DAYS : moon ? MOON_SPAN_DAYS : SUN_SPAN_DAYS;
    header.span_count = (int32_t)(TABLE_DAYS / header.span_days);
    header.lon_terms = distance ? MOON_DISTANCE_TERMS : moon ? MOON_LON_TERMS : SUN_LON_TERMS;
    header.lat_terms = distance ? 0 : moon ? MOON_LAT_TERMS : SUN_LAT_TERMS;
    header.body = distance ? TABLE_MOON_DISTANCE : moon ? 9 : 8;

    const int nodes = header.lon_terms;
    std::vector<double> coefficients;
    coefficients.reserve((size_t)header.span_count * (header.lon_terms + header.lat_terms));
    std::vector<double> lon(nodes), lat(nodes);
    for (int span = 0; span < header.span_count; span++) {
        const double mid_jde = header.first_jde + (span + 0.5) * header.span_days;
        for (int j = 0; j < nodes; j++) {
            const double x = cos(M_PI * (j + 0.5) / nodes);
            series_position(header.body, mid_jde + x * header.span_days / 2.0, &lon[j], &lat[j]);
            if (j > 0 && !distance) {
                while (lon[j] - lon[j - 1] > 180.0)
                    lon[j] -= 360.0;
                while (lon[j] - lon[j - 1] < -180.0)
                    lon[j] += 360.0;
            }
        }
        for (int part = 0; part < 2; part++) {
            const std::vector<double> &values = part == 0 ? lon : lat;
            const int terms = part == 0 ? header.lon_terms : header.lat_terms;
            for (int k = 0; k < terms; k++) {
                double sum = 0.0;
                for (int j = 0; j < nodes; j++)
                    sum += values[j] * cos(M_PI * k * (j + 0.5) / nodes);
                coefficients.push_back((k == 0 ? 1.0 : 2.0) * sum / nodes);
            }
        }
    }

    // Written beside the output and renamed into place, so that a build never finds half a table.
    const std::string partial = std::string(argv[2]) + ".partial";
    FILE *out = fopen(partial.c_str(), "wb");
    if (!out) {
        perror(partial.c_str());
        return 1;
    }
    const bool written = fwrite(&header, sizeof header, 1, out) == 1 &&
                         fwrite(coefficients.data(), sizeof(double), coefficients.size(), out) ==
                             coefficients.size();
    if (fclose(out) != 0 || !written || rename(partial.c_str(), argv[2]) != 0) {
        perror(argv[2]);
        remove(partial.c_str());
        return 1;
    }
    return 0;
}
