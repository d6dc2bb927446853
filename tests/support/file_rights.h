// File modes as a user meets them, and what a reader has read, also when the tests run as root: root passes every
// permission check, so a read-only folder stops it only without CAP_DAC_OVERRIDE.
#pragma once

#include <sys/types.h>

namespace testsupport {

// For its lifetime the calling thread has no CAP_DAC_OVERRIDE (nor CAP_DAC_READ_SEARCH)
// in effect, so file permissions hold for it as for any user. Nothing changes for a
// thread that does not have them.
class PermissionsApply {
public:
    PermissionsApply();
    ~PermissionsApply();
    PermissionsApply(const PermissionsApply &) = delete;
    PermissionsApply &operator=(const PermissionsApply &) = delete;

private:
    unsigned m_effective[2] = {0, 0};
    bool m_changed = false;
};

// Sets the process's umask for its lifetime.
class Umask {
public:
    explicit Umask(mode_t mask);
    ~Umask();

private:
    mode_t m_old;
};

// The permission bits of path (lstat), or -1.
int ModeOf(const char *path);

// What this process has read so far, in bytes, by the kernel's count (rchar of
// /proc/self/io: read(2) and its kin); -1 when the count is not there.
long long BytesReadSoFar();

}  // namespace testsupport
