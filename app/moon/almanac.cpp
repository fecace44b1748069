// The gardener's almanac of a month, from the engine's ephemeris.
#include "app/moon/almanac.h"

#include <math.h>

#include <algorithm>

#include "app/moon/ephemeris.h"
#include "app/moon/intl.h"
#include "app/moon/rise_set.h"
#include "app/moon/sign_phase_search.h"

MonthAlmanac month_almanac = {};

namespace
{

const double RAD_PER_DEG = M_PI / 180.0;
const double DEG_PER_RAD = 180.0 / M_PI;

// Sampling step of the event scans: every event kind recurs after 13.6 days at the least, so no
// two of one kind fall into one step.
const double SCAN_STEP_DAYS = 1.0;
// Half the interval of the central differences that give the rates of declination and distance.
const double RATE_HALF_STEP_DAYS = 1.0 / 24.0;
// The bracketed searches stop when the bracket is this narrow (about 0.1 s) or after the budget.
const double ROOT_TOLERANCE_DAYS = 1e-6;
const int SEARCH_BUDGET = 100;

// Radii in km: the Earth's equator (IAU 1976), the Sun, and the Moon (IAU 1982, as eclipse
// predictions take it).
const double EARTH_RADIUS_KM = 6378.14;
const double SUN_RADIUS_KM = 696000.0;
const double MOON_RADIUS_KM = 1737.4;
// The shadow axis meets the flattened Earth when it passes within this many equatorial radii
// of the centre (Meeus, Astronomical Algorithms, chapter 54).
const double CENTRAL_LIMIT_RADII = 0.9972;
// The Earth's shadow is wider than geometry gives by 1/85 of its radius (Danjon's rule).
const double SHADOW_ENLARGEMENT = 1.0 + 1.0 / 85.0;
// The aberration constant in arc seconds: the Sun is seen where it stood 8.3 minutes earlier.
const double ABERRATION_ARCSEC = 20.4898;
// No eclipse happens with the Moon farther than this from the ecliptic at the syzygy.
const double ECLIPSE_LATITUDE_LIMIT_DEG = 1.9;
// Greatest eclipse lies within this of the syzygy in longitude.
const double ECLIPSE_WINDOW_DAYS = 0.25;

struct Vector3 {
    double x, y, z;
};

Vector3 minus(const Vector3 &a, const Vector3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Vector3 &a, const Vector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double length(const Vector3 &a)
{
    return sqrt(dot(a, a));
}

Vector3 ecliptic_vector(double lon_deg, double lat_deg, double distance)
{
    const double lon = lon_deg * RAD_PER_DEG, lat = lat_deg * RAD_PER_DEG;
    return {distance * cos(lat) * cos(lon), distance * cos(lat) * sin(lon), distance * sin(lat)};
}

BodyPosition position_of(int body, Instant x)
{
    BodyPosition position = {x, body, 0.0, 0.0};
    body_position(&position);
    return position;
}

// Geocentric positions in km: the Moon, and the Sun where it is seen (with aberration).
void sun_and_moon(Instant x, Vector3 *sun, Vector3 *moon)
{
    const BodyPosition m = position_of(BODY_MOON, x);
    const BodyPosition s = position_of(BODY_SUN, x);
    const double sun_km = sun_distance_km(x);
    const double aberration_deg = ABERRATION_ARCSEC / 3600.0 * (149597870.7 / sun_km);
    *moon = ecliptic_vector(m.lon_deg, m.lat_deg, moon_distance_km(x));
    *sun = ecliptic_vector(s.lon_deg - aberration_deg, s.lat_deg, sun_km);
}

double moon_latitude_deg(Instant x)
{
    return position_of(BODY_MOON, x).lat_deg;
}

double declination_rate(Instant x)
{
    return (moon_declination_deg(x + RATE_HALF_STEP_DAYS) -
            moon_declination_deg(x - RATE_HALF_STEP_DAYS)) /
           (2.0 * RATE_HALF_STEP_DAYS);
}

double distance_rate(Instant x)
{
    return (moon_distance_km(x + RATE_HALF_STEP_DAYS) - moon_distance_km(x - RATE_HALF_STEP_DAYS)) /
           (2.0 * RATE_HALF_STEP_DAYS);
}

// The zero of f between a and b, where f(a) = fa and f(b) = fb differ in sign: secant steps
// inside the bracket, halving the value kept at an end that stays twice (the Illinois rule of
// regula falsi), so that a curved function cannot hold one end fixed.
template <typename F> Instant bracketed_root(F f, Instant a, double fa, Instant b, double fb)
{
    int kept_side = 0;
    Instant x = a;
    for (int pass = 0; pass < SEARCH_BUDGET && b - a > ROOT_TOLERANCE_DAYS; pass++) {
        x = fa == fb ? 0.5 * (a + b) : b - fb * (b - a) / (fb - fa);
        if (!(x > a && x < b))
            x = 0.5 * (a + b);
        const double fx = f(x);
        if (fx == 0.0)
            return x;
        if ((fx > 0.0) == (fa > 0.0)) {
            a = x;
            fa = fx;
            if (kept_side == 1)
                fb *= 0.5;
            kept_side = 1;
        } else {
            b = x;
            fb = fx;
            if (kept_side == -1)
                fa *= 0.5;
            kept_side = -1;
        }
    }
    return x;
}

// The instant within [a, b] at which f is least (f having one minimum there), by golden-section
// steps.
template <typename F> Instant least_of(F f, Instant a, Instant b)
{
    const double ratio = (sqrt(5.0) - 1.0) / 2.0;
    Instant c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = f(c), fd = f(d);
    for (int pass = 0; pass < SEARCH_BUDGET && b - a > ROOT_TOLERANCE_DAYS * 10.0; pass++) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = f(d);
        }
    }
    return 0.5 * (a + b);
}

int append_event(AlmanacEvent *events, int count, int capacity, Instant when, MoonEventKind kind,
                 EclipseType eclipse)
{
    if (count < capacity)
        events[count++] = {when, kind, eclipse, 0};
    return count;
}

// The zeros of f within [from, to), sampled every scan step: a rising zero gives rising_kind,
// a falling one falling_kind.
template <typename F>
int scan_zeros(F f, Instant from, Instant to, MoonEventKind rising_kind,
               MoonEventKind falling_kind, AlmanacEvent *events, int count, int capacity)
{
    const int steps = (int)ceil((to - from) / SCAN_STEP_DAYS);
    if (steps <= 0)
        return count;
    const double step = (to - from) / steps;
    Instant a = from;
    double fa = f(a);
    for (int i = 1; i <= steps; i++) {
        const Instant b = i == steps ? to : from + i * step;
        const double fb = f(b);
        if ((fa < 0.0) != (fb < 0.0)) {
            const Instant root = bracketed_root(f, a, fa, b, fb);
            if (root >= from && root < to)
                count = append_event(events, count, capacity, root,
                                     fa < 0.0 ? rising_kind : falling_kind, ECLIPSE_NONE);
        }
        a = b;
        fa = fb;
    }
    return count;
}

void sort_events(AlmanacEvent *events, int count)
{
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && events[j].when < events[j - 1].when; j--) {
            const AlmanacEvent swap = events[j];
            events[j] = events[j - 1];
            events[j - 1] = swap;
        }
}

// The syzygies of one kind (0 new moon, 180 full moon) at or before to and at or after from,
// latest first, and the last one before from; returns how many were written (at most capacity).
int syzygies(Instant from, Instant to, double angle_deg, Instant *found, int capacity)
{
    int count = 0;
    Instant t = find_phase_time(to, angle_deg);
    while (count < capacity) {
        found[count++] = t;
        if (t < from)
            break;
        t = find_phase_time(t - 1.0, angle_deg);
    }
    return count;
}

} // namespace

const char *moon_event_key(MoonEventKind kind)
{
    static const char *const KEYS[MOON_EVENT_KIND_COUNT] = {
        "perigee",      "apogee",      "ascending_node", "descending_node",
        "northernmost", "southernmost", "solar_eclipse", "lunar_eclipse"};
    return kind >= 0 && kind < MOON_EVENT_KIND_COUNT ? KEYS[kind] : "";
}

const char *eclipse_type_key(EclipseType type)
{
    static const char *const KEYS[] = {"", "penumbral", "partial", "annular", "hybrid", "total"};
    return type >= ECLIPSE_NONE && type <= ECLIPSE_TOTAL ? KEYS[type] : "";
}

const char *moon_event_title(const AlmanacEvent *event)
{
    static const char *const TITLES[EVENT_SOLAR_ECLIPSE] = {
        N_("Perigee"),        N_("Apogee"),
        N_("Ascending node"), N_("Descending node"),
        N_("Northernmost declination"), N_("Southernmost declination")};
    // By EclipseType, penumbral to total.
    static const char *const SOLAR[] = {N_("Partial solar eclipse"), N_("Partial solar eclipse"),
                                        N_("Annular solar eclipse"), N_("Hybrid solar eclipse"),
                                        N_("Total solar eclipse")};
    static const char *const LUNAR[] = {N_("Penumbral lunar eclipse"), N_("Partial lunar eclipse"),
                                        N_("Partial lunar eclipse"), N_("Partial lunar eclipse"),
                                        N_("Total lunar eclipse")};
    if (event->kind >= 0 && event->kind < EVENT_SOLAR_ECLIPSE)
        return TITLES[event->kind];
    if (event->kind != EVENT_SOLAR_ECLIPSE && event->kind != EVENT_LUNAR_ECLIPSE)
        return "";
    const int type = std::clamp((int)event->eclipse, (int)ECLIPSE_PENUMBRAL, (int)ECLIPSE_TOTAL);
    return (event->kind == EVENT_SOLAR_ECLIPSE ? SOLAR : LUNAR)[type - ECLIPSE_PENUMBRAL];
}

bool almanac_matches_table(const MonthAlmanac *almanac, const MonthTable *table)
{
    // Noon of day 1 lies half a day (give or take a change of clock) after the month's start;
    // any other month's lies four weeks and more away.
    return almanac && table && almanac->day_count > 0 &&
           almanac->day_count == table->days_in_month &&
           fabs(almanac->days[0].noon - (table->month_start + 0.5)) < 0.25;
}

bool almanac_day_has_mark(const MonthAlmanac *almanac, int day)
{
    for (int i = 0; almanac && i < almanac->event_count; i++) {
        const AlmanacEvent &event = almanac->events[i];
        if (event.day == day && event.kind != EVENT_NORTHERNMOST &&
            event.kind != EVENT_SOUTHERNMOST)
            return true;
    }
    return false;
}

const char *day_element_title(int element)
{
    static const char *const TITLES[] = {N_("Fruit day"), N_("Root day"), N_("Flower day"),
                                         N_("Leaf day")};
    return element >= ELEMENT_FRUIT && element <= ELEMENT_LEAF ? TITLES[element] : "";
}

const char *moon_course_title(int course)
{
    return course == COURSE_ASCENDING ? N_("ascending Moon") : N_("descending Moon");
}

DayElement element_of_sign(int sign_index)
{
    // Aries, Taurus, Gemini, Cancer repeat their elements every four signs.
    return (DayElement)(((sign_index % 4) + 4) % 4);
}

// Meeus, Astronomical Algorithms, equation 13.4, with the mean obliquity: the ecliptic of the
// ephemeris is the mean ecliptic of date.
double moon_declination_deg(Instant x)
{
    const BodyPosition moon = position_of(BODY_MOON, x);
    const double eps = mean_obliquity_deg(x) * RAD_PER_DEG;
    const double lon = moon.lon_deg * RAD_PER_DEG, lat = moon.lat_deg * RAD_PER_DEG;
    return asin(sin(lat) * cos(eps) + cos(lat) * sin(eps) * sin(lon)) * DEG_PER_RAD;
}

// Meeus, equations 48.2 and 48.3: the phase angle from the elongation and the two distances,
// then k = (1 + cos i) / 2.
double moon_illumination(Instant x)
{
    const BodyPosition moon = position_of(BODY_MOON, x);
    const BodyPosition sun = position_of(BODY_SUN, x);
    const double cos_elongation = cos(moon.lat_deg * RAD_PER_DEG) *
                                  cos((moon.lon_deg - sun.lon_deg) * RAD_PER_DEG);
    const double elongation = acos(fmax(-1.0, fmin(1.0, cos_elongation)));
    const double sun_km = sun_distance_km(x), moon_km = moon_distance_km(x);
    const double phase_angle =
        atan2(sun_km * sin(elongation), moon_km - sun_km * cos(elongation));
    return (1.0 + cos(phase_angle)) / 2.0;
}

int find_moon_events(Instant from, Instant to, AlmanacEvent *events, int capacity)
{
    int count = 0;
    count = scan_zeros(distance_rate, from, to, EVENT_PERIGEE, EVENT_APOGEE, events, count,
                       capacity);
    count = scan_zeros(moon_latitude_deg, from, to, EVENT_ASCENDING_NODE, EVENT_DESCENDING_NODE,
                       events, count, capacity);
    count = scan_zeros(declination_rate, from, to, EVENT_SOUTHERNMOST, EVENT_NORTHERNMOST, events,
                       count, capacity);
    sort_events(events, count);
    return count;
}

// The shadow of the Moon (Meeus, chapter 54, in the geometry of its fundamental plane): gamma
// is the least distance of the shadow's axis from the Earth's centre, in equatorial radii; the
// umbral cone's radius there tells total (positive, the umbra reaches the Earth) from annular.
EclipseType solar_eclipse_at(Instant syzygy, Instant *greatest)
{
    *greatest = syzygy;
    if (fabs(moon_latitude_deg(syzygy)) > ECLIPSE_LATITUDE_LIMIT_DEG)
        return ECLIPSE_NONE;
    // Distance of the Earth's centre from the axis from the Sun through the Moon, in km.
    auto axis_miss_km = [](Instant x) {
        Vector3 sun, moon;
        sun_and_moon(x, &sun, &moon);
        const Vector3 axis = minus(moon, sun);
        const double along = dot(moon, axis) / dot(axis, axis);
        const Vector3 nearest = {moon.x - along * axis.x, moon.y - along * axis.y,
                                 moon.z - along * axis.z};
        return length(nearest);
    };
    const Instant when = least_of(axis_miss_km, syzygy - ECLIPSE_WINDOW_DAYS,
                                  syzygy + ECLIPSE_WINDOW_DAYS);
    Vector3 sun, moon;
    sun_and_moon(when, &sun, &moon);
    const Vector3 axis = minus(moon, sun);
    const double sun_moon_km = length(axis);
    // From the Moon to the plane through the Earth's centre square to the axis.
    const double plane_km = -dot(moon, axis) / sun_moon_km;
    const double gamma = axis_miss_km(when) / EARTH_RADIUS_KM;
    auto umbra_radius_km = [&](double beyond_moon_km) {
        return MOON_RADIUS_KM - beyond_moon_km * (SUN_RADIUS_KM - MOON_RADIUS_KM) / sun_moon_km;
    };
    const double penumbra_radius_km =
        MOON_RADIUS_KM + plane_km * (SUN_RADIUS_KM + MOON_RADIUS_KM) / sun_moon_km;
    const double umbra_plane_km = umbra_radius_km(plane_km);
    if (gamma < CENTRAL_LIMIT_RADII) {
        *greatest = when;
        // Where the axis meets the surface the Moon is nearer by up to one Earth radius: an
        // umbra that reaches the surface there but not the plane of the path's ends is hybrid.
        const double surface_km = plane_km - EARTH_RADIUS_KM * sqrt(1.0 - gamma * gamma);
        if (umbra_radius_km(surface_km) <= 0.0)
            return ECLIPSE_ANNULAR;
        return umbra_plane_km > 0.0 ? ECLIPSE_TOTAL : ECLIPSE_HYBRID;
    }
    if (gamma < CENTRAL_LIMIT_RADII + fabs(umbra_plane_km) / EARTH_RADIUS_KM) {
        *greatest = when;
        return umbra_plane_km > 0.0 ? ECLIPSE_TOTAL : ECLIPSE_ANNULAR;
    }
    if (gamma < CENTRAL_LIMIT_RADII + penumbra_radius_km / EARTH_RADIUS_KM) {
        *greatest = when;
        return ECLIPSE_PARTIAL;
    }
    return ECLIPSE_NONE;
}

// The Moon in the Earth's shadow (Meeus, chapter 54): the umbra's and penumbra's angular radii
// from the parallaxes and the Sun's semidiameter, enlarged by Danjon's rule, against the Moon's
// least distance from the shadow's axis.
EclipseType lunar_eclipse_at(Instant syzygy, Instant *greatest)
{
    *greatest = syzygy;
    if (fabs(moon_latitude_deg(syzygy)) > ECLIPSE_LATITUDE_LIMIT_DEG)
        return ECLIPSE_NONE;
    // Angle between the Moon and the point opposite the Sun, in radians.
    auto off_axis = [](Instant x) {
        Vector3 sun, moon;
        sun_and_moon(x, &sun, &moon);
        const double c = -dot(sun, moon) / (length(sun) * length(moon));
        return acos(fmax(-1.0, fmin(1.0, c)));
    };
    const Instant when =
        least_of(off_axis, syzygy - ECLIPSE_WINDOW_DAYS, syzygy + ECLIPSE_WINDOW_DAYS);
    const double moon_km = moon_distance_km(when), sun_km = sun_distance_km(when);
    const double moon_parallax = asin(EARTH_RADIUS_KM / moon_km);
    const double sun_parallax = asin(EARTH_RADIUS_KM / sun_km);
    const double sun_semidiameter = asin(SUN_RADIUS_KM / sun_km);
    const double moon_semidiameter = asin(MOON_RADIUS_KM / moon_km);
    const double umbra = SHADOW_ENLARGEMENT * moon_parallax + sun_parallax - sun_semidiameter;
    const double penumbra = SHADOW_ENLARGEMENT * moon_parallax + sun_parallax + sun_semidiameter;
    const double miss = off_axis(when);
    // Magnitudes: the fraction of the Moon's diameter inside each shadow.
    const double umbral = (umbra + moon_semidiameter - miss) / (2.0 * moon_semidiameter);
    const double penumbral = (penumbra + moon_semidiameter - miss) / (2.0 * moon_semidiameter);
    if (penumbral <= 0.0)
        return ECLIPSE_NONE;
    *greatest = when;
    if (umbral >= 1.0)
        return ECLIPSE_TOTAL;
    return umbral > 0.0 ? ECLIPSE_PARTIAL : ECLIPSE_PENUMBRAL;
}

void compute_month_almanac(const MonthTable *table, MonthAlmanac *almanac)
{
    MonthAlmanac built = {};
    if (table->days_in_month <= 0 || table->days_in_month > ALMANAC_MAX_DAYS) {
        *almanac = built;
        return;
    }
    // The new moons of the month, latest first, down to the last one before it.
    // A syzygy just after the month end may have its greatest eclipse before it.
    const Instant syzygy_limit = table->month_end + ECLIPSE_WINDOW_DAYS;
    Instant new_moons[4];
    const int new_count = syzygies(table->month_start, syzygy_limit, 0.0, new_moons, 4);
    built.day_count = table->days_in_month;
    for (int d = 1; d <= table->days_in_month; d++) {
        DayFacts &day = built.days[d - 1];
        day.noon = local_clock_instant(table->year, table->month, d, 12.0);
        const double lon_deg = position_of(BODY_MOON, day.noon).lon_deg;
        day.element = element_of_sign((int)floor(lon_deg / 30.0));
        day.course = declination_rate(day.noon) >= 0.0 ? COURSE_ASCENDING : COURSE_DESCENDING;
        day.illumination = moon_illumination(day.noon);
        // The latest new moon at or before noon; the list reaches back before the month.
        Instant last_new = new_moons[new_count - 1];
        for (int i = 0; i < new_count; i++)
            if (new_moons[i] <= day.noon) {
                last_new = new_moons[i];
                break;
            }
        day.age_days = day.noon - last_new;
    }

    AlmanacEvent *events = built.events;
    int count = find_moon_events(table->month_start, table->month_end, events, ALMANAC_MAX_EVENTS);
    Instant full_moons[4];
    const int full_count = syzygies(table->month_start, syzygy_limit, 180.0, full_moons, 4);
    for (int kind = 0; kind < 2; kind++) {
        const Instant *list = kind == 0 ? new_moons : full_moons;
        const int n = kind == 0 ? new_count : full_count;
        for (int i = 0; i < n; i++) {
            Instant greatest;
            const EclipseType type = kind == 0 ? solar_eclipse_at(list[i], &greatest)
                                               : lunar_eclipse_at(list[i], &greatest);
            if (type != ECLIPSE_NONE && greatest >= table->month_start &&
                greatest < table->month_end)
                count = append_event(events, count, ALMANAC_MAX_EVENTS, greatest,
                                     kind == 0 ? EVENT_SOLAR_ECLIPSE : EVENT_LUNAR_ECLIPSE, type);
        }
    }
    sort_events(events, count);
    for (int i = 0; i < count; i++)
        events[i].day = (int8_t)month_day_of(table, events[i].when);
    built.event_count = count;
    *almanac = built;
}
