/*
 * Keeps one process-wide switch between English and a Russian table, and turns keys into the
 * strings a widget shows. uninstall_lookup returns the key itself unless Russian is active and
 * some pair's English text equals the key byte for byte. The other functions build newly allocated
 * GLib strings from a looked-up text: the caption, the text with "\n\r" folded, and a GTK mnemonic
 * label.
 */
#include "uninstaller/uninstall_texts.h"

#include <glib.h>
#include <string.h>

namespace
{

struct TextPair {
    const char *english;
    const char *russian;
};

const TextPair RUSSIAN_TEXTS[] = {
    {"Uninstall Gardora", "Удаление Gardora"},
    {"Now Gardora %s will be removed from your computer.",
     "Сейчас программа Gardora %s будет удалена с вашего компьютера."},
    {"Click Next if you wish to completely remove Gardora.\n\n\rClick Cancel if you want to quit "
     "Uninstall.",
     "Если Вы действительно хотите деинсталлировать приложение, нажмите кнопку \"Далее\".\n\n\rДля "
     "выхода из этой программы нажмите кнопку \"Отмена\"."},
    {"&Next>", "Да&лее>"},
    {"C&ancel", "Отмена"},
    {"There is a running copy of Gardora.\n\rPlease close all instances of it now, then click OK "
     "to continue, or Cancel to exit.",
     "Обнаружена запущенная программа Gardora,\n\rзакройте запущенную программу и нажмите OK"},
    {"Can not open file %s", "Не найден файл %s\n\rс информацией для удаления."},
    {"The program is removed completely!", "Программа полностью удалена!"},
    {"The program is not removed completely!", "Программа удалена не полностью!"},
};

// Texts added to the uninstaller's own nine; looked up after them.
const TextPair RUSSIAN_ADDED_TEXTS[] = {
    {"These could not be removed; the uninstaller and its log stay, so that you can run it again:",
     "Не удалось удалить следующее; программа удаления и её журнал остаются, чтобы Вы могли "
     "запустить её снова:"},
    {"Removing... %s of %s", "Удаление... %s из %s"},
};

// Off until uninstall_texts_use_russian sets it, and every lookup reads it.
bool russian_active = false;

} // namespace

void uninstall_texts_use_russian(bool russian)
{
    russian_active = russian;
}

bool uninstall_texts_russian(void)
{
    return russian_active;
}

bool locale_selects_russian(const char *locale_name)
{
    if (!locale_name)
        return false;
    // The language part ends at the first "_", "." or "@". For "uk_UA.UTF-8" that gives 2, so only
    // a whole code matches: "rus" gives 3 and matches none.
    size_t length = strcspn(locale_name, "_.@");
    static const char *const LANGUAGES[] = {"ru", "uk", "be", "lt", "kk", "ky", "uz"};
    for (const char *language : LANGUAGES) {
        if (length == strlen(language) && strncmp(locale_name, language, length) == 0)
            return true;
    }
    return false;
}

const char *uninstall_lookup(const char *key)
{
    if (!russian_active)
        return key;
    for (const TextPair &pair : RUSSIAN_TEXTS) {
        if (strcmp(pair.english, key) == 0)
            return pair.russian;
    }
    for (const TextPair &pair : RUSSIAN_ADDED_TEXTS) {
        if (strcmp(pair.english, key) == 0)
            return pair.russian;
    }
    return key;
}

char *uninstall_caption(void)
{
    return g_strdup_printf("%s %s", uninstall_lookup("Uninstall Gardora"), UNINSTALL_VERSION);
}

char *uninstall_display_text(const char *text)
{
    GString *shown = g_string_new(NULL);
    for (const char *p = text; *p; p++) {
        // Drops a "\r" only when it directly follows "\n", so "a\n\rb" becomes "a\nb" and a lone
        // "\r" stays. The p > text test keeps p[-1] inside the string.
        if (*p == '\r' && p > text && p[-1] == '\n')
            continue;
        g_string_append_c(shown, *p);
    }
    return g_string_free(shown, FALSE);
}

char *uninstall_mnemonic_label(const char *text)
{
    GString *label = g_string_new(NULL);
    for (const char *p = text; *p; p++) {
        // A doubled "&" stands for a literal "&", and p++ skips its second half. A single "&"
        // turns "C&ancel" into "C_ancel".
        if (*p == '&' && p[1] == '&') {
            g_string_append_c(label, '&');
            p++;
        } else if (*p == '&') {
            g_string_append_c(label, '_');
        } else if (*p == '_') {
            // A literal underscore is doubled so that GTK does not read it as a mnemonic marker.
            g_string_append(label, "__");
        } else {
            g_string_append_c(label, *p);
        }
    }
    return g_string_free(label, FALSE);
}
