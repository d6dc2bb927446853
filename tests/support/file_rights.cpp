/*
 * Changes and reads what decides file access in the tests: the thread's effective capabilities,
 * the umask, a path's mode bits and the kernel's count of bytes read. PermissionsApply saves both
 * effective words and clears two bits, and its destructor puts the saved words back only when that
 * clearing call succeeded.
 */
#include "file_rights.h"

#include <fstream>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Reads or writes both 32-bit capability words of the calling thread (pid 0 in the header), and is
// true when the raw call returns 0.
bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

// Both capability numbers are below 32, so their bits sit in word 0 only.
constexpr unsigned kDropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

PermissionsApply::PermissionsApply()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    data[0].effective &= ~kDropped;
    m_changed = capabilities(data, true);
}

PermissionsApply::~PermissionsApply()
{
    if (!m_changed)
        return;
    // Fresh sets are read first so that the permitted and inheritable words are written back as
    // they are now.
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(data, true);
}

Umask::Umask(mode_t mask) : m_old(::umask(mask)) {}

Umask::~Umask()
{
    ::umask(m_old);
}

int ModeOf(const char *path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

}  // namespace testsupport
