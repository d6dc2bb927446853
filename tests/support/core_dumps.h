// Whether this system writes core files at all: a child that may dump crashes in dir
// (with RLIMIT_CORE raised by the caller); dir is emptied afterwards.
#pragma once

namespace testsupport {

bool SystemWritesCoreFiles(const char *dir);

}  // namespace testsupport
