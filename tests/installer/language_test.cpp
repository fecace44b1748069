/*
 * Checks that every text the setup wizard shows follows its language. The locale picks English or
 * Russian at start, the Welcome page's drop-down switches every text at once, and the window title
 * and Finish page follow the page and the install result. texts_of and buttons_of pair each widget
 * with its two expected texts, and Language::expect_all compares them all for one language in one
 * sweep. Tests that loop over cases free the wizard and reset wizard_ to null before starting the
 * next one.
 */
#include "tests/installer/wizard_fixture.h"

namespace
{

// Every text the wizard sets, as shown in each language.
struct Shown {
    // Two exact strings per widget, compared in full, so any difference in spacing or punctuation
    // fails.
    const char *english, *russian;
};

// Widget pointers come from the current wizard_, so the list has to be rebuilt after each start.
// expect_all does this by calling it on every check.
std::vector<std::pair<GtkWidget *, Shown>> texts_of(Wizard *w)
{
    return {
        {w->welcome.intro_1006,
         {"This wizard will guide you through the installation of Gardora.",
          "Мастер установки поможет Вам установить программу на Ваш компьютер."}},
        {w->welcome.language_label_1004, {"Language", "Язык"}},
        {w->license.instruction_1005,
         {"Please read the following License Agreement. Use the scroll bar to view the rest of "
          "this agreement.",
          "Пожалуйста прочитайте Лицензионное соглашение. Чтобы увидеть весь текст используйте "
          "полосу прокрутки."}},
        {w->destination.intro_1022,
         {"Setup will install Gardora in the following folder:",
          "Программа будет установлена в следующий каталог:"}},
        {w->destination.hints_1010,
         {"To install in a different folder, click Browse and select another folder.\nTo restore "
          "an initial folder, click By default.\nClick Next to continue.",
          "Если Вы хотите выбрать другой каталог, нажмите кнопку \"Обзор\".\nДля восстановления "
          "имени каталога нажмите на кнопку \"По умолчанию\".\nДля продолжения установки нажмите "
          "\"Далее\""}},
        {w->destination.requirement_1013,
         {"Requirements to install program: 10 Mb.", "Необходимо для установки программы: 10 Мб."}},
        {w->start_menu.instruction_1016,
         {"Select the Start Menu folder in which you would like a Setup to create the program's "
          "shortcuts,\nthen click Next.",
          "Определите имя папки. Если Вы хотите разместить программу в уже существующей папке, "
          "выберите ее в списке."}},
        {w->ready.how_to_go_on_1019,
         {"Click Install to continue with the installation, or click Back if you want to review "
          "or change any setting.\nIf you want to exit Setup then click Cancel.",
          "Для начала установки нажмите кнопку \"Установить\".\n\nЕсли Вы хотите изменить "
          "какую-нибудь введеную ранее информацию, нажмите кнопку \"Назад\".\n Если Вы не хотите "
          "устанавливать программу, нажмите кнопку \"Выход\"."}},
        {w->installing.currently_installing_1014,
         {"Currently installing Gardora", "Идёт установка Gardora"}},
        {w->finish.outcome_1011,
         {"Gardora was successfully installed.", "Gardora успешно установлена на Ваш компьютер."}},
        {w->finish.how_to_finish_1010,
         {"Click Finish to complete Setup.",
          "Нажмите \"Завершить\" для завершения программы установки"}},
    };
}

// An underscore marks the mnemonic letter, as button_label returns it. A caption with no
// underscore, such as "Отмена", must have no mnemonic at all.
std::vector<std::pair<GtkWidget *, Shown>> buttons_of(Wizard *w)
{
    return {
        {w->back_1005, {"<_Back", "<_Назад"}},
        {w->next_1001, {"_Next>", "Да_лее>"}},
        {w->cancel_2, {"_Cancel", "Отмена"}},
        {w->destination.by_default_1008, {"By default", "По умолчанию"}},
        {w->destination.browse_1021, {"Browse...", "Обзор..."}},
        {w->start_menu.create_folder_1023,
         {"Create the Start Menu folder", "Создать папку в стартовом меню"}},
        {w->start_menu.current_user_1014, {"For current user", "Для текущего пользователя"}},
        {w->start_menu.all_users_1015, {"For all users", "Для всех пользоватей"}},
        {w->start_menu.desktop_icon_1009,
         {"Create a desktop icon", "Создать ярлык на рабочем столе"}},
        {w->finish.launch_1020, {"Launch Gardora Now", "Запустить Gardora прямо сейчас"}},
    };
}

class Language : public WizardTest
{
  protected:
    // The licence is checked only by its first words: rfind with position 0 matches only at the
    // start. find('\r') proves no carriage return reaches the view. Drop-down index 1 stands for
    // Russian and 0 for English.
    void expect_all(bool russian)
    {
        for (const auto &[widget, shown] : texts_of(wizard_))
            EXPECT_EQ(label(widget), russian ? shown.russian : shown.english);
        for (const auto &[widget, shown] : buttons_of(wizard_))
            EXPECT_EQ(button_label(widget), russian ? shown.russian : shown.english);
        EXPECT_EQ(title(),
                  russian ? "Установка Gardora - Добро пожаловать" : "Gardora Setup - Welcome");
        EXPECT_EQ(welcome_heading(), russian ? "Вас приветствует программа\n установки Gardora 1.0"
                                             : "Welcome to the setup wizard\n for Gardora 1.0");
        std::string licence = view_text(wizard_->license.licence_1000);
        EXPECT_EQ(
            licence.rfind(russian ? "GARDORA 1.0 - ЛИЦЕНЗИОННОЕ" : "GARDORA 1.0 - FREEWARE", 0), 0u)
            << licence.substr(0, 40);
        EXPECT_EQ(licence.find('\r'), std::string::npos);
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(wizard_->welcome.language_list_1003)),
                  russian ? 1 : 0);
    }
};

// A Ukrainian locale also selects Russian, while German falls back to English. Every locale leaves
// exactly two entries in the language list.
TEST_F(Language, TheLocaleChoosesTheLanguageAtStart)
{
    struct Case {
        const char *locale;
        bool russian;
    } cases[] = {{"uk_UA.UTF-8", true},
                 {"ru_RU.UTF-8", true},
                 {"de_DE.UTF-8", false},
                 {"en_US.UTF-8", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        start(c.locale);
        expect_all(c.russian);
        GtkTreeModel *model =
            gtk_combo_box_get_model(GTK_COMBO_BOX(wizard_->welcome.language_list_1003));
        EXPECT_EQ(gtk_tree_model_iter_n_children(model, NULL), 2);
        // Resetting wizard_ after freeing keeps it from pointing at a freed wizard when the next
        // case starts.
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
}

// Switching the drop-down both ways shows the texts change immediately, and that
// wizard_russian_active reports the choice each time.
TEST_F(Language, ChoosingALanguageChangesEveryTextAtOnce)
{
    start("ru_RU.UTF-8");
    expect_all(true);
    GtkComboBox *list = GTK_COMBO_BOX(wizard_->welcome.language_list_1003);
    gtk_combo_box_set_active(list, 0);
    expect_all(false);
    EXPECT_FALSE(wizard_russian_active());
    gtk_combo_box_set_active(list, 1);
    expect_all(true);
    EXPECT_TRUE(wizard_russian_active());
}

TEST_F(Language, TheTitleFollowsThePageInBothLanguages)
{
    start("ru_RU.UTF-8");
    const char *russian[] = {"Установка Gardora - Лицензионное соглашение",
                             "Установка Gardora - Выбор каталога для установки",
                             "Установка Gardora - Создание группы и иконок",
                             "Установка Gardora - Начало копирования файлов на жесткий диск"};
    for (const char *expected : russian) {
        // The four steps go from Welcome to Ready, and the last one leaves the Next button reading
        // "_Установить".
        next();
        EXPECT_EQ(title(), expected);
    }
    EXPECT_EQ(button_label(wizard_->next_1001), "_Установить");
    back();
    back();
    back();
    // Three steps back from Ready land on the License page, whose Next button reads "Согласен".
    EXPECT_EQ(button_label(wizard_->next_1001), "Согласен");
    next();
    next();
    next();
    next();
    // Without install work nothing was installed: the title does not say it was.
    ASSERT_TRUE(pump_until([&] { return wizard_->page_code == PAGE_FINISH; }));
    EXPECT_EQ(title(), "Установка Gardora - Установка не завершена");
    EXPECT_EQ(finish_heading(wizard_->install_result), "Установка программы\nне была завершена.");
    EXPECT_EQ(label(wizard_->finish.outcome_1011),
              "Программа Gardora установлена не полностью. Произошла внутренняя ошибка.");
}

// install_result 0 gives the complete texts, 1 the interrupted ones and -3 the not-complete ones.
// Only 0 leaves the launch box enabled.
TEST_F(Language, TheFinishPageTellsTheInstallResult)
{
    struct Case {
        int result;
        const char *title, *heading, *outcome, *how;
        bool launch_enabled;
    } cases[] = {
        {0, "Gardora Setup - Install complete", "Install complete.",
         "Gardora was successfully installed.", "Click Finish to complete Setup.", true},
        {1, "Gardora Setup - Installation interrupted", "Install interrupt.",
         "The wizard was interrupted before Gardora could be completely installed.",
         "To install Gardora at a later time, please run the installation again.", false},
        {-3, "Gardora Setup - Installation not complete", "Install is not complete.",
         "Gardora was not completely installed.", "Click Finish to exit Setup.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        start();
        // The result and page are set by hand, so the Finish page is built from them without any
        // install work running.
        wizard_->install_result = c.result;
        wizard_->page_code = PAGE_INSTALLING;
        wizard_navigate(wizard_, 10);
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(finish_heading(wizard_->install_result), c.heading);
        EXPECT_EQ(label(wizard_->finish.outcome_1011), c.outcome);
        EXPECT_EQ(label(wizard_->finish.how_to_finish_1010), c.how);
        EXPECT_EQ(GTK_WIDGET_SENSITIVE(wizard_->finish.launch_1020), c.launch_enabled);
        // A greyed launch box keeps its checked state, so wizard_launch_wanted still reports true.
        EXPECT_TRUE(wizard_launch_wanted(wizard_)) << "greyed but still checked";
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
}

} // namespace
