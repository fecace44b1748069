// The user's locale name as the interface language sees it, e.g. "ru_RU.UTF-8".
#pragma once

// Newly allocated (g_free); "C" when the environment names no locale. Call after
// setlocale(LC_ALL, "").
char *user_locale_name(void);
