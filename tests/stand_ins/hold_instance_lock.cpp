// hold_instance_lock <name>: holds the named instance lock as a running calendar does, writes
// "held" and a line end on standard output once it holds it, and sleeps until it is ended.
#include <stdio.h>
#include <unistd.h>

#include "platform/instance_lock.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    InstanceLock lock = instance_lock_open(argv[1]);
    if (lock.fd < 0)
        return 1;
    printf("held\n");
    fflush(stdout);
    for (;;)
        pause();
}
