/*
 * Polls one descriptor in slices of at most kIdleSlice and runs the idle hook after each empty
 * slice, until data arrives or the deadline passes.
 */
#include "sliced_wait.h"

#include "mytypes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline, const IdleHook &idle)
{
    using namespace std::chrono;
    for (;;) {
        // Rounded up, so the last fraction of a millisecond is waited for too.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        // A deadline already past gives a zero slice, so poll only checks for data that is already
        // there, and the next test returns false.
        const auto slice = std::clamp(left, milliseconds(0), kIdleSlice);
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(slice.count()));
        if (r > 0)
            return true;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(std::string("poll: ") + std::strerror(errno));
        }
        if (steady_clock::now() >= deadline)
            return false;
        if (idle)
            idle();
    }
}
