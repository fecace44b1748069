#include "app/shell/help_launcher.h"

void close_help(void)
{
}
