// The maker's web sites and support mail. The real addresses are not known yet: these stand in
// under the reserved ".example" domain. The install rules read the international site from here.
#pragma once

#define GARDORA_SITE_INTERNATIONAL "https://www.gardora.example"
#define GARDORA_SITE_RUSSIAN "https://www.gardora-ru.example"
#define GARDORA_SUPPORT_MAIL "support@gardora.example"
#define GTK_PROJECT_ADDRESS "https://www.gtk.org"

#define HOME_PAGE_PATH "/gardora"
#define PROGRAMS_PAGE_PATH "/programs.php"

// The site chosen by russian_locale followed by page_path. Newly allocated (g_free).
char *regional_page_address(const char *page_path);
