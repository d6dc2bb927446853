// The companion's command line: the splitting rule for a command line that arrives as
// one text, and the hiding of a typed password in the process's own argument memory.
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

// Rewrites the process's argument area (argv[0] to the end of argv[argc - 1], one
// block as exec lays it out) so that the process list (/proc/<pid>/cmdline) shows the
// arguments joined by blanks, argument `index` cut to its first character: the text,
// a zero byte, then blanks to the end of the area. With a last byte that is not zero
// the kernel shows the area only up to the first zero byte, so neither the value nor
// its length can be read there. The argv strings must not be used afterwards.
void HideArgumentValue(int argc, char **argv, int index);

}  // namespace talk
