/*
 * Swaps the placeholder fourth argument for the password read from the console's pipe, changing
 * nothing unless both the placeholder and a pipe are present.
 */
#include "password_pipe.h"

#include "password_handover.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace talk {

bool TakeHandedOverPassword(std::vector<std::string> &args, int fd)
{
    if (args.size() < 4 || args[3] != "-" + kHandedOverPassword)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return false;
    // The console writes at most PIPE_BUF bytes and closes its end before the start.
    std::string password;
    char buf[PIPE_BUF];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        password.append(buf, static_cast<std::size_t>(n));
        // Reading stops once more than PIPE_BUF bytes have come; the bytes of that last read are
        // kept.
        if (password.size() > PIPE_BUF)
            break;
    }
    ::close(fd);
    args[3] = "-" + password;
    return true;
}

}  // namespace talk
