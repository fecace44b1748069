// The gardener's almanac of a month: for every day the element of the Moon's sign, its course,
// the lit fraction of its disc and its age; for the month the instants of perigee and apogee,
// the nodes, the extremes of declination and the eclipses.
#pragma once

#include <stdint.h>

#include "app/moon/month_table.h"

// The element of a sign: fire signs fruit, earth signs root, air signs flower, water signs leaf.
enum DayElement : int8_t {
    ELEMENT_FRUIT = 0,
    ELEMENT_ROOT = 1,
    ELEMENT_FLOWER = 2,
    ELEMENT_LEAF = 3,
};

// Ascending while the Moon's declination grows, descending while it falls.
enum MoonCourse : int8_t {
    COURSE_DESCENDING = -1,
    COURSE_ASCENDING = 1,
};

enum MoonEventKind : int8_t {
    EVENT_PERIGEE,
    EVENT_APOGEE,
    EVENT_ASCENDING_NODE,
    EVENT_DESCENDING_NODE,
    EVENT_NORTHERNMOST,
    EVENT_SOUTHERNMOST,
    EVENT_SOLAR_ECLIPSE,
    EVENT_LUNAR_ECLIPSE,
    MOON_EVENT_KIND_COUNT
};

enum EclipseType : int8_t {
    ECLIPSE_NONE,
    ECLIPSE_PENUMBRAL, // lunar only
    ECLIPSE_PARTIAL,
    ECLIPSE_ANNULAR, // solar only
    ECLIPSE_HYBRID,  // solar only: total along part of its path, annular along the rest
    ECLIPSE_TOTAL,
};

// The facts of one day, taken at its local noon.
struct DayFacts {
    Instant noon;
    int8_t element;      // DayElement of the Moon's sign
    int8_t course;       // MoonCourse
    double illumination; // lit fraction of the disc, 0..1
    double age_days;     // since the last new moon
};

struct AlmanacEvent {
    Instant when; // for an eclipse its greatest phase
    int8_t kind;  // MoonEventKind
    int8_t eclipse; // EclipseType of an eclipse, ECLIPSE_NONE for the other kinds
    int8_t day;     // day of the month it falls on in local time; 0 outside the month
};

enum { ALMANAC_MAX_DAYS = 31, ALMANAC_MAX_EVENTS = 24 };

struct MonthAlmanac {
    int day_count;
    DayFacts days[ALMANAC_MAX_DAYS]; // day d of the month at index d - 1
    int event_count;
    AlmanacEvent events[ALMANAC_MAX_EVENTS]; // in time order
};

// The almanac of the engine's month table, replaced whole with it.
extern MonthAlmanac month_almanac;

// The almanac of the month that table lays out: its days and the events within
// [month_start, month_end).
void compute_month_almanac(const MonthTable *table, MonthAlmanac *almanac);

// The element of the sign with index sign_index (0 Aries .. 11 Pisces).
DayElement element_of_sign(int sign_index);

// The Moon's geocentric declination in degrees at x, from the mean ecliptic of date.
double moon_declination_deg(Instant x);

// The lit fraction of the Moon's disc at x.
double moon_illumination(Instant x);

// The events of the kinds perigee to southernmost within [from, to), in time order; returns
// their number, at most capacity.
int find_moon_events(Instant from, Instant to, AlmanacEvent *events, int capacity);

// The eclipse of the new moon (solar) or full moon (lunar) at syzygy, with its greatest phase in
// *greatest; ECLIPSE_NONE (and *greatest = syzygy) when there is none.
EclipseType solar_eclipse_at(Instant syzygy, Instant *greatest);
EclipseType lunar_eclipse_at(Instant syzygy, Instant *greatest);

// Whether almanac is the one of table's month (computed from it or from an equal table).
bool almanac_matches_table(const MonthAlmanac *almanac, const MonthTable *table);

// Whether day of the month holds a perigee, an apogee, a node or an eclipse: the events that
// moon-gardening traditions keep free of garden work, which the calendar marks.
bool almanac_day_has_mark(const MonthAlmanac *almanac, int day);

// Names of event kinds and eclipse types for files other programs read: "perigee",
// "ascending_node", "solar_eclipse" ...; "total", "annular", "hybrid", "partial", "penumbral".
const char *moon_event_key(MoonEventKind kind);
const char *eclipse_type_key(EclipseType type);

// What the user reads for an event ("Perigee", "Ascending node", "Total lunar eclipse"), for a
// day's element ("Fruit day") and for a course ("ascending Moon"): English source texts of the
// message catalog, to be looked up where they are shown.
const char *moon_event_title(const AlmanacEvent *event);
const char *day_element_title(int element);
const char *moon_course_title(int course);
