// CRVInstaller2: the setup wizard that installs Gardora. It takes no arguments.
#include <gtk/gtk.h>

#include "installer/installing_work.h"
#include "installer/payload_resources.h"
#include "installer/wizard.h"

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    WizardOptions options = {};
    InstallPayload payload = payload_from_resources();
    options.required_bytes = install_payload_peak_bytes(payload);
    options.install_work = installing_work_hooks(payload);
    Wizard *wizard = wizard_new(options);
    gtk_main();
    installing_work_end();
    // A failed or interrupted installation ends with a non-zero status.
    int status =
        wizard->page_code >= PAGE_FINISH && wizard->install_result != INSTALL_RESULT_INSTALLED;
    wizard_free(wizard);
    return status;
}
