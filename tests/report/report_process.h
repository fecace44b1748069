// Runs the built gardora-report as a child process and collects what it prints.
#pragma once

#include <gtest/gtest.h>
#include <glib.h>
#include <ctype.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

struct ReportRun {
    int status = -1;
    std::string out, err;
};

// Runs build/bin/gardora-report with args in the English locale and zone tz, plus any extra
// environment settings given as NAME=value.
inline ReportRun gardora_report(const std::vector<std::string> &args, const char *tz = "UTC",
                                const std::vector<std::string> &extra_env = {})
{
    std::vector<char *> argv;
    std::string program = GARDORA_STAGE_DIR "/bin/gardora-report";
    argv.push_back((char *)program.c_str());
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);

    char **envp = g_get_environ();
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"})
        envp = g_environ_unsetenv(envp, name);
    envp = g_environ_setenv(envp, "LANG", "en_US.UTF-8", TRUE);
    envp = g_environ_setenv(envp, "TZ", tz, TRUE);
    for (const std::string &setting : extra_env) {
        size_t eq = setting.find('=');
        envp = g_environ_setenv(envp, setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(),
                                TRUE);
    }

    ReportRun run;
    char *out = NULL, *err = NULL;
    int wait_status = 0;
    GError *error = NULL;
    if (g_spawn_sync(NULL, argv.data(), envp, G_SPAWN_DEFAULT, NULL, NULL, &out, &err, &wait_status,
                     &error)) {
        run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        run.out = out;
        run.err = err;
    } else {
        ADD_FAILURE() << "cannot start " << program << ": " << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(envp);
    return run;
}

// What gardora-report says after every wrong command line.
const char *const TRY_HELP = "Try 'gardora-report --help' for more information.\n";

// A wrong command line: status 2, nothing on standard output, and on standard error the problem
// on one line, holding holds, then the pointer to --help.
inline ::testing::AssertionResult is_usage_error(const ReportRun &run, const std::string &holds)
{
    const std::string expected_end = std::string("\n") + TRY_HELP;
    const size_t first_end = run.err.find('\n');
    if (run.status != 2 || !run.out.empty() || run.err.compare(0, 16, "gardora-report: ") != 0 ||
        first_end + expected_end.size() != run.err.size() ||
        run.err.compare(first_end, std::string::npos, expected_end) != 0 ||
        run.err.substr(0, first_end).find(holds) == std::string::npos)
        return ::testing::AssertionFailure()
               << "status " << run.status << ", out '" << run.out << "', err '" << run.err
               << "', wanted '" << holds << "'";
    return ::testing::AssertionSuccess();
}

// Runs of one class as (start, end) in minutes from the month start.
inline std::vector<std::pair<int, int>> class_runs(const std::string &text,
                                                   const std::string &heading)
{
    std::vector<std::pair<int, int>> runs;
    size_t at = text.find("\n" + heading + ": ");
    if (at == std::string::npos)
        return runs;
    at = text.find('\n', at + 1) + 1;
    while (at < text.size() && isdigit((unsigned char)text[at])) {
        size_t line_end = text.find('\n', at);
        std::string line = text.substr(at, line_end - at);
        const char *p = line.c_str();
        int d1, h1, m1, d2, h2, m2, used = 0;
        while (sscanf(p, "%d(%d:%d) - %d(%d:%d)  %n", &d1, &h1, &m1, &d2, &h2, &m2, &used) == 6 &&
               used > 0) {
            runs.push_back({((d1 - 1) * 24 + h1) * 60 + m1, ((d2 - 1) * 24 + h2) * 60 + m2});
            p += used;
        }
        at = line_end + 1;
    }
    return runs;
}
