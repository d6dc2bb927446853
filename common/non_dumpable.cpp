/*
 * Clears the dumpable attribute of the whole process with a single prctl call.
 */
#include "non_dumpable.h"

#include <sys/prctl.h>

void MakeNonDumpable()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
