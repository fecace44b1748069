#include "app/shell/shell_open.h"

#include "platform/launcher.h"

void open_with_shell(const char *target)
{
    launch_default_application(target);
}
