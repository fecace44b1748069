/*
 * Holds the installer's English and Russian texts and chooses between them. RUSSIAN_TABLE pairs
 * each English key with its Russian text, and RUSSIAN_ADDED_TABLE adds more pairs.
 * texts_activate_russian sets the active table that text_lookup reads. Keys match by content, and
 * a text with no match falls back to the English key itself. display_text and mnemonic_text then
 * turn the chosen text into what a GTK label shows: they unify mixed line ends and turn "&"
 * mnemonics into underscores.
 */
#include "installer/texts.h"

#include <string.h>
#include "gardora_version.h"

// The version comes from the GARDORA_VERSION macro of the build's version header.
const char PRODUCT_VERSION[] = GARDORA_VERSION;

// Exported and also the first key of RUSSIAN_TABLE. So looking up LICENCE_TEXT while Russian is
// active yields the Russian licence, with the whole text compared by strcmp.
const char LICENCE_TEXT[] =
    "GARDORA 1.0 - FREEWARE LICENCE AGREEMENT\r\n"
    "\r\n"
    "Gardora is a moon calendar for gardeners. It is freeware: you may use it free of "
    "charge, for private and for commercial purposes, on as many computers as you like.\r\n"
    "\r\n"
    "1. You may copy Gardora and give it to others, provided that you pass it on unchanged, "
    "with this agreement, and ask no fee for it beyond the cost of the medium.\r\n"
    "\r\n"
    "2. You may not sell Gardora, rent it out, or pass it off as your own work. You may not "
    "change, decompile or disassemble the program, except as far as the law of your country "
    "expressly allows it.\r\n"
    "\r\n"
    "3. The moon calendar and the garden-work ratings are traditional advice, not a "
    "scientific forecast. The dates and positions the program computes are approximations.\r\n"
    "\r\n"
    "4. Gardora is provided \"as is\", without warranty of any kind, express or implied, "
    "including but not limited to fitness for a particular purpose. In no event shall the "
    "author be liable for any damage, lost harvest, lost data or other loss arising from the "
    "use of the program or from the inability to use it.\r\n"
    "\r\n"
    "5. By installing Gardora you accept this agreement. If you do not accept it, click "
    "Cancel and do not install the program.\r\n";

// Static, and used only as the partner of LICENCE_TEXT in RUSSIAN_TABLE.
static const char LICENCE_TEXT_RU[] =
    "GARDORA 1.0 - ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ НА БЕСПЛАТНУЮ ПРОГРАММУ\r\n"
    "\r\n"
    "Gardora - лунный календарь для садоводов. Программа бесплатна: Вы можете пользоваться "
    "ею без оплаты, в частных и в коммерческих целях, на любом числе компьютеров.\r\n"
    "\r\n"
    "1. Вы можете копировать Gardora и передавать её другим при условии, что передаёте её без "
    "изменений, вместе с этим соглашением, и не берёте за неё плату сверх стоимости носителя.\r\n"
    "\r\n"
    "2. Вы не можете продавать Gardora, сдавать её в аренду или выдавать за свою работу. Вы не "
    "можете изменять, декомпилировать или дизассемблировать программу, кроме случаев, прямо "
    "разрешённых законом Вашей страны.\r\n"
    "\r\n"
    "3. Лунный календарь и оценки садовых работ - это традиционные советы, а не научный "
    "прогноз. Даты и положения, которые вычисляет программа, приблизительны.\r\n"
    "\r\n"
    "4. Gardora предоставляется \"как есть\", без каких-либо гарантий, явных или "
    "подразумеваемых, включая пригодность для определённой цели. Автор ни при каких "
    "обстоятельствах не отвечает за ущерб, потерю урожая, потерю данных или иные потери, "
    "возникшие от использования программы или от невозможности её использовать.\r\n"
    "\r\n"
    "5. Устанавливая Gardora, Вы принимаете это соглашение. Если Вы его не принимаете, "
    "нажмите \"Отмена\" и не устанавливайте программу.\r\n";

// Pairs of English key and Russian text, in table order, ended by a null pointer.
// clang-format off
static const char *const RUSSIAN_TABLE[] = {
    LICENCE_TEXT, LICENCE_TEXT_RU,
    "Welcome", "Добро пожаловать",
    "Warning", "Предупреждение",
    "<&Back", "<&Назад",
    "&Next>", "Да&лее>",
    "C&ancel", "Отмена",
    "I &Agree", "Согласен",
    "&Install", "&Установить",
    "Finish", "Завершить",
    "Setup is not complete.\n\rYou really want to exit Setup?",
    "Установка не завершена.\n\rВы действительно хотите прервать установку программы?",
    "Setup has detected that Gardora is currently running.\n\rPlease close all instances of it "
    "now, then click OK to continue, or Cancel to exit.",
    "Обнаружена запущенная программа Gardora,\n\rзакройте Gardora и нажмите OK",
    "Gardora Setup", "Установка Gardora",
    "License Agreement", "Лицензионное соглашение",
    "Select Destination Directory", "Выбор каталога для установки",
    "Select Start Menu Folder and icons", "Создание группы и иконок",
    "Ready to install", "Начало копирования файлов на жесткий диск",
    "Installing", "Установка",
    "Install complete", "Завершение установки",
    "Language", "Язык",
    "Welcome to the setup wizard\n for Gardora", "Вас приветствует программа\n установки Gardora",
    "This wizard will guide you through the installation of Gardora.",
    "Мастер установки поможет Вам установить программу на Ваш компьютер.",
    "Click Next to continue, or Cancel to exit Setup.",
    "Нажмите \"Далее\" для начала установки, или \"Выход\", если Вы хотите выйти из программы "
    "установки.",
    "Please read the following License Agreement. Use the scroll bar to view the rest of this "
    "agreement.",
    "Пожалуйста прочитайте Лицензионное соглашение. Чтобы увидеть весь текст используйте полосу "
    "прокрутки.",
    "If you accept the terms of the agreement, click I Agree to continue. You must accept the "
    "agreement to install Gardora.",
    "Если Вы согласны с условиями лицензионного соглашения, нажмите \"Согласен\". Для "
    "продолжения установки необходимо принять условия соглашения.",
    "Setup will install Gardora in the following folder:",
    "Программа будет установлена в следующий каталог:",
    "To install in a different folder, click Browse and select another folder.\n\rTo restore an "
    "initial folder, click By default.\n\rClick Next to continue.",
    "Если Вы хотите выбрать другой каталог, нажмите кнопку \"Обзор\".\n\rДля восстановления имени "
    "каталога нажмите на кнопку \"По умолчанию\".\n\rДля продолжения установки нажмите \"Далее\"",
    "By default", "По умолчанию",
    "Browse...", "Обзор...",
    "Free space on a disk ", "Свободное место на диске ",
    "Requirements to install program:", "Необходимо для установки программы:",
    "Kb", "Кб",
    "Mb", "Мб",
    "Gb", "Гб",
    "Select directory for installing", "Выберите каталог для установки",
    "Select the Start Menu folder in which you would like a Setup to create the program's "
    "shortcuts,\n\rthen click Next.",
    "Определите имя папки. Если Вы хотите разместить программу в уже существующей папке, "
    "выберите ее в списке.",
    "Create the Start Menu folder", "Создать папку в стартовом меню",
    "For current user", "Для текущего пользователя",
    "For all users", "Для всех пользоватей",
    "Create a desktop icon", "Создать ярлык на рабочем столе",
    "All necessary information is collected and Setup is now ready to begin installing Gardora "
    "on your computer.",
    "Вся информация, необходимая для установки программы на Ваш компьютер, получена.",
    "Click Install to continue with the installation, or click Back if you want to review or "
    "change any setting.\n\rIf you want to exit Setup then click Cancel.",
    "Для начала установки нажмите кнопку \"Установить\".\n\n\rЕсли Вы хотите изменить какую-нибудь "
    "введеную ранее информацию, нажмите кнопку \"Назад\".\n\r Если Вы не хотите устанавливать "
    "программу, нажмите кнопку \"Выход\".",
    "Destination Directory", "Папка для установки программы",
    "Start Menu Folder", "Папка в стартовом меню",
    "Additional tasks", "Дополнительно",
    "Currently installing Gardora", "Идёт установка Gardora",
    "Copying new files...", "Копирование файлов...",
    "Unpacking files...", "Распаковка файлов...",
    "Removing temporality files...", "Удаление временных файлов...",
    "Creating shortcuts...", "Создание ярлыков...",
    "Gardora serves for calculation of favorable days for many garden activities",
    "Гардора служит для расчёта благоприятных дней для многих садовых работ.",
    "Gardora %s Help", "Помощь для Gardora %s",
    "Gardora %s Home page", "Домашняя страница Gardora %s",
    "Launch Gardora Now", "Запустить Gardora прямо сейчас",
    "Install complete.", "Копирование файлов\r\nзавершено.",
    "Gardora was successfully installed.", "Gardora успешно установлена на Ваш компьютер.",
    "Click Finish to complete Setup.", "Нажмите \"Завершить\" для завершения программы установки",
    "Install interrupt.", "Установка прервана.",
    "The wizard was interrupted before Gardora could be completely installed.",
    "Программа Gardora не была установлена на Ваш компьютер.",
    "To install Gardora at a later time, please run the installation again.",
    "Вы можете установить программу позже.",
    "Install is not complete.", "Установка программы\r\nне была завершена.",
    "Gardora was not completely installed.",
    "Программа Gardora установлена не полностью. Произошла внутренняя ошибка.",
    "Click Finish to exit Setup.", "Нажмите \"Завершить\" для выхода из программы установки.",
    nullptr,
};
// clang-format on

// Texts of the checks and messages added to the wizard's own table; looked up after it.
static const char *const RUSSIAN_ADDED_TABLE[] = {
    "Please enter the folder to install Gardora in.",
    "Укажите каталог для установки Gardora.",
    "The folder name must not contain a line break.",
    "Имя каталога не должно содержать перевод строки.",
    "The folder must be a full path that begins with / or ~/.",
    "Каталог должен быть полным путём, начинающимся с / или ~/.",
    "The Start Menu folder name must be a folder name inside the menu: not empty, not beginning "
    "with /, without . or .. and without a line break.",
    "Имя папки в стартовом меню должно быть именем папки внутри меню: не пустым, не начинающимся "
    "с /, без . и .. и без перевода строки.",
    "Another Setup is installing Gardora into this folder.",
    "Другая программа установки уже устанавливает Gardora в этот каталог.",
    "There is not enough free space on the disk %s to install Gardora: Setup needs %s, and %s "
    "are free. Please choose another folder or free some space.",
    "На диске %s недостаточно свободного места для установки Gardora: нужно %s, а свободно %s. "
    "Выберите другой каталог или освободите место на диске.",
    "Uninstall Gardora",
    "Удалить Gardora",
    "Removes Gardora from this computer",
    "Удаляет Gardora с этого компьютера",
    "&Cancel",
    "Отмена",
    "Installation interrupted",
    "Установка прервана",
    "Installation not complete",
    "Установка не завершена",
    "Could not create the folder %s",
    "Не удалось создать каталог %s",
    "Could not write the file %s",
    "Не удалось записать файл %s",
    "Could not read the file %s",
    "Не удалось прочитать файл %s",
    "Could not make the command %s",
    "Не удалось создать команду %s",
    "Could not put the file %s in place",
    "Не удалось поместить файл %s на место",
    "Could not start the extractor %s",
    "Не удалось запустить распаковщик %s",
    "Could not unpack the archive into %s",
    "Не удалось распаковать архив в %s",
    "Could not save the desktop icon %s",
    "Не удалось сохранить ярлык на рабочем столе %s",
    "Could not save the menu entry %s",
    "Не удалось сохранить пункт меню %s",
    "Could not find the desktop folder",
    "Не удалось найти папку рабочего стола",
    "Could not find the Start Menu folder",
    "Не удалось найти папку стартового меню",
    "Could not register the program in %s",
    "Не удалось зарегистрировать программу в %s",
    "Could not delete the temporary file %s",
    "Не удалось удалить временный файл %s",
    "the extractor ended with exit code %d",
    "распаковщик завершился с кодом %d",
    "the extractor was stopped by signal %d",
    "распаковщик остановлен сигналом %d",
    "The folder %s is the root folder or a system folder: Setup does not install Gardora there. "
    "The field now proposes %s; click Next to install there.",
    "Каталог %s является корневым или системным: программа установки не устанавливает туда "
    "Gardora. В поле предложен каталог %s; нажмите \"Далее\", чтобы установить программу туда.",
    "The folder %s is your home folder: Setup does not install Gardora there. The field now "
    "proposes %s; click Next to install there.",
    "Каталог %s является вашим домашним каталогом: программа установки не устанавливает туда "
    "Gardora. В поле предложен каталог %s; нажмите \"Далее\", чтобы установить программу туда.",
    "The folder %s already holds files that are not an earlier installation of Gardora, and "
    "Setup does not mix Gardora's files with them. The field now proposes %s; click Next to "
    "install there.",
    "В каталоге %s уже есть файлы, которые не относятся к прежней установке Gardora, и программа "
    "установки не смешивает с ними файлы Gardora. В поле предложен каталог %s; нажмите "
    "\"Далее\", чтобы установить программу туда.",
    "The folder %s holds files that are not an earlier installation of Gardora",
    "В каталоге %s есть файлы, которые не относятся к прежней установке Gardora",
    "Could not finish or undo the interrupted installation in %s",
    "Не удалось завершить или отменить прерванную установку в %s",
    "Could not put the folder %s in place",
    "Не удалось создать каталог %s на месте",
    "a symbolic link stands where Setup needs a folder",
    "на месте нужного каталога находится символическая ссылка",
    "The command %s was not made: a file of yours or of another program is in its place.",
    "Команда %s не создана: на её месте находится ваш файл или файл другой программы.",
    nullptr,
};

// Null while English is active; text_lookup then returns every key unchanged.
static const char *const *active_text_table = nullptr;
// The number of strings in the active table, not pairs, without its null end; 0 with English.
static int text_table_count = 0;

// The text of english in table (count strings) and then in the added texts, or english.
static const char *lookup_in(const char *const *table, int count, const char *english)
{
    // i + 1 < count keeps every read inside a complete pair. With the Russian table's even count,
    // every pair is visited: a count of 4, for example, visits i = 0 and i = 2.
    for (int i = 0; i + 1 < count; i += 2) {
        // The first match wins, so a key listed twice gives its first text.
        if (strcmp(table[i], english) == 0)
            return table[i + 1];
    }
    // The added table is read up to its null end, with no count. It is searched only after the
    // main table finds nothing, so the main table wins for a key found in both.
    for (int i = 0; RUSSIAN_ADDED_TABLE[i]; i += 2) {
        if (strcmp(RUSSIAN_ADDED_TABLE[i], english) == 0)
            return RUSSIAN_ADDED_TABLE[i + 1];
    }
    // Found nowhere: the caller gets back its own pointer.
    return english;
}

// Keys must match exactly, markers included. "&Next>" gives its Russian partner, while "Next"
// finds nothing and stays "Next".
const char *text_lookup(const char *english)
{
    // A null key passes through as null. With no active table every text stays English, even one
    // the added table translates.
    if (!active_text_table || !english)
        return english;
    // Searches the active table over its recorded count, then the added texts.
    return lookup_in(active_text_table, text_table_count, english);
}

// Looks in the Russian tables whatever language is active.
const char *text_russian(const char *english)
{
    // A null key comes back as null.
    if (!english)
        return english;
    // The element count less one, leaving out the trailing nullptr, is the number of strings;
    // texts_activate_russian computes the same figure.
    return lookup_in(RUSSIAN_TABLE, (int)(sizeof RUSSIAN_TABLE / sizeof RUSSIAN_TABLE[0]) - 1,
                     english);
}

// Switches every later lookup at once. The active pointer refers to the static table itself.
void texts_activate_russian(bool active)
{
    // Both fields change together, so texts_russian_active and texts_active_count always agree.
    active_text_table = active ? RUSSIAN_TABLE : nullptr;
    text_table_count = active ? (int)(sizeof RUSSIAN_TABLE / sizeof RUSSIAN_TABLE[0]) - 1 : 0;
}

bool texts_russian_active()
{
    // Russian is active exactly when a table is set.
    return active_text_table != nullptr;
}

int texts_active_count()
{
    // The string count, two per pair; 0 while English is active.
    return text_table_count;
}

// The texts mix "\n\r", "\r\n" and a lone "\r" as line ends. Each pair becomes one "\n" and a lone
// "\r" becomes "\n", so "a\n\rb" shows as "a\nb". A lone "\n" stays as it is, so "\n\n\r" gives
// "\n\n". The text must not be null.
std::string display_text(const char *text)
{
    std::string shown;
    // Walks byte by byte. The multi-byte UTF-8 sequences of the Russian texts never contain the
    // bytes of "\r" or "\n", so they pass through untouched.
    for (const char *c = text; *c; ++c) {
        // Reading c[1] stays inside the string: c[0] is not the terminator, so c[1] is at worst
        // the terminator.
        if ((c[0] == '\n' && c[1] == '\r') || (c[0] == '\r' && c[1] == '\n')) {
            shown += '\n';
            // Skips the second character of the pair; the loop's own increment then moves past it.
            ++c;
        } else if (*c == '\r') {
            shown += '\n';
        } else {
            shown += *c;
        }
    }
    return shown;
}

// Converts "&" mnemonics to GTK's "_" form: "I &Agree" becomes "I _Agree" and "&&" stands for a
// literal "&". A "_" already in the text is doubled so that GTK shows it and does not take it as a
// mnemonic. Bytes are handled one at a time, and "&" and "_" never occur inside a multi-byte UTF-8
// character.
std::string mnemonic_text(const char *text)
{
    std::string caption;
    for (const char *c = text; *c; ++c) {
        // "&&" is tested first, so "A&&B" gives "A&B" rather than two underscores.
        if (*c == '&' && c[1] == '&') {
            caption += '&';
            // Skips the second "&" so it is not taken as the start of another mnemonic.
            ++c;
        } else if (*c == '&') {
            // A lone "&", even as the last character, becomes "_".
            caption += '_';
        } else if (*c == '_') {
            // Doubled because GTK reads "__" as a literal underscore; "a_b" becomes "a__b".
            caption += "__";
        } else {
            caption += *c;
        }
    }
    return caption;
}
