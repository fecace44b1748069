/*
 * Hands the arguments to gardora_run and returns its exit status.
 */
#include "app/shell/startup.h"

int main(int argc, char **argv)
{
    return gardora_run(argc, argv);
}
