// The companion's side of the password hand-over: the console passes a placeholder as
// the fourth argument and the password on a pipe at a descriptor of its own.
#pragma once

#include <string>
#include <vector>

namespace talk {

// When the fourth argument (args[3], after the program file) is "-" followed by the
// placeholder and fd is a pipe, the argument becomes "-" followed by what the pipe
// holds, read to its end, fd is closed, and the result is true. Otherwise the arguments
// stay as typed.
bool TakeHandedOverPassword(std::vector<std::string> &args, int fd);

}  // namespace talk
