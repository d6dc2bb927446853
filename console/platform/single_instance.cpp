#include "single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isPrivateFolder(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The user's runtime folder, or a folder of the user's own under /tmp. Empty when
// neither is usable: a folder that others could write to would let them fake the lock.
std::string lockFolder()
{
    if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode))
            return xdg;
    }
    const std::string own = "/tmp/ostrel-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(own) ? own : std::string();
}

}  // namespace

SingleInstance::SingleInstance(const std::string &name)
{
    const std::string folder = lockFolder();
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos)
        return;
    const std::string path = folder + "/" + name;
    // Close-on-exec: a program started from here must not keep the lock after we end.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r == 0) {
        m_fd = fd;
        m_state = State::First;
        return;
    }
    m_state = errno == EWOULDBLOCK ? State::AlreadyRunning : State::Unavailable;
    ::close(fd);
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
