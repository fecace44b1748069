// Tests that set TZ restore the process's own zone afterwards.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <time.h>

class TimeZoneTest : public testing::Test
{
  protected:
    void SetUp() override { saved_tz_ = g_strdup(g_getenv("TZ")); }
    void TearDown() override
    {
        if (saved_tz_)
            g_setenv("TZ", saved_tz_, TRUE);
        else
            g_unsetenv("TZ");
        tzset();
        g_free(saved_tz_);
    }

  private:
    char *saved_tz_ = nullptr;
};
