// The wall clock of a zone as Python's zoneinfo (another reader of the system's zone database)
// reads it, for tests that compare the engine's local days and times with it.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/wait.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

struct ZoneMonth {
    const char *zone;
    int year, month;
    bool change; // the zone's clock changes within the month
};

// Months in which, or at whose end, a change of the clock skips or repeats a midnight: at 00:00
// on a 1st forward and back (by an hour, by half an hour, by seconds of local mean time), a
// repeated midnight on a 1st, and a skipped and a repeated midnight inside a month. The
// month before or after such a change has none of its own.
const ZoneMonth MIDNIGHT_CHANGE_MONTHS[] = {
    {"America/Asuncion", 2023, 9, false},   {"America/Asuncion", 2023, 10, true},
    {"Asia/Amman", 2005, 3, false},         {"Asia/Amman", 2005, 4, true},
    {"Africa/Cairo", 2024, 10, true},       {"Africa/Cairo", 2024, 11, false},
    {"Africa/Cairo", 2004, 9, true},        {"Africa/Cairo", 2004, 10, false},
    {"America/Havana", 2026, 10, false},    {"America/Havana", 2026, 11, true},
    {"America/Montevideo", 1924, 3, true},  {"America/Montevideo", 1924, 4, false},
    {"America/Montevideo", 1924, 9, false}, {"America/Montevideo", 1924, 10, true},
    {"Europe/Amsterdam", 1937, 6, false},   {"Europe/Amsterdam", 1937, 7, true},
    {"Asia/Hebron", 2005, 4, true},         {"America/Havana", 2025, 3, true},
    {"America/Havana", 2025, 11, true},
};

struct ZoneReading {
    std::vector<int64_t> midnights; // day 1 .. next month's day 1
    std::map<int64_t, std::vector<int>> clocks;
};

// The first reading of 00:00 of each day of month (1..12) of year and of the next month's day
// 1, and the wall clock at each of the instants.
inline ZoneReading read_zone(const char *zone_name, int year, int month,
                             const std::vector<int64_t> &instants)
{
    const std::string script = GARDORA_SOURCE_DIR "/tests/moon/wall_clock.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, zone_name, std::to_string(year),
                                     std::to_string(month)};
    for (int64_t t : instants)
        args.push_back(std::to_string(t));
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    char *out = NULL;
    int status = -1;
    ZoneReading reading;
    if (!g_spawn_sync(NULL, argv.data(), NULL, G_SPAWN_DEFAULT, NULL, NULL, &out, NULL, &status,
                      NULL) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "zoneinfo reader failed for " << zone_name;
        g_free(out);
        return reading;
    }
    std::istringstream lines(out);
    g_free(out);
    std::string kind;
    while (lines >> kind) {
        if (kind == "midnight") {
            int day = 0;
            int64_t t = 0;
            lines >> day >> t;
            reading.midnights.push_back(t);
        } else {
            int64_t t = 0;
            std::vector<int> clock(6);
            lines >> t;
            for (int &field : clock)
                lines >> field;
            reading.clocks[t] = clock;
        }
    }
    return reading;
}
