// Helpers shared by the interface tests.
#pragma once

#include <glib.h>
#include <locale.h>
#include <string>

// Switches every locale category for the scope and restores the previous ones after it.
class ScopedLocale
{
  public:
    explicit ScopedLocale(const char *name)
    {
        const char *previous = setlocale(LC_ALL, NULL);
        previous_ = previous ? previous : "C";
        ok_ = setlocale(LC_ALL, name) != NULL;
    }
    ~ScopedLocale() { setlocale(LC_ALL, previous_.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;
    bool ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};
