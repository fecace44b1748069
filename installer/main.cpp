// CRVInstaller2: the setup wizard that installs Gardora. It takes no arguments.
#include <gtk/gtk.h>

#include "installer/wizard.h"

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    WizardOptions options = {};
    Wizard *wizard = wizard_new(options);
    gtk_main();
    wizard_free(wizard);
    return 0;
}
