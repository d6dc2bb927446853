// The companion's command line: the splitting rule for a command line that arrives as
// one text, and the hiding of the password in the process's own argument memory.
#pragma once

#include <string>
#include <vector>

namespace talk {

// Splits one command-line text into its arguments, the program file first:
// characters 1 to 32 separate (a run counts as one), a double quote opens a stretch
// that runs to the next double quote or the end and keeps separators, the quotes
// themselves are dropped, and an empty pair of quotes at the start of an argument is
// skipped. A zero byte ends the text, as it ends a C command line.
std::vector<std::string> SplitCommandLine(const std::string &line);

// Overwrites the argument's characters after its first one with 'x', in place, so
// the process list (/proc/<pid>/cmdline) no longer shows them. The length stays, as
// the kernel's view of the argument area is fixed.
void HideArgumentValue(char *arg);

}  // namespace talk
