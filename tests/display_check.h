// What a GUI test does without a display: skipped on a developer's machine, a failure where CI
// is set (the README's test command sets it too), so that a run whose display never answered
// cannot pass for a green one.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

inline bool display_required()
{
    const char *ci = g_getenv("CI");
    return ci && *ci && g_strcmp0(ci, "0") != 0 && g_ascii_strcasecmp(ci, "false") != 0;
}

#define SKIP_OR_FAIL_WITHOUT_DISPLAY(available)                                                    \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (display_required())                                                                \
                FAIL() << "no display answers, and CI is set: the GUI tests must run";             \
            GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";              \
        }                                                                                          \
    } while (0)

// The same for something the test command's own set-up provides (a generated locale): missing it
// where CI is set means the set-up is broken, not that the test does not apply.
#define SKIP_OR_FAIL_UNLESS(available, what)                                                       \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (display_required())                                                                \
                FAIL() << (what) << ", and CI is set: tools/deps.sh provides it";                  \
            GTEST_SKIP() << (what);                                                                \
        }                                                                                          \
    } while (0)
