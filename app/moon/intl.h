// Message lookup in the "gardora" text domain, which start-up makes the default one.
#pragma once

#include <libintl.h>

#define _(text) gettext(text)
#define N_(text) (text)
