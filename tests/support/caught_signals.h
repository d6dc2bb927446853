// What the process tests read of another process's signal handling.
#pragma once

#include <sys/types.h>

namespace testsupport {

// True while pid has a handler of its own for sig (/proc/<pid>/status, SigCgt).
bool CatchesSignal(pid_t pid, int sig);

}  // namespace testsupport
