// Waiting on the user-interface thread without freezing it: a wait is cut into slices
// of at most kIdleSlice, and after each slice in which nothing arrived the idle hook
// runs (the console processes its pending window events there). The UDP endpoint
// slices its blocking receive with the socket's receive time-out; WaitReadable is the
// same wait over poll(), for the ping's socket.
#pragma once

#include <chrono>
#include <functional>

using IdleHook = std::function<void()>;

constexpr std::chrono::milliseconds kIdleSlice{250};

// Waits until fd is readable or the deadline passes. True when readable; data that is
// already there ends the wait at once. Raises Exception on a poll error.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline, const IdleHook &idle);
