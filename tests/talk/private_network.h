// Moves the test process into a network namespace of its own with loopback up, so
// fixed ports such as 3305 are free for it whatever else runs on the machine. Must
// run before any thread starts. False when the system does not allow it; the
// process then stays in the machine's namespace.
#pragma once

namespace talktest {

bool EnterPrivateNetwork();

}  // namespace talktest
