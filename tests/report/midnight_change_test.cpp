// Months in which a change of the clock skips or repeats a midnight: every time of the text
// report, the month's span in JSON and the dates of moonrises and moonsets read as the zone's
// wall clock does, compared with Python's zoneinfo.
#include <gtest/gtest.h>

#include "tests/moon/time_zone_fixture.h"
#include "tests/moon/wall_clock_reader.h"

#include <glib.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/moon/rise_set.h"
#include "app/report/json_export.h"
#include "app/report/report_text.h"

namespace
{

class MidnightChangeTest : public TimeZoneTest
{
  protected:
    void SetUp() override
    {
        TimeZoneTest::SetUp();
        articles_ = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles_);
    }
    void TearDown() override
    {
        g_array_free(articles_, TRUE);
        TimeZoneTest::TearDown();
    }
    ExportMonth *months_of(const ZoneMonth &c, int count)
    {
        g_setenv("TZ", c.zone, TRUE);
        tzset();
        subject_ = export_subject(WORK_PLANT, 7, articles_);
        return compute_export_months(c.month, c.year, count, &subject_, articles_);
    }
    GArray *articles_ = nullptr;
    ExportSubject subject_ = {};
};

std::string trace(const ZoneMonth &c)
{
    return std::string(c.zone) + " " + std::to_string(c.year) + "-" + std::to_string(c.month);
}

// Seconds of the clock reading from 00:00 on the 1st of month of year.
int64_t clock_seconds_in_month(const std::vector<int> &clock, int year, int month)
{
    GDate *first = g_date_new_dmy(1, (GDateMonth)month, (GDateYear)year);
    GDate *date = g_date_new_dmy((GDateDay)clock[2], (GDateMonth)clock[1], (GDateYear)clock[0]);
    const int64_t days = g_date_days_between(first, date);
    g_date_free(first);
    g_date_free(date);
    return days * 86400 + clock[3] * 3600 + clock[4] * 60 + clock[5];
}

struct ReportTime {
    Instant when;
    int64_t printed_s; // the report's day and time, as seconds from 00:00 on the 1st
};

// Every time the report prints, paired with the instant it stands for: each run's start and
// end in report order, the month's last run ending six seconds before the month end.
std::vector<ReportTime> report_times(const ExportMonth &m, const char *text)
{
    std::vector<Instant> instants;
    for (int cls = 0; cls < RATING_CLASS_COUNT; cls++) {
        for (int i = 0; i < m.period_count; i++) {
            if (rating_class(m.periods[i].rating) != cls)
                continue;
            int last = i;
            while (last + 1 < m.period_count && rating_class(m.periods[last + 1].rating) == cls)
                last++;
            instants.push_back(month_value_instant(&m.table, m.periods[i].start));
            Instant end = month_value_instant(&m.table, m.periods[last].end);
            if (last == m.period_count - 1)
                end -= 6.0 / 86400.0;
            instants.push_back(end);
            i = last;
        }
    }
    std::vector<ReportTime> times;
    size_t k = 0;
    for (const char *p = text; *p; p++) {
        int day, hour, minute, used = 0;
        if (sscanf(p, "%d(%d:%d)%n", &day, &hour, &minute, &used) == 3 && used > 0 &&
            (p == text || p[-1] == ' ' || p[-1] == '\n')) {
            if (k < instants.size())
                times.push_back({instants[k], ((day - 1) * 24 + hour) * 3600 + minute * 60});
            k++;
            p += used - 1;
        }
    }
    EXPECT_EQ(k, instants.size());
    return times;
}

// Each day and time of the report is the wall clock of its instant, truncated to the minute.
TEST_F(MidnightChangeTest, EveryTimeOfTheTextReportIsTheWallClock)
{
    for (const ZoneMonth &c : MIDNIGHT_CHANGE_MONTHS) {
        SCOPED_TRACE(trace(c));
        ExportMonth *months = months_of(c, 1);
        const ExportMonth &m = months[0];
        char *text = build_report_text(c.month, c.year, WORK_PLANT, subject_.plant_name, m.periods,
                                       m.period_count, &m.table);
        const std::vector<ReportTime> times = report_times(m, text);
        ASSERT_GT(times.size(), 4u) << text;
        std::vector<int64_t> seconds;
        for (const ReportTime &t : times)
            seconds.push_back(instant_unix_seconds(t.when));
        const ZoneReading zone = read_zone(c.zone, c.year, c.month, seconds);
        for (size_t i = 0; i < times.size(); i++) {
            const std::vector<int> &clock = zone.clocks.at(seconds[i]);
            // The instant to the nearest second, and how far it lies from that second.
            const double off_s = times[i].when * 86400.0 - round(times[i].when * 86400.0);
            const int64_t reading_s = clock_seconds_in_month(clock, c.year, c.month);
            if (fabs(off_s) < 1e-3) {
                EXPECT_EQ(times[i].printed_s, reading_s - reading_s % 60) << "time " << i;
            } else {
                // Within a second of a full minute either side may be printed.
                const double exact_s = reading_s + off_s;
                EXPECT_GT(times[i].printed_s, exact_s - 61.0) << "time " << i;
                EXPECT_LE(times[i].printed_s, exact_s + 1.0) << "time " << i;
            }
        }
        g_free(text);
        free_export_months(months, 1);
    }
}

// The local time of an instant and its offset, as JSON must print it: with the offset when it
// is whole minutes, else in Universal Time.
std::string expected_iso(int64_t t, const std::vector<int> &clock)
{
    GDateTime *utc = g_date_time_new_from_unix_utc(t);
    GDateTime *local =
        g_date_time_new_utc(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
    const int64_t offset_s = g_date_time_to_unix(local) - t;
    char *text;
    if (offset_s % 60 == 0) {
        char *time = g_date_time_format(local, "%Y-%m-%dT%H:%M:%S");
        const int64_t m = offset_s / 60;
        text = g_strdup_printf("%s%c%02d:%02d", time, m < 0 ? '-' : '+', (int)(llabs(m) / 60),
                               (int)(llabs(m) % 60));
        g_free(time);
    } else {
        text = g_date_time_format(utc, "%Y-%m-%dT%H:%M:%S+00:00");
    }
    std::string iso = text;
    g_free(text);
    g_date_time_unref(local);
    g_date_time_unref(utc);
    return iso;
}

// JSON gives the month from the first reading of its 1st 00:00 to the next month's, which
// starts there; neither overlaps the other.
TEST_F(MidnightChangeTest, JsonMonthsRunFromFirstMidnightToFirstMidnight)
{
    for (const ZoneMonth &c : MIDNIGHT_CHANGE_MONTHS) {
        SCOPED_TRACE(trace(c));
        ExportMonth *months = months_of(c, 2);
        char *json = build_json_text(months, 2, &subject_);
        const ZoneReading zone = read_zone(c.zone, c.year, c.month, {});
        ASSERT_FALSE(zone.midnights.empty());
        const int64_t start = zone.midnights.front(), end = zone.midnights.back();
        const std::string from = expected_iso(start, zone.clocks.at(start));
        const std::string to = expected_iso(end, zone.clocks.at(end));
        const std::string span = "\"start\": \"" + from + "\", \"end\": \"" + to + "\"";
        EXPECT_NE(strstr(json, span.c_str()), nullptr) << span << "\n" << json;
        const std::string next = "\"start\": \"" + to + "\", \"end\": ";
        EXPECT_NE(strstr(json, next.c_str()), nullptr) << next;
        g_free(json);
        free_export_months(months, 2);
    }
}

// Each moonrise and moonset falls on the day whose date the wall clock shows at it, and the
// days of the sky are the month table's.
TEST_F(MidnightChangeTest, MoonrisesAndMoonsetsFallOnTheirWallClockDate)
{
    const struct {
        const char *zone;
        GeoLocation place;
    } places[] = {
        {"America/Asuncion", {-25.27, -57.67}},   {"Asia/Amman", {31.95, 35.93}},
        {"Africa/Cairo", {30.05, 31.25}},         {"America/Havana", {23.13, -82.36}},
        {"America/Montevideo", {-34.91, -56.19}}, {"Europe/Amsterdam", {52.37, 4.9}},
        {"Asia/Hebron", {31.53, 35.1}},
    };
    for (const ZoneMonth &c : MIDNIGHT_CHANGE_MONTHS) {
        SCOPED_TRACE(trace(c));
        const GeoLocation *place = nullptr;
        for (const auto &p : places)
            if (strcmp(p.zone, c.zone) == 0)
                place = &p.place;
        ASSERT_NE(place, nullptr);
        ExportMonth *months = months_of(c, 1);
        MonthSky sky;
        compute_month_sky(c.month, c.year, place, &sky);
        ASSERT_EQ(sky.days, months[0].table.days_in_month);
        for (int d = 0; d <= sky.days; d++)
            EXPECT_EQ(sky.day_start[d], months[0].table.day_start[d]) << d;
        std::vector<int64_t> instants;
        std::vector<int> days;
        for (int d = 0; d < sky.days; d++)
            for (double t : {sky.day[d].rise, sky.day[d].set})
                if (!isnan(t)) {
                    instants.push_back(instant_unix_seconds(t));
                    days.push_back(d + 1);
                }
        ASSERT_GT(instants.size(), 40u);
        const ZoneReading zone = read_zone(c.zone, c.year, c.month, instants);
        for (size_t i = 0; i < instants.size(); i++) {
            const std::vector<int> &clock = zone.clocks.at(instants[i]);
            EXPECT_EQ(clock[1], c.month) << instants[i];
            EXPECT_EQ(clock[2], days[i]) << instants[i];
        }
        free_export_months(months, 1);
    }
}

} // namespace
