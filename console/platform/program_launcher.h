// Starts another program, detached, with an argument list and no shell.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program file (a path: no search of PATH) with args as argv[1..], in a
    // session of its own, adopted by init, with none of our descriptors beyond 0 to 2;
    // does not wait for it. The program starts with every signal at its default action and
    // none blocked but those in blocked: a program that unblocks them once its handler is
    // in place gets one that comes while it still loads, instead of dying by its default
    // action. False when it could not be started (missing, not executable).
    // With handOver, the program also gets descriptor 3: the read end of a pipe that
    // holds exactly those bytes and has no writer left, so a secret reaches it outside
    // its command line and environment. handOver is at most PIPE_BUF bytes.
    virtual bool start(const std::string &program, const std::vector<std::string> &args,
                       const std::optional<std::string> &handOver = std::nullopt,
                       const std::vector<int> &blocked = {}) = 0;
};

std::unique_ptr<ProgramLauncher> CreateProgramLauncher();
