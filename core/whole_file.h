// Reading and saving whole files.
#pragma once

#include "mytypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The two ways WriteWholeFile fails, so a caller can word them its own way.
class ECreateFileError : public Exception {
public:
    using Exception::Exception;
};
class EWriteFileError : public Exception {
public:
    using Exception::Exception;
};

// Saves the bytes as the file path names. A symbolic link is followed and its target
// replaced, except one the kernel would not follow either: a link anywhere along the
// path (a folder's as the file's) in a sticky, world-writable folder (such as /tmp)
// owned by neither us nor the folder's owner raises ECreateFileError. The bytes go to a temporary file beside the target, which is then renamed
// over it, so a failed write leaves the previous file; an existing file keeps its mode,
// a new one gets the mode the user's umask gives. When the folder takes no new file but
// the file exists, it is overwritten in place. No temporary file stays behind a failure,
// and one that a killed save left is removed by the next save of the same file. Only a
// regular file (or none) is replaced. Raises ECreateFileError "Cannot create file <path>"
// when the file cannot be created or put in place, and EWriteFileError naming the file
// and the system's reason when writing fails part-way.
void WriteWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes);

// Reads a regular file, at most maxBytes of it. Raises Exception "Cannot open file <path>"
// when it cannot be opened or is no regular file (a FIFO, a device, a folder).
std::vector<std::uint8_t> ReadWholeFile(const std::string &path, std::size_t maxBytes = SIZE_MAX);
