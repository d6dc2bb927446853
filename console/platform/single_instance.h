// A named lock that tells a second start of the same user that the program runs: flock
// on the file `name` in $XDG_RUNTIME_DIR, else in /tmp/ostrel-<uid> (mode 0700, ours).
// The kernel drops it when the process ends, however it ends.
#pragma once

#include <string>

class SingleInstance {
public:
    enum class State { First, AlreadyRunning, Unavailable };

    explicit SingleInstance(const std::string &name);  // takes the lock when it is free
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};
