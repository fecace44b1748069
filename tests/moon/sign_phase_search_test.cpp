#include <gtest/gtest.h>

#include <glib.h>
#include <math.h>

#include <string>
#include <vector>

#include "app/moon/ephemeris.h"
#include "app/moon/sign_phase_search.h"
#include "tests/moon/reference_data.h"

namespace
{

Instant ut(int year, int month, int day, int hour = 0, int minute = 0)
{
    const DateTimeRecord civil = {(double)year, (double)month,  (double)day,
                                  (double)hour, (double)minute, 0};
    return datetime_to_instant(&civil);
}

double moon_lon_deg(Instant x)
{
    BodyPosition p = {x, BODY_MOON, 0, 0};
    body_position(&p);
    return p.lon_deg;
}

// Distance of a longitude from the nearest multiple of 30 degrees.
double off_boundary_deg(double lon_deg)
{
    return fabs(remainder(lon_deg, 30.0));
}

struct PublishedPhase {
    bool full;
    Instant ut;
};

// New and full moons in Universal Time rounded to the minute, from F. Espenak's tables of lunar
// phases and eclipses (NASA/GSFC eclipse web site); 1977-02-18 is Meeus, Astronomical
// Algorithms, example 49.a (3:37:42 TD). They are found from apparent places, while the
// searches use geometric ones: the Sun's aberration (20.5") makes the geometric event about
// 40 s later. Tolerance: one minute beyond that shift.
const PublishedPhase PUBLISHED_PHASES[] = {
    {true, ut(1950, 4, 2, 20, 49)},   {false, ut(1954, 6, 30, 12, 26)},
    {false, ut(1955, 6, 20, 4, 12)},  {false, ut(1959, 10, 2, 12, 31)},
    {false, ut(1962, 2, 5, 0, 10)},   {true, ut(1964, 12, 19, 2, 41)},
    {true, ut(1968, 4, 13, 4, 52)},   {false, ut(1970, 3, 7, 17, 42)},
    {false, ut(1977, 2, 18, 3, 37)},  {false, ut(1991, 7, 11, 19, 6)},
    {false, ut(1999, 8, 11, 11, 8)},  {false, ut(2000, 1, 6, 18, 14)},
    {true, ut(2000, 1, 21, 4, 40)},   {true, ut(2009, 3, 11, 2, 38)},
    {false, ut(2009, 3, 26, 16, 6)},  {true, ut(2015, 9, 28, 2, 50)},
    {false, ut(2017, 8, 21, 18, 30)}, {true, ut(2018, 1, 31, 13, 27)},
    {true, ut(2019, 1, 21, 5, 16)},   {true, ut(2022, 11, 8, 11, 2)},
    {false, ut(2024, 4, 8, 18, 21)},  {false, ut(2027, 8, 2, 10, 5)},
    {false, ut(2035, 9, 2, 1, 59)},   {true, ut(2047, 1, 12, 1, 21)},
};

const double ABERRATION_SHIFT_S = 40.0;

TEST(FindPhaseTime, MatchesPublishedNewAndFullMoons)
{
    double largest_s = 0.0, raw_min_s = 1e9, raw_max_s = -1e9;
    for (const PublishedPhase &p : PUBLISHED_PHASES) {
        // Searched from a few days later, as the month table does from the month end.
        const Instant found = find_phase_time(p.ut + 3.7, p.full ? 180.0 : 0.0);
        const double raw_s = (found - p.ut) * 86400.0;
        raw_min_s = fmin(raw_min_s, raw_s);
        raw_max_s = fmax(raw_max_s, raw_s);
        const double error_s = raw_s - ABERRATION_SHIFT_S;
        EXPECT_LE(fabs(error_s), 60.0) << (p.full ? "full moon " : "new moon ") << p.ut;
        largest_s = fmax(largest_s, fabs(error_s));
    }
    printf("phase times minus published times: %.0f to %.0f s; largest error %.0f s beyond the "
           "40 s shift\n",
           raw_min_s, raw_max_s, largest_s);
}

TEST(FindPhaseTime, ReturnsTheLastEventAtOrBeforeTheInstant)
{
    const Instant new_moon = ut(2009, 3, 26, 16, 6);
    const Instant full_moon = ut(2009, 3, 11, 2, 38);
    const double minute = 1.0 / 1440.0;
    // Two hours after a new moon: that new moon, not the next one.
    EXPECT_NEAR(find_phase_time(new_moon + 2.0 / 24.0, 0.0), new_moon, 2 * minute);
    // Two hours before a full moon: the previous one, 29.5 days earlier.
    const Instant previous_full = find_phase_time(full_moon - 2.0 / 24.0, 180.0);
    EXPECT_NEAR(full_moon - previous_full, 29.5, 0.5);
    EXPECT_NEAR(previous_full, ut(2009, 2, 9, 14, 49), 2 * minute);
    for (double angle : {-180.0, 540.0, 180.0})
        EXPECT_NEAR(find_phase_time(full_moon + 1.0, angle), full_moon, 2 * minute) << angle;
    // A quarter: the Moon 90 degrees east of the Sun.
    const Instant quarter = find_phase_time(full_moon, 90.0);
    BodyPosition moon = {quarter, BODY_MOON, 0, 0}, sun = {quarter, BODY_SUN, 0, 0};
    body_position(&moon);
    body_position(&sun);
    EXPECT_NEAR(remainder(moon.lon_deg - sun.lon_deg - 90.0, 360.0), 0.0, 1e-5);
    EXPECT_GT(full_moon - quarter, 6.0);
    EXPECT_LT(full_moon - quarter, 9.0);
}

TEST(FindSignPeriod, BracketsTheInstantWithBoundariesOnTheBand)
{
    for (Instant t : {ut(2009, 3, 29, 12), ut(1977, 2, 18), ut(2150, 7, 1, 6)}) {
        Instant s, e;
        const ZodiacSign sign = find_sign_period('m', t, &s, &e);
        ASSERT_GE(sign, 1);
        ASSERT_LE(sign, 12);
        EXPECT_LE(s, t);
        EXPECT_GT(e, t);
        EXPECT_GT(e - s, 1.8);
        EXPECT_LT(e - s, 2.8);
        EXPECT_LE(off_boundary_deg(moon_lon_deg(s)), 5e-7);
        EXPECT_LE(off_boundary_deg(moon_lon_deg(e)), 5e-7);
        EXPECT_EQ(floor(moon_lon_deg(0.5 * (s + e)) / 30.0) + 1, sign);
        // One day after the entry: start a day back, end 0.9 to 1.6 days ahead.
        Instant s1, e1;
        EXPECT_EQ(find_sign_period('m', s + 1.0, &s1, &e1), sign);
        EXPECT_NEAR(s1, s, 1e-5);
        EXPECT_GE(e1 - (s + 1.0), 0.9);
        EXPECT_LE(e1 - (s + 1.0), 1.6);
    }
}

TEST(FindSignPeriod, TreatsTheSeamAsOneBoundary)
{
    // Instants with the Moon at about 359.9 and 0.1 degrees, either side of leaving Pisces.
    Instant s, pisces_end;
    Instant t = ut(2009, 3, 1);
    while (find_sign_period('m', t, &s, &pisces_end) != 12)
        t += 1.0;
    const Instant before = pisces_end - 0.1 / 13.0, after = pisces_end + 0.1 / 13.0;
    ASSERT_GT(moon_lon_deg(before), 359.8);
    ASSERT_LT(moon_lon_deg(after), 0.2);

    Instant start, end;
    EXPECT_EQ(find_sign_period('m', before, &start, &end), 12);
    EXPECT_NEAR(end, pisces_end, 1e-6);
    EXPECT_EQ(find_sign_period('m', after, &start, &end), 1);
    EXPECT_NEAR(start, pisces_end, 1e-6);
    EXPECT_LE(off_boundary_deg(moon_lon_deg(pisces_end)), 5e-7);
}

// Ingresses from PyEphem (ephem_reference.py); the ΔT models differ by up to 15 s by 2050.
TEST(FindSignPeriod, MatchesIngressesOfAnIndependentEphemeris)
{
    const ReferenceData reference = load_reference_data();
    ASSERT_FALSE(reference.months.empty());
    double largest_s = 0.0;
    int compared = 0;
    for (const ReferenceMonth &month : reference.months) {
        for (const ReferenceIngress &ingress : month.ingresses) {
            Instant start, end;
            const ZodiacSign sign = find_sign_period('m', ingress.instant + 0.7, &start, &end);
            EXPECT_EQ(sign - 1, ingress.sign_index) << ingress.instant;
            const double error_s = fabs(start - ingress.instant) * 86400.0;
            EXPECT_LE(error_s, 60.0) << month.year << "-" << month.month << " " << ingress.instant;
            largest_s = fmax(largest_s, error_s);
            compared++;
        }
    }
    for (const ReferenceIngress &ingress : reference.sun_ingresses) {
        Instant start, end;
        const ZodiacSign sign = find_sign_period('s', ingress.instant + 3.0, &start, &end);
        EXPECT_EQ(sign - 1, ingress.sign_index) << ingress.instant;
        const double error_s = fabs(start - ingress.instant) * 86400.0;
        EXPECT_LE(error_s, 60.0) << "Sun " << ingress.instant;
        largest_s = fmax(largest_s, error_s);
        compared++;
    }
    printf("largest ingress error against PyEphem over %d ingresses: %.1f s\n", compared,
           largest_s);
}

struct WarningLog {
    std::vector<std::string> messages;
};

void collect_warning(const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
{
    ((WarningLog *)data)->messages.push_back(message);
}

// A search that cannot converge (an instant that is not a number makes every longitude one)
// keeps its last estimate and says so; a year of ordinary searches says nothing.
TEST(SearchConvergence, FailureIsReportedAndSuccessIsQuiet)
{
    WarningLog log;
    guint handler = g_log_set_handler(NULL, G_LOG_LEVEL_WARNING, collect_warning, &log);
    for (int month = 1; month <= 12; month++) {
        Instant s, e;
        Instant t = ut(2024, month, 15);
        find_sign_period('m', t, &s, &e);
        find_sign_period('s', t, &s, &e);
        find_phase_time(t, 0.0);
        find_phase_time(t, 180.0);
    }
    EXPECT_TRUE(log.messages.empty()) << log.messages[0];

    Instant s = 0, e = 0;
    find_sign_period('m', NAN, &s, &e);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_NE(log.messages[0].find("did not converge"), std::string::npos) << log.messages[0];
    EXPECT_NE(log.messages[0].find("Moon"), std::string::npos) << log.messages[0];
    find_phase_time(NAN, 180.0);
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_NE(log.messages[2].find("elongation 180.000000 deg"), std::string::npos)
        << log.messages[2];
    g_log_remove_handler(NULL, handler);
}

} // namespace
